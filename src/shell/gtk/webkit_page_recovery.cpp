/*
 * Reloads the page when its web process ends, under CrashPolicy. When the policy allows it,
 * on_terminated logs the reason and reloads at once. Otherwise it logs the end and shows a modal
 * message, and any answer to it reloads the page.
 */
#include "shell/gtk/webkit_page_recovery.h"

#include "log.h"

namespace korvelin::shell {

std::string termination_reason_text(WebKitWebProcessTerminationReason reason) {
    // The three known reasons have texts; any other value falls through to the generic one below.
    switch (reason) {
        case WEBKIT_WEB_PROCESS_CRASHED: return "аварийное завершение";
        case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT: return "превышен предел памяти";
        case WEBKIT_WEB_PROCESS_TERMINATED_BY_API: return "остановлен лаунчером";
    }
    return "неизвестная причина";
}

GtkWidget* make_crash_dialog(GtkWindow* parent, const std::string& title) {
    // The dialog is modal and goes with its parent; its only button is the accepting reload
    // button, which is also the default for Enter.
    GtkWidget* dialog = gtk_message_dialog_new(parent,
                                               GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                               GTK_MESSAGE_ERROR, GTK_BUTTONS_NONE, "%s", kCrashAgainText);
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", kCrashAgainHint);
    gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
    gtk_dialog_add_button(GTK_DIALOG(dialog), kReloadLabel, GTK_RESPONSE_ACCEPT);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    return dialog;
}

PageRecovery::PageRecovery(WebKitWebView* view, GtkWindow* parent, std::string title, const Env& env,
                           std::function<void()> reload)
    : parent_(parent), title_(std::move(title)), env_(env), reload_(std::move(reload)) {
    // No disconnect is shown, so this object has to stay alive as long as the view can emit the
    // signal.
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_terminated), this);
}

void PageRecovery::on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self) {
    auto* recovery = static_cast<PageRecovery*>(self);
    const std::string why = termination_reason_text(reason);
    // The policy is given the current time from env and decides between an immediate reload and
    // asking the user.
    if (recovery->policy_.on_end(recovery->env_.now()) == CrashPolicy::Action::reload) {
        log::error(recovery->env_, "Страница: процесс страницы завершился (" + why + "), страница загружена заново");
        recovery->reload_();
        return;
    }
    log::error(recovery->env_, "Страница: процесс страницы снова завершился (" + why + "), ждём решения пользователя");
    recovery->ask();
}

void PageRecovery::ask() {
    // An end that comes while the message is already showing is only logged; the open message
    // still reloads when it is answered.
    if (dialog_) return;  // one message at a time
    dialog_ = make_crash_dialog(parent_, title_);
    // Any answer, the window manager's close included, loads the page again: a window
    // without its page is what this message is there to avoid.
    g_signal_connect(dialog_, "response", G_CALLBACK(+[](GtkDialog* dialog, gint, gpointer self) {
                         auto* recovery = static_cast<PageRecovery*>(self);
                         // dialog_ is cleared before the reload, so a later end can raise a new
                         // message.
                         recovery->dialog_ = nullptr;
                         gtk_widget_destroy(GTK_WIDGET(dialog));
                         recovery->reload_();
                     }),
                     this);
    gtk_widget_show(dialog_);
}

}  // namespace korvelin::shell
