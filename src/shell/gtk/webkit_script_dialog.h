#pragma once
// The page's alert, confirm and prompt as the launcher's own dialogs: the window's title,
// Russian buttons, modal to the window, the page's text as it stands.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

namespace korvelin::shell {

inline constexpr const char* kCancelLabel = "Отмена";
inline constexpr const char* kOkLabel = "ОК";

/// The dialog for one script dialog of the page, not yet shown. Its responses are
/// GTK_RESPONSE_OK and GTK_RESPONSE_CANCEL; a prompt carries its text field as "entry" data.
GtkWidget* make_script_dialog(GtkWindow* parent, const std::string& title, WebKitScriptDialog* request);

/// Answers every script dialog of the view with make_script_dialog, without blocking the loop.
/// A view driven by the web driver keeps the web view's own dialog: the driver's alert
/// endpoints answer only that one.
void handle_script_dialogs(WebKitWebView* view, GtkWindow* parent, std::string title);

}  // namespace korvelin::shell
