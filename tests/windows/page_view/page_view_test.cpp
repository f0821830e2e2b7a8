// The page's WebView2 view against the stand-in runtime (stand_in/), which this program finds
// as WebView2Loader.dll beside itself, as the launcher finds the real loader. The test plays
// the engine: it asks for resources, posts messages as the page, navigates, fails processes.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/config.h"
#include "shell/win32/page_view.h"
#include "shell/win32/webview2_scheme.h"
#include "shell/win32/webview2_view.h"
#include "shell/win32/win32_window.h"
#include "stand_in/stand_in.h"
#include "support/windows_test.h"

using namespace korvelin;
using namespace korvelin::shell;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

// These bodies appear in both the asset table and the expected answers, so each served resource is
// compared byte for byte with what was put in.
constexpr const char* kPage = "<!doctype html><title>page</title>";
constexpr const char* kScript = "export const a = 1;";

// A small table in the shape of the built page's.
const app::Asset kAssets[] = {
    {"/index.html", kPage},
    {"/assets/index-X.js", kScript},
    {"/assets/index-X.css", "body{}"},
    {"/content.json", "{}"},
    {"/logo.png", std::string_view("\x89PNG\r\n\x1a\n\0\0", 10)},
    {"/banners/banner-1.svg", "<svg/>"},
};

// Window "main" as far as the view asks it: the page's void colour.
class HostWindow final : public Window {
public:
    // Registers a plain class whose procedure is DefWindowProcW and makes the parent window for
    // the view. On later fixtures RegisterClassW returns 0 because the class already exists, and
    // CreateWindowExW still uses the registered class.
    HostWindow() {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"KorvelinTestHost";
        RegisterClassW(&wc);
        handle = CreateWindowExW(0, wc.lpszClassName, L"host", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600, nullptr, nullptr,
                                 wc.hInstance, nullptr);
    }
    ~HostWindow() override { DestroyWindow(handle); }
    HWND handle;
    // Holds the last colour passed to keep_page_background and stays empty until the page reports
    // one.
    std::optional<Rgb> kept;

    void close() override {}
    void minimize() override {}
    void maximize() override {}
    void unmaximize() override {}
    std::optional<bool> is_maximized() override { return false; }
    /// What a drag does meanwhile: the system's move loop runs until the button is let go.
    std::function<void()> while_dragging;
    // Runs the test's hook before returning, so work done in the hook happens inside the drag
    // call, as in a nested move loop.
    void start_dragging() override {
        if (while_dragging) while_dragging();
    }
    nlohmann::json query(std::string_view) override { return nullptr; }
    void show() override {}
    void bring_forward() override {}
    void restore(const WindowState&) override {}
    WindowState state() const override { return {}; }
    void use_background(Rgb) override {}
    void keep_page_background(Rgb colour) override { kept = colour; }
};

// Dispatches this thread's messages until pred holds or the limit passes. When the queue is empty
// it waits up to 10 ms, waking early on new input. pred is checked before the clock, so a pred
// that is already true returns true at once, and false means a time-out.
template <class Pred>
bool pump_until(Pred pred, std::chrono::milliseconds limit = 20s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        MSG msg;
        if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        } else {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        }
    }
    return true;
}

// Pumps for a fixed 100 ms, so queued work has a chance to run before a test checks that something
// did not happen.
void pump_a_while() {
    pump_until([] { return false; }, 100ms);
}

// Loads the DLL beside the test program under the loader's name and calls its StandInRuntime
// export to get the control object. The static initializer runs once, so a missing DLL or export
// leaves it null, and every later call throws.
StandIn& stand_in() {
    static StandIn* controls = [] {
        HMODULE loader = LoadLibraryW((wintest::wide(wintest::programs_folder()) + L"\\WebView2Loader.dll").c_str());
        auto get = reinterpret_cast<StandIn* (*)()>(
            reinterpret_cast<void*>(loader ? GetProcAddress(loader, "StandInRuntime") : nullptr));
        return get ? get() : nullptr;
    }();
    if (!controls) throw std::runtime_error("no stand-in runtime beside the test");
    return *controls;
}

// The stand-in found as the launcher finds the loader.
const WebView2Runtime& runtime() {
    // Found once and shared by all tests; if the lookup failed, each call throws with the finder's
    // message.
    static const auto found = find_webview2_runtime(wintest::wide(wintest::programs_folder()));
    if (!found) throw std::runtime_error(found.error());
    return found.value();
}

// The address the view opens first; start_view waits until the engine's document equals it.
const std::wstring kOwnPage = L"http://korvelin.localhost/index.html";

// Each test gets a fresh temp folder as both LOCALAPPDATA and APPDATA, a clock the test moves by
// hand, and a command context tied to the host window.
class PageViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        app_ = app::build_app_context(kAssets, {});
        env_ = Env::with_vars({{"LOCALAPPDATA", temp_.path()}, {"APPDATA", temp_.path()}});
        // The environment's clock reads now_, so a test moves time by adding to now_, as the
        // process-failure test does with five seconds.
        env_.clock = [this] { return now_; };
        ctx_.env = env_;
        ctx_.window = &window_;
    }

    // The view made and its page loaded, as at a start.
    void start_view(Rgb background = kDefaultVoid) {
        // The failure callback stores its reason in failure_. start_view waits for either the page
        // or a failure, and then requires that no failure came.
        view_ = std::make_unique<PageView>(app_, window_.handle, window_, ctx_, env_,
                                           ViewOptions{background, [this](const std::string& why) { failure_ = why; }});
        // Events raised by commands reach the page through this view.
        ctx_.events = view_.get();
        const auto started = view_->start(runtime());
        ASSERT_TRUE(started) << started.error();
        // The view loads the page asynchronously, so the loop must run before the document
        // changes.
        ASSERT_TRUE(pump_until([&] { return stand_in().document() == kOwnPage || !failure_.empty(); })) << "no page";
        ASSERT_EQ(failure_, "");
    }

    // What the launcher posted to the page since `from`, parsed.
    std::vector<json> posted(size_t from = 0) {
        std::vector<json> out;
        // posted_to_page holds every message since the view started, so tests note its size first
        // and parse only what came after.
        const auto all = stand_in().posted_to_page();
        for (size_t i = from; i < all.size(); ++i) out.push_back(json::parse(all[i]));
        return out;
    }

    // The key the bridge script was made with, read back from the script itself.
    std::string frame_key() {
        // Returns the text between the marker const key = " and the next quote; 13 is the marker's
        // length, so begin is the key's first character. If no script has the marker, the result
        // is empty.
        for (const auto& script : stand_in().scripts()) {
            const std::string text = wintest::utf8(script);
            const auto at = text.find("const key = \"");
            if (at != std::string::npos) {
                const auto begin = at + 13;
                return text.substr(begin, text.find('"', begin) - begin);
            }
        }
        return {};
    }

    // Builds one page message in the bridge's shape (key, call id, command name and arguments),
    // serialized as JSON and widened for the engine.
    std::wstring call(std::uint64_t id, const std::string& cmd, const json& args, const std::string& key) {
        return wintest::wide(json{{"key", key}, {"id", id}, {"cmd", cmd}, {"args", args}}.dump());
    }

    wintest::TempDir temp_;
    app::AppContext app_;
    Env env_;
    // Starts at the real time; only the test moves it afterwards.
    std::chrono::system_clock::time_point now_ = std::chrono::system_clock::now();
    HostWindow window_;
    commands::Context ctx_;
    // Members are destroyed in reverse order, so the view goes before window_, ctx_ and the temp
    // folder it uses.
    std::unique_ptr<PageView> view_;
    std::string failure_;
};

TEST_F(PageViewTest, TheViewIsMadeWithTheLaunchersSettingsAndLoadsThePage) {
    start_view(Rgb{0x11, 0x22, 0x33});
    auto& engine = stand_in();
    EXPECT_NE(engine.user_data_folder().find(L"ru.korvelin.launcher"), std::wstring::npos)
        << wintest::utf8(engine.user_data_folder());
    EXPECT_EQ(engine.navigations(), std::vector<std::wstring>{kOwnPage});
    EXPECT_EQ(engine.resource_filters(), std::vector<std::wstring>{L"http://korvelin.localhost/*"});
    for (const char* off :
         {"AreDevToolsEnabled", "AreDefaultContextMenusEnabled", "IsStatusBarEnabled", "IsZoomControlEnabled",
          "AreBrowserAcceleratorKeysEnabled", "IsPinchZoomEnabled", "AreHostObjectsAllowed"})
        EXPECT_FALSE(engine.setting(off)) << off;
    EXPECT_TRUE(engine.setting("IsWebMessageEnabled"));
    const auto colour = engine.background();
    // The engine gets the start colour fully opaque, with alpha 255 and the red, green and blue
    // given to start_view.
    EXPECT_EQ((std::array<int, 4>{colour.A, colour.R, colour.G, colour.B}),
              (std::array<int, 4>{255, 0x11, 0x22, 0x33}));
    // The bridge on the engine's channel, for our own pages only, with the Windows values.
    ASSERT_EQ(engine.scripts().size(), 3u);
    // The third script carries the start colour as the page's void colour, written as #112233.
    EXPECT_NE(wintest::utf8(engine.scripts()[2]).find("--bg-void: #112233 !important"), std::string::npos);
    const std::string bridge = wintest::utf8(engine.scripts()[0]);
    EXPECT_NE(bridge.find("channel: window.chrome.webview"), std::string::npos);
    EXPECT_NE(bridge.find(R"(["http://korvelin.localhost/"])"), std::string::npos);
    EXPECT_NE(bridge.find(R"("installRoot":"C:\\KORVELIN")"), std::string::npos);
    EXPECT_NE(bridge.find(R"("separator":"\\")"), std::string::npos);
    // The bridge key is embedded in the first script and is 32 characters long.
    EXPECT_EQ(frame_key().size(), 32u);
}

TEST_F(PageViewTest, OurOriginIsServedFromTheTableAndNoOtherIs) {
    start_view();
    auto& engine = stand_in();
    struct Case {
        const wchar_t* uri;
        std::string_view body;
        const wchar_t* type;
    };
    // A path with no matching asset falls back to the page with 200, whether it is a route of the
    // page or a misspelt asset; the query string is ignored when the asset is chosen.
    const Case cases[] = {
        {L"http://korvelin.localhost/", kPage, L"text/html"},
        {L"http://korvelin.localhost/index.html", kPage, L"text/html"},
        {L"http://korvelin.localhost/assets/index-X.js", kScript, L"text/javascript"},
        {L"http://korvelin.localhost/assets/index-X.css?v=1", "body{}", L"text/css"},
        {L"http://korvelin.localhost/content.json", "{}", L"application/json"},
        {L"http://korvelin.localhost/logo.png", kAssets[4].bytes, L"image/png"},
        {L"http://korvelin.localhost/banners/banner-1.svg", "<svg/>", L"image/svg+xml"},
        {L"http://korvelin.localhost/news/42", kPage, L"text/html"},            // a route of the page
        {L"http://korvelin.localhost/assets/index-Y.js", kPage, L"text/html"},  // a misspelt asset
    };
    for (const auto& c : cases) {
        const auto answer = engine.request(c.uri);
        ASSERT_TRUE(answer.answered) << wintest::utf8(c.uri);
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(answer.body, c.body) << wintest::utf8(c.uri);
        EXPECT_EQ(answer.headers, std::wstring(L"Content-Type: ") + c.type) << wintest::utf8(c.uri);
    }
    // Only the exact origin is served. Another host, a longer host, an explicit port and https all
    // go unanswered.
    for (const wchar_t* foreign : {L"http://elsewhere.localhost/index.html", L"http://korvelin.localhost.evil/",
                                   L"http://korvelin.localhost:8080/index.html", L"https://korvelin.localhost/"})
        EXPECT_FALSE(engine.request(foreign).answered) << wintest::utf8(foreign);
}

// The built page embedded in the launcher, every file of it.
TEST_F(PageViewTest, EveryEmbeddedAssetIsServedWithItsBytesAndType) {
    // The table is replaced before start_view, so this view serves the embedded assets.
    app_ = app::build_app_context(app::embedded_assets(), {});
    start_view();
    auto& engine = stand_in();
    // Requiring at least twelve assets stops an empty table from passing the loop without checking
    // anything.
    ASSERT_GE(app_.assets.size(), 12u);
    for (const auto& asset : app_.assets) {
        const auto answer = engine.request(wintest::wide("http://korvelin.localhost" + std::string(asset.path)));
        ASSERT_TRUE(answer.answered) << asset.path;
        EXPECT_EQ(answer.body, asset.bytes) << asset.path;
        EXPECT_EQ(answer.headers, L"Content-Type: " + wintest::wide(std::string(app::content_type_for(asset.path))))
            << asset.path;
    }
}

TEST_F(PageViewTest, NavigationStaysOnOurPagesAndNoWindowOpens) {
    start_view();
    auto& engine = stand_in();
    // navigate reports whether the engine let the navigation proceed. The second argument marks a
    // frame, and foreign origins are refused for both the document and a frame.
    EXPECT_FALSE(engine.navigate(L"https://example.com/", false));
    EXPECT_FALSE(engine.navigate(L"http://korvelin.localhost.evil/", false));
    EXPECT_FALSE(engine.navigate(L"https://example.com/frame", true));
    EXPECT_EQ(engine.document(), kOwnPage);
    EXPECT_TRUE(engine.navigate(L"http://korvelin.localhost/news", false));
    EXPECT_TRUE(engine.open_window(L"https://example.com/"));
}

TEST_F(PageViewTest, CallsWithTheKeyAreAnsweredInOrderAfterTheHandlerReturns) {
    start_view();
    auto& engine = stand_in();
    const std::string key = frame_key();
    // The last argument true posts the message as a string; the refusal test shows that posting it
    // otherwise gets no answer.
    const size_t before = engine.posted_to_page().size();
    // One answered at once, one from a worker (the fetch fails on a port where nothing listens),
    // and one that the dispatcher does not know.
    engine.post_from_page(call(1, "plugin:app|version", json::object(), key), true);
    engine.post_from_page(call(2, "fetch_url", {{"url", "http://127.0.0.1:9/"}}, key), true);
    engine.post_from_page(call(3, "is_installed", {{"installDir", "C:\\nowhere"}}, key), true);
    engine.post_from_page(call(4, "no_such_command", json::object(), key), true);
    // Served only after the engine's handler has returned.
    EXPECT_EQ(engine.posted_to_page().size(), before);
    // After the four answers arrive, the loop runs a little longer, so the exact count of four
    // would catch a stray extra answer.
    ASSERT_TRUE(pump_until([&] { return posted(before).size() >= 4; }));
    pump_a_while();
    const auto answers = posted(before);
    ASSERT_EQ(answers.size(), 4u);
    std::map<std::uint64_t, json> by_id;
    // Each id must be answered exactly once.
    for (const auto& a : answers) EXPECT_TRUE(by_id.emplace(a.at("id").get<std::uint64_t>(), a).second) << a;
    EXPECT_EQ(by_id[1], (json{{"id", 1}, {"ok", true}, {"value", "1.0.7"}}));
    EXPECT_EQ(by_id[2]["ok"], true);
    // A fetch that fails is still an ok call; the failure shows only in its value's success field.
    EXPECT_EQ(by_id[2]["value"]["success"], false);
    EXPECT_EQ(by_id[3], (json{{"id", 3}, {"ok", true}, {"value", false}}));
    EXPECT_EQ(by_id[4]["ok"], false);
    // An unknown command gets ok false and an error that names it.
    EXPECT_NE(by_id[4]["error"].get<std::string>().find("no_such_command"), std::string::npos);
    // The synchronous ones in the order of their calls; the worker's whenever it finishes.
    std::vector<std::uint64_t> sync_order;
    // Call 2 is left out because its worker may finish at any point; the others must keep the
    // order in which they were posted.
    for (const auto& a : answers)
        if (a["id"] != 2) sync_order.push_back(a["id"]);
    EXPECT_EQ(sync_order, (std::vector<std::uint64_t>{1, 3, 4}));
}

TEST_F(PageViewTest, ACallThatRunsALoopOfItsOwnKeepsTheLaterCallsInOrder) {
    start_view();
    auto& engine = stand_in();
    const std::string key = frame_key();
    const size_t before = engine.posted_to_page().size();
    // Call 1 runs start_dragging, whose hook posts call 3 and pumps the loop inside the call.
    // Answers must still come as 1, 2, 3, so queued calls wait while a call is running, even when
    // the loop is pumped inside it.
    window_.while_dragging = [&] {
        engine.post_from_page(call(3, "plugin:app|version", json::object(), key), true);
        pump_a_while();
    };
    engine.post_from_page(call(1, "plugin:window|start_dragging", json::object(), key), true);
    engine.post_from_page(call(2, "plugin:app|version", json::object(), key), true);
    ASSERT_TRUE(pump_until([&] { return posted(before).size() == 3; }));
    std::vector<json> ids;
    for (const auto& a : posted(before)) ids.push_back(a["id"]);
    EXPECT_EQ(ids, (std::vector<json>{1, 2, 3}));
}

TEST_F(PageViewTest, CallsWithoutTheKeyFromElsewhereOrOfAnOldDocumentAreRefused) {
    start_view();
    auto& engine = stand_in();
    const std::string key = frame_key();
    const json version = json::object();
    const size_t before = engine.posted_to_page().size();
    // The wrong key, a missing key, a message not posted as a string, and two foreign origins each
    // produce no answer.
    engine.post_from_page(call(1, "plugin:app|version", version, "not-the-key"), true);
    engine.post_from_page(wintest::wide(json{{"id", 2}, {"cmd", "plugin:app|version"}}.dump()), true);
    engine.post_from_page(call(3, "plugin:app|version", version, key), false);  // not a string
    // post_from gives the sender's origin, so the origin check is tested separately from the key
    // check; here the key is right.
    engine.post_from(L"http://elsewhere.localhost/index.html", call(4, "plugin:app|version", version, key));
    engine.post_from(L"http://korvelin.localhost.evil/", call(5, "plugin:app|version", version, key));
    pump_a_while();
    EXPECT_EQ(posted(before), std::vector<json>{});

    // A message of the page that then navigated away, served after it left: dropped.
    engine.post_from_page(call(6, "plugin:app|version", version, key), true);
    ASSERT_FALSE(engine.navigate(L"https://example.com/", false));  // refused: the page stays
    // Navigating to the page again makes a new document before call 6 is served. The key stays the
    // same, so the drop depends on the document having changed, not on the key.
    ASSERT_TRUE(engine.navigate(L"http://korvelin.localhost/index.html", false));
    pump_a_while();
    EXPECT_EQ(posted(before), std::vector<json>{});
    // The new document's own calls are served.
    engine.post_from_page(call(1, "plugin:app|version", version, key), true);
    // The same id 1 used earlier is accepted, because the refused call never reached the
    // dispatcher.
    ASSERT_TRUE(pump_until([&] { return posted(before).size() == 1; }));
    EXPECT_EQ(posted(before)[0]["id"], 1);
}

TEST_F(PageViewTest, EventsReachThePageInOrderInBatches) {
    start_view();
    auto& engine = stand_in();
    const std::string key = frame_key();
    const size_t listened = engine.posted_to_page().size();
    // Registers handler 7 for download-progress, then waits for the listen call's answer so the
    // listener is in place before any event is emitted.
    engine.post_from_page(call(1, "plugin:event|listen", {{"event", "download-progress"}, {"handler", 7}}, key), true);
    ASSERT_TRUE(pump_until([&] { return engine.posted_to_page().size() > listened; }));
    const size_t before = engine.posted_to_page().size();
    // From a worker, as a download's progress arrives.
    std::thread worker([&] {
        // emit is called from a thread other than the loop's; the last event has no listener.
        for (int i = 0; i < 50; ++i) view_->emit("download-progress", json{{"progress", i}}.dump());
        view_->emit("not-listened", "{}");
    });
    worker.join();
    std::vector<int> seen;
    // seen is rebuilt from every batch on each pass, so it is the full ordered list so far. Every
    // event must be download-progress for handler 7, so the unlistened event never reaches the
    // page.
    ASSERT_TRUE(pump_until([&] {
        seen.clear();
        for (const auto& batch : posted(before))
            for (const auto& e : batch.at("events")) {
                EXPECT_EQ(e["event"], "download-progress");
                EXPECT_EQ(e["ids"], json::array({7}));
                seen.push_back(e["payload"]["progress"]);
            }
        return seen.size() >= 50;
    }));
    std::vector<int> expected;
    for (int i = 0; i < 50; ++i) expected.push_back(i);
    EXPECT_EQ(seen, expected);
    // Fewer than 50 messages for 50 events means at least some events shared a batch.
    EXPECT_LT(posted(before).size(), 50u) << "events that came together leave together";
}

TEST_F(PageViewTest, TheVoidColourOfOurPageIsKept) {
    start_view();
    auto& engine = stand_in();
    const std::string key = frame_key();
    // A colour message counts only with our origin and the current key; these two, one from
    // another origin and one with another key, leave kept empty.
    engine.post_from(L"http://elsewhere.localhost/", wintest::wide(json{{"key", key}, {"colour", "#010203"}}.dump()));
    engine.post_from_page(wintest::wide(json{{"key", "other"}, {"colour", "#010203"}}.dump()), true);
    pump_a_while();
    EXPECT_FALSE(window_.kept);
    engine.post_from_page(wintest::wide(json{{"key", key}, {"colour", "#0a0b0c"}}.dump()), true);
    ASSERT_TRUE(pump_until([&] { return window_.kept.has_value(); }));
    // "#0a0b0c" becomes 10, 11, 12; the window keeps it, and the engine's own background takes it
    // too.
    EXPECT_EQ(*window_.kept, (Rgb{10, 11, 12}));
    EXPECT_EQ(engine.background().B, 12);
    // The next document's first frames take that void too, and only that one.
    ASSERT_TRUE(pump_until([&] {
        // The third script is replaced for the next document with the new colour, and the script
        // count stays at three.
        const auto scripts = engine.scripts();
        return scripts.size() == 3 && wintest::utf8(scripts[2]).find("#0a0b0c") != std::string::npos;
    }));
    for (const auto& script : engine.scripts())
        EXPECT_EQ(wintest::utf8(script).find("#020308 !important"), std::string::npos);
}

// Closes the launcher's message when it appears, from another thread: the test's own is inside
// its modal loop meanwhile.
class MessageCloser {
public:
    // Every 20 ms the thread looks for a dialog of the system dialog class with the given title
    // and posts IDOK to it. It keeps looking until the object is destroyed, so it closes each such
    // box that appears.
    explicit MessageCloser(std::wstring title)
        : thread_([this, title = std::move(title)] {
              while (!stop_) {
                  if (HWND box = FindWindowW(L"#32770", title.c_str())) {
                      found_ = true;
                      PostMessageW(box, WM_COMMAND, IDOK, 0);
                  }
                  std::this_thread::sleep_for(20ms);
              }
          }) {}
    // Stops the thread and joins it, so the thread has ended before stop_ and found_ are
    // destroyed.
    ~MessageCloser() {
        stop_ = true;
        thread_.join();
    }
    bool found() const { return found_; }

private:
    // Atomic because the polling thread writes them while the test thread reads them.
    std::atomic<bool> stop_{false}, found_{false};
    std::thread thread_;
};

TEST_F(PageViewTest, AFailedRenderProcessReloadsAndASecondSoonAfterAsksFirst) {
    start_view();
    auto& engine = stand_in();
    const int reloads = engine.reloads();
    const auto navigations = engine.navigations().size();
    // Either a reload or a new navigation counts as the page loading again.
    const auto loaded = [&] { return engine.reloads() > reloads || engine.navigations().size() > navigations; };

    engine.fail_process(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED);
    // fail_process calls the view's handler directly, so no load can have happened before the loop
    // runs.
    EXPECT_FALSE(loaded()) << "reloaded inside the engine's handler";
    ASSERT_TRUE(pump_until(loaded));

    // Others' failures are only logged.
    const int after_first = engine.reloads();
    const auto navigations_after_first = engine.navigations().size();
    // GPU and frame process failures must not reload or navigate.
    engine.fail_process(COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED);
    engine.fail_process(COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED);
    pump_a_while();
    EXPECT_EQ(engine.reloads(), after_first);
    EXPECT_EQ(engine.navigations().size(), navigations_after_first);

    // A hang soon after: the user is asked, and the page loads once the message is answered.
    now_ += 5s;
    {
        // Five seconds after the first failure by the fixture's clock, an unresponsive page makes
        // the view show a box with the window's title. The page loads only after the closer
        // presses OK.
        MessageCloser closer(wintest::wide(app_.window.title));
        engine.fail_process(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE);
        ASSERT_TRUE(pump_until([&] {
            return engine.reloads() > after_first || engine.navigations().size() > navigations_after_first;
        }));
        EXPECT_TRUE(closer.found());
    }
    // The first log line records the first reload, and the last records the wait for the user's
    // answer.
    const auto lines = wintest::log_lines(temp_.path());
    ASSERT_GE(lines.size(), 3u);
    EXPECT_NE(lines[0].find("процесс страницы завершился, страница загружена заново"), std::string::npos) << lines[0];
    EXPECT_NE(lines.back().find("ждём решения пользователя"), std::string::npos) << lines.back();
}

TEST_F(PageViewTest, ALostBrowserProcessMakesTheEnvironmentAndTheViewAnew) {
    start_view();
    auto& engine = stand_in();
    const int environments = engine.environments_created();
    const int controllers = engine.controllers_created();
    // When the browser process is lost, the view makes a new environment and a new controller and
    // loads the page again, without reporting a failure.
    engine.fail_process(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
    ASSERT_TRUE(
        pump_until([&] { return engine.controllers_created() > controllers && engine.document() == kOwnPage; }));
    // Exactly one new environment is made.
    EXPECT_EQ(engine.environments_created(), environments + 1);
    EXPECT_EQ(failure_, "");
    // The new view serves the page and the bridge as the first did.
    EXPECT_TRUE(engine.request(L"http://korvelin.localhost/").answered);
    const size_t before = engine.posted_to_page().size();
    // The key is read again from the scripts the new view added, and a call with it is answered.
    engine.post_from_page(call(1, "plugin:app|version", json::object(), frame_key()), true);
    ASSERT_TRUE(pump_until([&] { return posted(before).size() == 1; }));
}

// In the launcher's own window "main", which tells its content of every change.
TEST_F(PageViewTest, TheViewFollowsTheWindowsClientAreaAndRestsWhileMinimizedOrHidden) {
    // A real window that passes size and visibility changes to its content, unlike the fixture's
    // host.
    auto made = Win32Window::create(app_.window);
    ASSERT_TRUE(made) << made.error();
    Win32Window& window = *made.value();
    HWND hwnd = window.handle();
    // The view is created by create_page_view, not through start_view, so it needs its own wait
    // for the page.
    auto view = create_page_view(app_, window, runtime(), ctx_, env_, kDefaultVoid);
    ASSERT_TRUE(view) << view.error();
    window.set_content(view.value().get());
    window.show();
    auto& engine = stand_in();
    ASSERT_TRUE(pump_until([&] { return engine.document() == kOwnPage; }));
    // The view fills the client area when its bounds equal the client rectangle from the origin
    // and the width is not zero.
    const auto fills_client = [&] {
        RECT client{};
        GetClientRect(hwnd, &client);
        const RECT b = engine.bounds();
        return b.left == 0 && b.top == 0 && b.right == client.right && b.bottom == client.bottom && client.right > 0;
    };
    EXPECT_TRUE(pump_until(fills_client));

    // The window is resized so its client area is wider than 1200, and the view's bounds must
    // follow.
    SetWindowPos(hwnd, nullptr, 10, 10, 1300, 900, SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_TRUE(pump_until([&] { return fills_client() && engine.bounds().right > 1200; }));
    window.maximize();
    EXPECT_TRUE(pump_until([&] { return IsZoomed(hwnd) && fills_client(); }));

    // Minimizing makes the view invisible; bring_forward restores the window and makes the view
    // visible at full size again.
    window.minimize();
    EXPECT_TRUE(pump_until([&] { return IsIconic(hwnd) && !engine.visible(); }));
    window.bring_forward();
    EXPECT_TRUE(pump_until([&] { return !IsIconic(hwnd) && engine.visible() && fills_client(); }));
    ShowWindow(hwnd, SW_HIDE);
    EXPECT_TRUE(pump_until([&] { return !engine.visible(); }));
    window.show();
    EXPECT_TRUE(pump_until([&] { return engine.visible(); }));
    // Detaches the view from the window and the context, so neither still points to the view when
    // the locals are destroyed.
    window.set_content(nullptr);
    ctx_.events = nullptr;
}

TEST_F(PageViewTest, AFailureToMakeTheEnvironmentEndsTheStart) {
    auto& engine = stand_in();
    // A failing first result ends start itself with the HRESULT in its message: 0x80070002 is
    // HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND).
    engine.fail_next_environment(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), S_OK);
    view_ = std::make_unique<PageView>(app_, window_.handle, window_, ctx_, env_,
                                       ViewOptions{kDefaultVoid, [this](const std::string& why) { failure_ = why; }});
    const auto refused = view_->start(runtime());
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("0x80070002"), std::string::npos) << refused.error();

    // When only the second result fails, start succeeds, and the failure arrives later through the
    // callback, with E_ACCESSDENIED shown as 0x80070005.
    engine.fail_next_environment(S_OK, E_ACCESSDENIED);
    view_ = std::make_unique<PageView>(app_, window_.handle, window_, ctx_, env_,
                                       ViewOptions{kDefaultVoid, [this](const std::string& why) { failure_ = why; }});
    ASSERT_TRUE(view_->start(runtime()));
    ASSERT_TRUE(pump_until([&] { return !failure_.empty(); }));
    EXPECT_NE(failure_.find("0x80070005"), std::string::npos) << failure_;
}

}  // namespace
