/*
 * Shows the page's alert, confirm, prompt and before-unload dialogs as modal GTK message dialogs.
 * handle_script_dialogs connects on_script_dialog with a heap DialogOwner that lives as long as
 * the connection. on_script_dialog builds the dialog and keeps a reference to the request.
 * on_response writes the answer back, closes and releases the request, and destroys the dialog.
 */
#include "shell/gtk/webkit_script_dialog.h"

namespace korvelin::shell {

namespace {

// The parent and title shared by every dialog of one view; freed by the connection's destroy
// notify.
struct DialogOwner {
    GtkWindow* parent;
    std::string title;
};

void on_response(GtkDialog* dialog, gint response, gpointer data) {
    auto* request = static_cast<WebKitScriptDialog*>(data);
    // Only OK counts as yes; Cancel, Escape or the window manager's close all answer no.
    const bool ok = response == GTK_RESPONSE_OK;
    switch (webkit_script_dialog_get_dialog_type(request)) {
        case WEBKIT_SCRIPT_DIALOG_CONFIRM:
        case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM: webkit_script_dialog_confirm_set_confirmed(request, ok); break;
        case WEBKIT_SCRIPT_DIALOG_PROMPT:
            // A cancelled prompt answers null, which is what no text given means.
            if (ok) {
                auto* entry = GTK_ENTRY(g_object_get_data(G_OBJECT(dialog), "entry"));
                webkit_script_dialog_prompt_set_text(request, gtk_entry_get_text(entry));
            }
            break;
        default: break;
    }
    // Disconnect first: closing the request must not run this handler again.
    g_signal_handlers_disconnect_by_func(dialog, reinterpret_cast<gpointer>(on_response), data);
    webkit_script_dialog_close(request);
    webkit_script_dialog_unref(request);
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* request, gpointer data) {
    // Under automation, returning FALSE leaves the dialog to WebKit's default handling.
    if (webkit_web_view_is_controlled_by_automation(view)) return FALSE;
    auto* owner = static_cast<DialogOwner*>(data);
    GtkWidget* dialog = make_script_dialog(owner->parent, owner->title, request);
    // This reference is released in on_response, so the request outlives the signal while the
    // dialog is open.
    webkit_script_dialog_ref(request);
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), request);
    gtk_widget_show(dialog);
    return TRUE;
}

}  // namespace

GtkWidget* make_script_dialog(GtkWindow* parent, const std::string& title, WebKitScriptDialog* request) {
    const auto type = webkit_script_dialog_get_dialog_type(request);
    // An alert gets only OK; every other type also gets Cancel.
    const bool alert = type == WEBKIT_SCRIPT_DIALOG_ALERT;
    GtkWidget* dialog = gtk_message_dialog_new(parent,
                                               GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                               alert ? GTK_MESSAGE_INFO : GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s",
                                               webkit_script_dialog_get_message(request));
    gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
    if (!alert) gtk_dialog_add_button(GTK_DIALOG(dialog), kCancelLabel, GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(dialog), kOkLabel, GTK_RESPONSE_OK);
    // A question (the page asks before removing a product) defaults to the choice that changes
    // nothing, so a stray Enter keeps what it would remove; a prompt's Enter gives its text.
    const bool question = type == WEBKIT_SCRIPT_DIALOG_CONFIRM || type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM;
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), question ? GTK_RESPONSE_CANCEL : GTK_RESPONSE_OK);
    if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
        GtkWidget* entry = gtk_entry_new();
        const char* initial = webkit_script_dialog_prompt_get_default_text(request);
        gtk_entry_set_text(GTK_ENTRY(entry), initial ? initial : "");
        // Enter in the entry activates the default response, which for a prompt is OK.
        gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
        GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
        gtk_box_pack_end(GTK_BOX(area), entry, FALSE, FALSE, 0);
        gtk_widget_show(entry);
        // on_response looks the entry up under this key to read the prompt's text.
        g_object_set_data(G_OBJECT(dialog), "entry", entry);
    }
    return dialog;
}

void handle_script_dialogs(WebKitWebView* view, GtkWindow* parent, std::string title) {
    // The closure's destroy notify deletes the DialogOwner when the handler is disconnected or the
    // view is finalized.
    g_signal_connect_data(
        view, "script-dialog", G_CALLBACK(on_script_dialog), new DialogOwner{parent, std::move(title)},
        [](gpointer data, GClosure*) { delete static_cast<DialogOwner*>(data); }, GConnectFlags(0));
}

}  // namespace korvelin::shell
