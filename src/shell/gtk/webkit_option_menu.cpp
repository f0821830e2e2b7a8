/*
 * Replaces WebKit's own list for a <select> with a GtkMenu painted in the page's theme colours.
 * on_show takes the request into an Open record and starts an asynchronous script that reads four
 * CSS custom properties. on_colours parses the answer, or falls back to default_list_colours, and
 * calls show, which loads a style sheet into a screen-wide provider, builds one row per option and
 * pops the menu up under the select. When the menu goes, finish runs from an idle callback, hands
 * the chosen index to WebKit and closes the request. tear_down releases everything in Open. Only
 * one Open exists at a time.
 */
#include "shell/gtk/webkit_option_menu.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

namespace korvelin::shell {

namespace {

constexpr const char* kListWindowName = "korvelin-option-window";
// Script world of its own: the page's scripts cannot stand in for the built-ins it calls.
constexpr const char* kProbeWorld = "korvelin-option-list";

// The tokens resolved by the page's own style rules, as whatever theme is in force draws them.
constexpr const char* kProbeScript = R"JS((() => {
  const probe = document.createElement("span");
  probe.style.display = "none";
  document.documentElement.appendChild(probe);
  const colour = (name) => { probe.style.color = "var(" + name + ")"; return getComputedStyle(probe).color; };
  try {
    return { background: colour("--bg-void"), text: colour("--text"), accent: colour("--accent"),
             border: colour("--border-bright") };
  } finally {
    probe.remove();
  }
})())JS";

// Written by hand: printf's "%f" would follow the process locale and give "0,15" in CSS.
std::string css(const Colour& c, std::optional<double> alpha_override = std::nullopt) {
    // alpha_override replaces the colour's own alpha; the hover rule passes 0.15 whatever the
    // page's accent alpha is.
    const double a = alpha_override.value_or(c.alpha);
    // Alpha is clamped to [0,1] and kept as thousandths: 0.15 gives 150, printed as "0.150", and
    // 1.0 gives 1000, printed as "1.000".
    const long milli = std::lround(std::clamp(a, 0.0, 1.0) * 1000);
    char text[48];
    // The longest output, "rgba(255,255,255,1.000)", is 23 characters, so the 48-byte buffer
    // always fits.
    std::snprintf(text, sizeof text, "rgba(%u,%u,%u,%ld.%03ld)", unsigned(c.r), unsigned(c.g), unsigned(c.b),
                  milli / 1000, milli % 1000);
    return text;
}

}  // namespace

ListColours default_list_colours() {
    return {{0x02, 0x03, 0x08, 1.0}, {0xe0, 0xf7, 0xff, 1.0}, {0x00, 0xe5, 0xff, 1.0}, {0x2a, 0x3a, 0x4d, 1.0}};
}

Result<ListColours> parse_list_colours(std::string_view json) {
    // With exceptions turned off, malformed text yields a discarded value, which is not an object,
    // so bad JSON fails here instead of throwing.
    const auto answer = nlohmann::json::parse(json, nullptr, false);
    if (!answer.is_object()) return fail("страница не ответила цветами темы");
    ListColours colours;
    const std::pair<const char*, Colour*> fields[] = {{"background", &colours.background},
                                                      {"text", &colours.text},
                                                      {"accent", &colours.accent},
                                                      {"border", &colours.border}};
    // Each of the four keys must be present as a string and parse as a CSS colour; the first one
    // that doesn't ends the parse with its name in the message.
    for (const auto& [name, into] : fields) {
        const auto it = answer.find(name);
        if (it == answer.end() || !it->is_string()) return fail(std::string("нет цвета ") + name);
        auto colour = parse_css_colour(it->get<std::string>());
        if (!colour) return fail(std::string("цвет ") + name + ": " + colour.error());
        *into = colour.value();
    }
    // Nothing lies behind the list: a translucent background would show black.
    colours.background.alpha = 1.0;
    return colours;
}

std::string option_list_css(const ListColours& c) {
    // The selectors match the widget names that show gives the menu and its toplevel window, and
    // the classes group, child and current that it adds to rows.
    const std::string list = std::string("#") + kOptionListName;
    const std::string bg = css(c.background), text = css(c.text), accent = css(c.accent);
    std::string s;
    s += std::string("#") + kListWindowName + " { background-color: " + bg + "; }\n";
    s += list + " { background-color: " + bg + "; color: " + text + "; border: 1px solid " + css(c.border) +
         "; border-radius: 0; box-shadow: none; padding: 4px 0; font-family: monospace; font-size: 12px; }\n";
    s += list + " menuitem { color: " + text + "; background-color: transparent; padding: 6px 12px; min-height: 0; }\n";
    s += list + " menuitem label { color: inherit; }\n";
    s += list + " menuitem.child { padding-left: 24px; }\n";
    s += list + " menuitem.current { color: " + accent + "; }\n";
    // Hover tints the row with the accent at 0.15 alpha; disabled options get the text colour at
    // 0.4, and group labels get it at 0.65 in bold, so headings stay readable while unselectable.
    s += list + " menuitem:hover { background-color: " + css(c.accent, 0.15) + "; color: " + accent + "; }\n";
    s += list + " menuitem:disabled { color: " + css(c.text, 0.4) + "; }\n";
    s += list + " menuitem.group:disabled { color: " + css(c.text, 0.65) + "; font-weight: bold; }\n";
    s += list + " arrow { background-color: " + bg + "; color: " + text + "; border: none; }\n";
    return s;
}

struct OptionMenus::Open {
    // Per-request state. menu and list each hold a reference, and trigger is a copy; tear_down
    // releases all three. read cancels the pending colour script. chosen is set when a row is
    // activated. idle is the pending finish source, and close_handler is the menu's "close"
    // connection.
    WebKitOptionMenu* menu = nullptr;  // ours until the list is gone
    GdkEvent* trigger = nullptr;
    GdkRectangle rect{};
    GCancellable* read = nullptr;
    GtkWidget* list = nullptr;
    std::optional<guint> chosen;
    guint idle = 0;
    gulong close_handler = 0;
};

namespace {

struct ColourRead {
    // Heap carrier for the script callback. It holds its own reference to the cancellable, so the
    // callback can still test it after tear_down has dropped Open's reference.
    OptionMenus* owner;
    GCancellable* cancel;  // cancelled once the list is no longer wanted
};

}  // namespace

void OptionMenus::on_colours(GObject* source, GAsyncResult* result, gpointer data) {
    // The finish call is always made so the value and error are freed, even when the answer is no
    // longer wanted.
    std::unique_ptr<ColourRead> read(static_cast<ColourRead*>(data));
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
    // The token, not open_, decides: tear_down cancels the old token, so a late answer for an
    // earlier select never builds a list for a newer one.
    const bool wanted = !g_cancellable_is_cancelled(read->cancel);
    std::optional<Result<ListColours>> colours;
    if (wanted) {
        if (value) {
            char* json = jsc_value_to_json(value, 0);
            // A value that gives no JSON text is parsed as "" and fails as a non-object.
            colours = parse_list_colours(json ? json : "");
            g_free(json);
        } else {
            colours = Result<ListColours>(
                fail(std::string("цвета темы не прочитаны: ") + (error ? error->message : "нет ответа")));
        }
    }
    if (value) g_object_unref(value);
    if (error) g_error_free(error);
    g_object_unref(read->cancel);
    // A cancelled read returns before touching owner; this also covers a read still pending when
    // the destructor ran, since the destructor cancels it through finish.
    if (!wanted) return;
    if (!colours->ok())
        std::fprintf(stderr, "Список выбора: %s; он показан в цветах тёмной темы\n", colours->error().c_str());
    // A failed read is reported on stderr and the list still opens, in the default colours.
    read->owner->show(colours->ok() ? colours->value() : default_list_colours());
}

OptionMenus::OptionMenus(WebKitWebView* view)
    : view_(WEBKIT_WEB_VIEW(g_object_ref(view))),
      screen_(gtk_widget_get_screen(GTK_WIDGET(view))),
      provider_(gtk_css_provider_new()) {
    // The provider is added for the whole screen because the popup's toplevel window is not inside
    // the view, so rules set on the view alone would not reach it.
    gtk_style_context_add_provider_for_screen(screen_, GTK_STYLE_PROVIDER(provider_),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    show_handler_ = g_signal_connect(view_, "show-option-menu", G_CALLBACK(on_show), this);
}

OptionMenus::~OptionMenus() {
    // finish runs first so an open request is closed and its read cancelled while view_ and
    // provider_ are still held.
    finish();
    g_signal_handler_disconnect(view_, show_handler_);
    gtk_style_context_remove_provider_for_screen(screen_, GTK_STYLE_PROVIDER(provider_));
    g_object_unref(provider_);
    g_object_unref(view_);
}

gboolean OptionMenus::on_show(WebKitWebView*, WebKitOptionMenu* menu, GdkEvent* event, GdkRectangle* rect,
                              gpointer data) {
    auto* self = static_cast<OptionMenus*>(data);
    // Returning TRUE below tells WebKit the list is handled here, so its own list never shows.
    self->finish();  // a list still open for another select closes unchanged
    auto open = std::make_unique<Open>();
    open->menu = WEBKIT_OPTION_MENU(g_object_ref(menu));
    // The event argument may be null; the menu's own event is tried next. Either is copied because
    // the popup comes later, after the colour read.
    GdkEvent* trigger = event ? event : webkit_option_menu_get_event(menu);
    open->trigger = trigger ? gdk_event_copy(trigger) : nullptr;
    // The rectangle is copied by value because the pointer is only valid during the signal.
    open->rect = *rect;
    open->read = g_cancellable_new();
    // The page may take its list back (its box loses the focus), also before it shows.
    open->close_handler = g_signal_connect_swapped(menu, "close",
                                                   G_CALLBACK(+[](OptionMenus* owner) { owner->tear_down(); }), self);
    self->open_ = std::move(open);
    // The probe runs in its own script world and is cancelled through open_->read; the ColourRead
    // takes a second reference to the same token.
    webkit_web_view_evaluate_javascript(self->view_, kProbeScript, -1, kProbeWorld, nullptr, self->open_->read,
                                        on_colours,
                                        new ColourRead{self, G_CANCELLABLE(g_object_ref(self->open_->read))});
    return TRUE;
}

void OptionMenus::show(const ListColours& colours) {
    // Nothing is built if the request ended before the colours came, or if a list already exists.
    if (!open_ || open_->list) return;
    GError* error = nullptr;
    // A rejected sheet is only reported; the list is still built and shown.
    if (!gtk_css_provider_load_from_data(provider_, option_list_css(colours).c_str(), -1, &error)) {
        std::fprintf(stderr, "Список выбора: стиль не принят: %s\n", error ? error->message : "");
        if (error) g_error_free(error);
    }

    GtkWidget* list = gtk_menu_new();
    // Sinking the floating reference makes the list ours, so tear_down can destroy it and then
    // drop that reference.
    g_object_ref_sink(list);
    open_->list = list;
    gtk_widget_set_name(list, kOptionListName);
    // The toplevel is named so the sheet's window rule paints the area around the menu too.
    gtk_widget_set_name(gtk_widget_get_toplevel(list), kListWindowName);
    gtk_menu_set_reserve_toggle_size(GTK_MENU(list), FALSE);

    GtkWidget* current = nullptr;
    const guint n = webkit_option_menu_get_n_items(open_->menu);
    // Each WebKit item becomes one row, in order. Group labels are made insensitive and get no
    // "index" or handler, so they can never be chosen.
    for (guint i = 0; i < n; i++) {
        WebKitOptionMenuItem* item = webkit_option_menu_get_item(open_->menu, i);
        GtkWidget* row = gtk_menu_item_new_with_label(webkit_option_menu_item_get_label(item));
        GtkStyleContext* style = gtk_widget_get_style_context(row);
        if (const char* tip = webkit_option_menu_item_get_tooltip(item); tip && *tip)
            gtk_widget_set_tooltip_text(row, tip);
        if (webkit_option_menu_item_is_group_label(item)) {
            gtk_style_context_add_class(style, "group");
            gtk_widget_set_sensitive(row, FALSE);
        } else {
            if (webkit_option_menu_item_is_group_child(item)) gtk_style_context_add_class(style, "child");
            if (!webkit_option_menu_item_is_enabled(item)) gtk_widget_set_sensitive(row, FALSE);
            // If several items report selected, the last one becomes current.
            if (webkit_option_menu_item_is_selected(item)) {
                gtk_style_context_add_class(style, "current");
                current = row;
            }
            g_object_set_data(G_OBJECT(row), "index", GUINT_TO_POINTER(i));
            // Activation only records the index; WebKit is told later, in finish, after the menu
            // has gone.
            g_signal_connect(row, "activate", G_CALLBACK(+[](GtkMenuItem* r, gpointer owner) {
                                 auto* self = static_cast<OptionMenus*>(owner);
                                 if (self->open_)
                                     self->open_->chosen = GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(r), "index"));
                             }),
                             this);
        }
        gtk_menu_shell_append(GTK_MENU_SHELL(list), row);
    }
    gtk_widget_show_all(list);
    // The list is as wide as the select's rectangle; -1 leaves the height natural.
    gtk_widget_set_size_request(list, open_->rect.width, -1);
    gtk_menu_attach_to_widget(GTK_MENU(list), GTK_WIDGET(view_), nullptr);
    // The menu goes before its chosen row is activated: the choice is read once both are done.
    g_signal_connect(list, "deactivate", G_CALLBACK(+[](GtkMenuShell*, gpointer owner) {
                         auto* self = static_cast<OptionMenus*>(owner);
                         // A second deactivate while a finish is pending schedules nothing more.
                         if (!self->open_ || self->open_->idle) return;
                         self->open_->idle = g_idle_add(
                             +[](gpointer o) -> gboolean {
                                 auto* s = static_cast<OptionMenus*>(o);
                                 // idle is cleared before finish so tear_down does not remove the
                                 // source that is running now.
                                 s->open_->idle = 0;
                                 s->finish();
                                 return G_SOURCE_REMOVE;
                             },
                             self);
                     }),
                     this);

    // The menu's top-left corner meets the select's bottom-left corner. The copied trigger event
    // is passed along for the popup's grab.
    gtk_menu_popup_at_rect(GTK_MENU(list), gtk_widget_get_window(GTK_WIDGET(view_)), &open_->rect,
                           GDK_GRAVITY_SOUTH_WEST, GDK_GRAVITY_NORTH_WEST, open_->trigger);
    // From the keyboard the arrows start at the current option; under the pointer no row is lit
    // until the pointer reaches one.
    const bool by_pointer = open_->trigger && (gdk_event_get_event_type(open_->trigger) == GDK_BUTTON_PRESS ||
                                               gdk_event_get_event_type(open_->trigger) == GDK_BUTTON_RELEASE);
    if (current && !by_pointer) gtk_menu_shell_select_item(GTK_MENU_SHELL(list), current);
}

void OptionMenus::finish() {
    if (!open_) return;
    // An extra reference keeps the menu alive, and chosen is copied, because tear_down releases
    // Open and everything it held.
    auto* menu = WEBKIT_OPTION_MENU(g_object_ref(open_->menu));
    const auto chosen = open_->chosen;
    tear_down();
    // With no row chosen, the request is only closed and the page keeps its current option.
    if (chosen) webkit_option_menu_activate_item(menu, *chosen);
    // tear_down has already disconnected the "close" handler, so the close that this emits does
    // not re-enter.
    webkit_option_menu_close(menu);
    g_object_unref(menu);
}

void OptionMenus::tear_down() {
    if (!open_) return;
    // open_ is emptied first, so any handler that runs during the teardown finds no open request
    // and returns.
    std::unique_ptr<Open> open = std::move(open_);
    g_signal_handler_disconnect(open->menu, open->close_handler);
    g_cancellable_cancel(open->read);
    g_object_unref(open->read);
    if (open->idle) g_source_remove(open->idle);
    if (open->list) {
        // The handlers that carry this as data are disconnected before destroy, so destroying the
        // menu cannot schedule another finish or record a choice.
        g_signal_handlers_disconnect_by_data(open->list, this);
        gtk_widget_destroy(open->list);
        g_object_unref(open->list);
    }
    if (open->trigger) gdk_event_free(open->trigger);
    g_object_unref(open->menu);
}

}  // namespace korvelin::shell
