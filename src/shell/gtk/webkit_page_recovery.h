#pragma once
// A web process that crashed or was killed under the page: the page is loaded again and the
// launcher log says why; a second end soon after the first asks the user before reloading,
// so that a page that kills its process at once cannot spin in a loop.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "env.h"

namespace korvelin::shell {

/// Two ends closer than this ask the user instead of reloading at once.
inline constexpr std::chrono::seconds kCrashLoopWindow{30};

inline constexpr const char* kReloadLabel = "Перезагрузить";

class CrashPolicy {
public:
    enum class Action { reload, ask };
    Action on_end(std::chrono::system_clock::time_point now);

private:
    std::optional<std::chrono::system_clock::time_point> last_;
};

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
