// The launcher's own dialogs for the page's script dialogs, and the recovery from a web
// process that ended under the page: a real web view in a real window on a private X server.

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "env.h"
#include "shell/gtk/webkit_page_recovery.h"
#include "shell/gtk/webkit_script_dialog.h"
#include "support/fs_temp.h"
#include "support/x_display.h"

using namespace korvelin;
using namespace korvelin::shell;
using namespace std::chrono_literals;

namespace {

// The main window's title, which every launcher dialog must also carry.
constexpr const char* kTitle = "KORVELIN // VOLT-DECK";

template <class Pred>
bool spin_until(Pred pred, std::chrono::milliseconds timeout = 20s) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    // The predicate is checked before each step, so one that is already true returns at once; on
    // timeout the result is false and the caller decides what that means.
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        // One non-blocking pass of the default main context; when nothing was dispatched, a 5 ms
        // sleep keeps the loop from spinning hot.
        if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(5ms);
    }
    return true;
}

GtkMessageDialog* shown_message_dialog() {
    GtkMessageDialog* found = nullptr;
    GList* all = gtk_window_list_toplevels();
    // Every visible message dialog is looked at and the last one in the list wins; nullptr when
    // none is shown.
    for (GList* l = all; l; l = l->next)
        if (GTK_IS_MESSAGE_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data)))
            found = GTK_MESSAGE_DIALOG(l->data);
    // Only the list is freed; the windows in it belong to GTK.
    g_list_free(all);
    return found;
}

std::string property_text(gpointer object, const char* name) {
    gchar* value = nullptr;
    // A string property comes back as a copy owned by the caller, hence the g_free; a null value
    // reads as empty text.
    g_object_get(object, name, &value, nullptr);
    std::string text = value ? value : "";
    g_free(value);
    return text;
}

std::string button_label(GtkMessageDialog* dialog, int response) {
    GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), response);
    // "(none)" lets a test assert that a response has no button at all.
    return button ? gtk_button_get_label(GTK_BUTTON(button)) : "(none)";
}

class PageWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Static, so one X server serves the whole suite, and GTK is initialised only after the
        // display is up.
        static test::XDisplay display;
        ASSERT_TRUE(display.ok()) << "Xvfb did not start";
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    }

    // Each test gets a fresh window whose only child is a new web view.
    void SetUp() override {
        window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
        gtk_window_set_title(window_, kTitle);
        gtk_window_set_default_size(window_, 400, 300);
        view_ = WEBKIT_WEB_VIEW(webkit_web_view_new());
        gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
        gtk_widget_show_all(GTK_WIDGET(window_));
    }

    void TearDown() override {
        // A dialog left open by a failed assertion is destroyed first, so it cannot show up in the
        // next test.
        if (GtkMessageDialog* left = shown_message_dialog()) gtk_widget_destroy(GTK_WIDGET(left));
        gtk_widget_destroy(GTK_WIDGET(window_));
        // A predicate that is never true simply runs the main loop for 50 ms, letting the
        // destruction finish before the next SetUp.
        spin_until([] { return false; }, 50ms);
    }

    /// Runs a script that asks, and puts the answer into the document's title.
    void ask(const std::string& expression) {
        // setTimeout defers the question until the load is done; JSON.stringify turns true, false,
        // null and text into distinct titles, and the title is the only channel back to the test.
        const std::string html = "<script>setTimeout(() => { document.title = 'answer:' + JSON.stringify(" +
                                 expression + "); }, 0)</script>";
        webkit_web_view_load_html(view_, html.c_str(), nullptr);
    }

    std::string answer() {
        std::string seen;
        spin_until([&] {
            const char* t = webkit_web_view_get_title(view_);
            seen = t ? t : "";
            // On timeout the last title seen is returned anyway, so a failed comparison shows what
            // the page actually had.
            return seen.rfind("answer:", 0) == 0;
        });
        return seen;
    }

    GtkMessageDialog* wait_for_dialog() {
        GtkMessageDialog* dialog = nullptr;
        // nullptr after the 20 s default timeout.
        spin_until([&] { return (dialog = shown_message_dialog()) != nullptr; });
        return dialog;
    }

    GtkWindow* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
};

}  // namespace

TEST_F(PageWindow, ConfirmAsksWithTheLauncherTitleAndRussianButtons) {
    // The handler must be attached before the page asks, or no launcher dialog appears.
    handle_script_dialogs(view_, window_, kTitle);
    const std::string question = "Удалить «TASKGRID» с компьютера?\nПапка установки и ярлыки будут удалены.";
    struct Case {
        int response;
        const char* answer;
    };
    // OK, Cancel and closing the window; only OK may give true.
    for (const Case c : {Case{GTK_RESPONSE_OK, "answer:true"}, Case{GTK_RESPONSE_CANCEL, "answer:false"},
                         Case{GTK_RESPONSE_DELETE_EVENT, "answer:false"}}) {
        // The \\n in this JavaScript literal becomes a real line break, so the text matches
        // question with its two lines.
        ask("confirm(" + std::string("\"Удалить «TASKGRID» с компьютера?\\nПапка установки и ярлыки будут удалены.\"") +
            ")");
        GtkMessageDialog* dialog = wait_for_dialog();
        ASSERT_NE(dialog, nullptr) << "no dialog of the launcher's own";
        EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), kTitle);
        EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), window_);
        EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(dialog)));
        EXPECT_EQ(property_text(dialog, "text"), question);
        EXPECT_EQ(button_label(dialog, GTK_RESPONSE_CANCEL), "Отмена");
        EXPECT_EQ(button_label(dialog, GTK_RESPONSE_OK), "ОК");
        gtk_dialog_response(GTK_DIALOG(dialog), c.response);
        EXPECT_EQ(answer(), c.answer);
        EXPECT_EQ(shown_message_dialog(), nullptr) << "the dialog stays after its answer";
    }
}

TEST_F(PageWindow, AlertAndPromptAnswerThroughTheSameDialog) {
    handle_script_dialogs(view_, window_, kTitle);
    ask("alert('Готово') === undefined");
    GtkMessageDialog* alert = wait_for_dialog();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(button_label(alert, GTK_RESPONSE_OK), "ОК");
    // An alert offers only OK.
    EXPECT_EQ(button_label(alert, GTK_RESPONSE_CANCEL), "(none)");
    gtk_dialog_response(GTK_DIALOG(alert), GTK_RESPONSE_OK);
    EXPECT_EQ(answer(), "answer:true");

    ask("prompt('Имя?', 'Анна')");
    GtkMessageDialog* prompt = wait_for_dialog();
    ASSERT_NE(prompt, nullptr);
    // The prompt's entry is found through the object data key "entry", which the dialog code sets.
    auto* entry = GTK_ENTRY(g_object_get_data(G_OBJECT(prompt), "entry"));
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(gtk_entry_get_text(entry), "Анна");
    gtk_entry_set_text(entry, "Борис");
    gtk_dialog_response(GTK_DIALOG(prompt), GTK_RESPONSE_OK);
    EXPECT_EQ(answer(), "answer:\"Борис\"");

    ask("prompt('Имя?', 'Анна')");
    prompt = wait_for_dialog();
    ASSERT_NE(prompt, nullptr);
    // Cancel gives null rather than the prefilled text.
    gtk_dialog_response(GTK_DIALOG(prompt), GTK_RESPONSE_CANCEL);
    EXPECT_EQ(answer(), "answer:null");
}

// Enter, or a key on the focused button, answers a question with the choice that changes
// nothing: the uninstall question removes a product only when OK is chosen.
TEST_F(PageWindow, AQuestionDefaultsToTheChoiceThatKeeps) {
    handle_script_dialogs(view_, window_, kTitle);
    ask("confirm('Удалить «TASKGRID» с компьютера?')");
    GtkMessageDialog* question = wait_for_dialog();
    ASSERT_NE(question, nullptr);
    GtkWidget* cancel = gtk_dialog_get_widget_for_response(GTK_DIALOG(question), GTK_RESPONSE_CANCEL);
    // Focus is polled for up to 5 s because it is placed only once the dialog is mapped.
    EXPECT_TRUE(spin_until([&] { return gtk_window_get_focus(GTK_WINDOW(question)) == cancel; }, 5s))
        << "the question's focus is not on Отмена";
    // activate_default returns true when a default widget exists, and the false answer shows that
    // the default is Отмена.
    EXPECT_TRUE(gtk_window_activate_default(GTK_WINDOW(question)));
    EXPECT_EQ(answer(), "answer:false");

    // A prompt's Enter still gives the text typed.
    ask("prompt('Имя?', 'Анна')");
    GtkMessageDialog* prompt = wait_for_dialog();
    ASSERT_NE(prompt, nullptr);
    // For a prompt the default is OK, which returns the prefilled text unchanged.
    EXPECT_TRUE(gtk_window_activate_default(GTK_WINDOW(prompt)));
    EXPECT_EQ(answer(), "answer:\"Анна\"");
}

TEST(CrashPolicy, ASecondEndSoonAfterTheFirstAsks) {
    CrashPolicy policy;
    // A fixed instant 1000 hours after the epoch keeps the test independent of the real clock.
    const auto t0 = std::chrono::system_clock::time_point(std::chrono::hours(1000));
    EXPECT_EQ(policy.on_end(t0), CrashPolicy::Action::reload);
    EXPECT_EQ(policy.on_end(t0 + 5s), CrashPolicy::Action::ask);
    // The window is measured from the latest end, at t0 + 5s, and an end exactly one window later
    // already counts as not soon.
    EXPECT_EQ(policy.on_end(t0 + 5s + kCrashLoopWindow), CrashPolicy::Action::reload);
    // A clock set back is not "soon after".
    EXPECT_EQ(policy.on_end(t0), CrashPolicy::Action::reload);
}

TEST_F(PageWindow, AnEndedWebProcessReloadsThePageAndASecondOneAsksFirst) {
    test::TempDir state;
    // The log lands under this temporary state directory and is read back below.
    const Env env = Env::with_vars({{"XDG_STATE_HOME", state.path()}});
    int reloads = 0;
    PageRecovery recovery(view_, window_, kTitle, env, [&] {
        ++reloads;
        webkit_web_view_load_html(view_, "<p>page</p>", nullptr);
    });
    webkit_web_view_load_html(view_, "<p>page</p>", nullptr);
    // The first load must finish before the process is ended, otherwise the end can fall into the
    // load.
    ASSERT_TRUE(spin_until([&] { return !webkit_web_view_is_loading(view_); }));

    webkit_web_view_terminate_web_process(view_);
    ASSERT_TRUE(spin_until([&] { return reloads == 1; })) << "the page was not loaded again";
    EXPECT_EQ(shown_message_dialog(), nullptr);
    // The reload must be complete so that the second end hits a live process and comes within the
    // crash window.
    ASSERT_TRUE(spin_until([&] { return !webkit_web_view_is_loading(view_); }));

    webkit_web_view_terminate_web_process(view_);
    GtkMessageDialog* dialog = wait_for_dialog();
    ASSERT_NE(dialog, nullptr) << "a second end at once must ask, not reload in a loop";
    // While the question is open nothing is reloaded.
    EXPECT_EQ(reloads, 1);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), kTitle);
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), window_);
    EXPECT_EQ(button_label(dialog, GTK_RESPONSE_ACCEPT), "Перезагрузить");
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    // Accepting reloads within gtk_dialog_response itself; the count is checked with no main loop
    // pass.
    EXPECT_EQ(reloads, 2);
    EXPECT_EQ(shown_message_dialog(), nullptr);

    // The path under XDG_STATE_HOME where the launcher log is written; each of the two ends must
    // leave its own ERROR line.
    std::ifstream in(state / "korvelin-launcher/logs/launcher.log");
    std::stringstream log;
    log << in.rdbuf();
    EXPECT_NE(
        log.str().find("ERROR Страница: процесс страницы завершился (остановлен лаунчером), страница загружена заново"),
        std::string::npos)
        << log.str();
    EXPECT_NE(log.str().find("ERROR Страница: процесс страницы снова завершился (остановлен лаунчером)"),
              std::string::npos)
        << log.str();
}

// The tests' processes end with _Exit, which runs no destructor: the display's server must end
// with its process all the same, not stay behind after every run.
TEST(TestDisplay, TheServerEndsWithTheProcessThatStartedIt) {
    // A separate watcher process, so that the subreaper setting never touches the test process.
    const pid_t watcher = ::fork();
    ASSERT_GE(watcher, 0);
    if (watcher == 0) {
        // The server is handed to this process when its own parent ends, so its end can be seen.
        ::alarm(30);
        // As a subreaper the watcher inherits the server once the starter ends, and only then can
        // it wait for it; 2 means setup failed.
        if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) ::_exit(2);
        int fds[2];
        // The pipe carries the server's pid from the starter to the watcher.
        if (::pipe(fds) != 0) ::_exit(2);
        const pid_t starter = ::fork();
        if (starter == 0) {
            test::XDisplay display;
            // -1 is sent when the display failed to start, and the watcher turns that into exit
            // code 3.
            const pid_t server = display.ok() ? display.pid() : -1;
            (void)!::write(fds[1], &server, sizeof server);
            std::_Exit(0);
        }
        ::close(fds[1]);
        pid_t server = -1;
        // 3 is reported by the parent as "Xvfb did not start".
        if (::read(fds[0], &server, sizeof server) != sizeof server || server <= 0) ::_exit(3);
        ::waitpid(starter, nullptr, 0);
        // Polls for up to 1000 × 10 ms = 10 s; reaping the server in time means it ended with its
        // starter, giving exit 0.
        for (int i = 0; i < 1000; ++i) {
            if (::waitpid(server, nullptr, WNOHANG) == server) ::_exit(0);
            ::usleep(10000);
        }
        ::kill(server, SIGKILL);
        ::waitpid(server, nullptr, 0);
        ::_exit(1);
    }
    int status = 0;
    // 0 means the server ended, 1 means it had to be killed, and 2 or 3 mean the check never ran.
    ASSERT_EQ(::waitpid(watcher, &status, 0), watcher);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 3) << "Xvfb did not start";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the X server outlived the process that started it";
}
