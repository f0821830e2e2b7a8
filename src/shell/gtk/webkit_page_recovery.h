#pragma once
// A web process that crashed or was killed under the page, on WebKitGTK: the page is loaded
// again under the shell's policy (page_recovery.h) and the launcher log says why.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "env.h"
#include "shell/page_recovery.h"

namespace korvelin::shell {

/// The reason of an end in the log's words.
std::string termination_reason_text(WebKitWebProcessTerminationReason reason);

/// The message of a repeated end, not yet shown; its one button answers GTK_RESPONSE_ACCEPT.
GtkWidget* make_crash_dialog(GtkWindow* parent, const std::string& title);

class PageRecovery {
public:
    /// `reload` loads the page again; the log goes through env.
    PageRecovery(WebKitWebView* view, GtkWindow* parent, std::string title, const Env& env,
                 std::function<void()> reload);
    PageRecovery(const PageRecovery&) = delete;
    PageRecovery& operator=(const PageRecovery&) = delete;

private:
    static void on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self);
    void ask();

    GtkWindow* parent_;
    std::string title_;
    const Env& env_;
    std::function<void()> reload_;
    CrashPolicy policy_;
    GtkWidget* dialog_ = nullptr;
};

}  // namespace korvelin::shell
