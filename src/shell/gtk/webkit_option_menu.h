#pragma once
// The open list of a <select>: the launcher's own popup in the colours of the page's current
// theme, in place of the web view's list in the system's light widget style.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "result.h"
#include "shell/css_colour.h"

namespace korvelin::shell {

struct ListColours {
    Colour background;  // --bg-void
    Colour text;        // --text
    Colour accent;      // --accent
    Colour border;      // --border-bright
};

/// The dark theme's colours, for a page whose colours cannot be read.
ListColours default_list_colours();

/// The four colours from the JSON object the page's probe answers with.
Result<ListColours> parse_list_colours(std::string_view json);

/// The style sheet of the list, written from the numbers alone (no page text reaches it).
std::string option_list_css(const ListColours& colours);

inline constexpr const char* kOptionListName = "korvelin-option-list";

/// Shows every option menu of the view as the launcher's list; one at a time.
class OptionMenus {
public:
    explicit OptionMenus(WebKitWebView* view);
    ~OptionMenus();
    OptionMenus(const OptionMenus&) = delete;
    OptionMenus& operator=(const OptionMenus&) = delete;

private:
    struct Open;

    static gboolean on_show(WebKitWebView*, WebKitOptionMenu* menu, GdkEvent* event, GdkRectangle* rect, gpointer self);
    static void on_colours(GObject* view, GAsyncResult* result, gpointer read);
    void show(const ListColours& colours);
    void finish();
    void tear_down();

    WebKitWebView* view_;
    GdkScreen* screen_;
    GtkCssProvider* provider_;
    gulong show_handler_ = 0;
    std::unique_ptr<Open> open_;
};

}  // namespace korvelin::shell
