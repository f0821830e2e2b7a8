/*
 * Builds and tracks the GTK main window. The constructor sets it up from the window configuration
 * and adds an overlay holding the page view and, for a resizable window without decorations,
 * transparent edge boxes that start resize drags. Signal handlers keep maximized, fullscreen and
 * iconified flags and a recorded WindowState current on each configure and state event, freezing
 * it once closing is asked, so state() after the main loop gives the last shown geometry. The
 * background colour goes both into a CSS provider and onto the native window, and a fully covered
 * window hides the page view.
 */
#include "shell/gtk/gtk_window.h"

#include <string>
#include <vector>

namespace korvelin::shell {

namespace {

constexpr int kEdge = 6;  // width of the invisible resize borders, in logical pixels

struct Edge {
    GdkWindowEdge edge;
    GtkAlign halign, valign;
    // -1 leaves that dimension unrequested, so the FILL alignment stretches the box along its
    // side.
    int width, height;  // -1: stretch
    const char* cursor;
};

// Sides are kEdge (6) pixels thick; corners are 12 by 12 squares, added after the sides so they
// lie above them in the overlay.
const Edge kEdges[] = {
    {GDK_WINDOW_EDGE_NORTH, GTK_ALIGN_FILL, GTK_ALIGN_START, -1, kEdge, "n-resize"},
    {GDK_WINDOW_EDGE_SOUTH, GTK_ALIGN_FILL, GTK_ALIGN_END, -1, kEdge, "s-resize"},
    {GDK_WINDOW_EDGE_WEST, GTK_ALIGN_START, GTK_ALIGN_FILL, kEdge, -1, "w-resize"},
    {GDK_WINDOW_EDGE_EAST, GTK_ALIGN_END, GTK_ALIGN_FILL, kEdge, -1, "e-resize"},
    {GDK_WINDOW_EDGE_NORTH_WEST, GTK_ALIGN_START, GTK_ALIGN_START, kEdge * 2, kEdge * 2, "nw-resize"},
    {GDK_WINDOW_EDGE_NORTH_EAST, GTK_ALIGN_END, GTK_ALIGN_START, kEdge * 2, kEdge * 2, "ne-resize"},
    {GDK_WINDOW_EDGE_SOUTH_WEST, GTK_ALIGN_START, GTK_ALIGN_END, kEdge * 2, kEdge * 2, "sw-resize"},
    {GDK_WINDOW_EDGE_SOUTH_EAST, GTK_ALIGN_END, GTK_ALIGN_END, kEdge * 2, kEdge * 2, "se-resize"},
};

// The connected monitors, the primary one first.
std::vector<Monitor> monitors_of(GtkWindow* window) {
    std::vector<Monitor> monitors;
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    GdkMonitor* primary = gdk_display_get_primary_monitor(display);
    const auto add = [&](GdkMonitor* monitor) {
        GdkRectangle g, w;
        gdk_monitor_get_geometry(monitor, &g);
        gdk_monitor_get_workarea(monitor, &w);
        monitors.push_back({{g.x, g.y, g.width, g.height}, {w.x, w.y, w.width, w.height}});
    };
    // Each monitor gives its full geometry and its work area; the loop skips the primary so it is
    // not listed twice, and without a primary the display's order stands.
    if (primary) add(primary);
    const int n = gdk_display_get_n_monitors(display);
    for (int i = 0; i < n; ++i) {
        if (GdkMonitor* monitor = gdk_display_get_monitor(display, i); monitor != primary) add(monitor);
    }
    return monitors;
}

}  // namespace

MainWindow::MainWindow(const app::WindowConfig& config, std::string_view icon_png) {
    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(window_, config.title.c_str());
    gtk_window_set_role(window_, config.label.c_str());
    gtk_window_set_decorated(window_, config.decorations ? TRUE : FALSE);
    gtk_window_set_resizable(window_, config.resizable ? TRUE : FALSE);
    gtk_window_set_default_size(window_, config.width, config.height);
    // Kept for restore, which fits a saved size to the monitors without going below this minimum.
    min_width_ = config.min_width;
    min_height_ = config.min_height;
    GdkGeometry hints{};
    hints.min_width = config.min_width;
    hints.min_height = config.min_height;
    gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
    if (config.center) gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
    gtk_window_set_focus_on_map(window_, config.focus ? TRUE : FALSE);

    // Both write and close must succeed before the pixbuf is used; any failure leaves the default
    // icon, and the loader is freed either way.
    if (!icon_png.empty()) {
        GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
        if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(icon_png.data()), icon_png.size(),
                                    nullptr) &&
            gdk_pixbuf_loader_close(loader, nullptr)) {
            if (GdkPixbuf* icon = gdk_pixbuf_loader_get_pixbuf(loader)) gtk_window_set_icon(window_, icon);
        }
        g_object_unref(loader);
    }

    overlay_ = gtk_overlay_new();
    gtk_container_add(GTK_CONTAINER(window_), overlay_);
    if (config.resizable && !config.decorations) add_resize_edges();

    // Until the first configure event, state() reports the configured size.
    recorded_.width = config.width;
    recorded_.height = config.height;
    recorded_.decorated = config.decorations;

    // The native window exists only after realize, so a colour set earlier by use_background is
    // painted here.
    g_signal_connect_after(window_, "realize", G_CALLBACK(+[](GtkWidget* w, gpointer self) {
                               static_cast<MainWindow*>(self)->paint_native_background(gtk_widget_get_window(w));
                           }),
                           this);
    g_signal_connect(window_, "window-state-event", G_CALLBACK(on_state_event), this);
    g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
    g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
    // Visibility events come only with this mask.
    gtk_widget_add_events(GTK_WIDGET(window_), GDK_VISIBILITY_NOTIFY_MASK);
    g_signal_connect(window_, "visibility-notify-event", G_CALLBACK(on_visibility), this);
}

MainWindow::~MainWindow() {
    if (background_) g_object_unref(background_);
}

// The provider is made once and reused: each call reloads its CSS, replacing the previous colour.
void MainWindow::use_background(Rgb colour) {
    if (!background_) {
        background_ = gtk_css_provider_new();
        gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window_)),
                                       GTK_STYLE_PROVIDER(background_), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    }
    const std::string css = "window { background-color: " + colour_text(colour) + "; background-image: none; }";
    gtk_css_provider_load_from_data(background_, css.c_str(), -1, nullptr);
    background_colour_ = colour;
    // Before realize there is no native window; the realize handler paints it then.
    if (GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window_))) paint_native_background(native);
}

// The display server fills the window with this as soon as it is mapped, before GTK draws anything.
void MainWindow::paint_native_background(GdkWindow* native) const {
    // Channels go from 0..255 to 0..1, so 128 becomes about 0.502; alpha is always opaque.
    const GdkRGBA rgba{background_colour_.r / 255.0, background_colour_.g / 255.0, background_colour_.b / 255.0, 1.0};
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gdk_window_set_background_rgba(native, &rgba);
    G_GNUC_END_IGNORE_DEPRECATIONS
}

void MainWindow::keep_page_background(Rgb colour) {
    use_background(colour);
    // Recorded as well, so the saved state carries the page's colour for the first paint of the
    // next start.
    recorded_.background = colour;
}

void MainWindow::add_resize_edges() {
    for (const auto& e : kEdges) {
        GtkWidget* box = gtk_event_box_new();
        // A visible window gives each box its own native window, needed for its cursor and for
        // catching presses above the page.
        gtk_event_box_set_visible_window(GTK_EVENT_BOX(box), TRUE);
        gtk_widget_set_app_paintable(box, TRUE);  // draws nothing: the page shows through
        gtk_widget_set_halign(box, e.halign);
        gtk_widget_set_valign(box, e.valign);
        gtk_widget_set_size_request(box, e.width, e.height);
        gtk_widget_add_events(box, GDK_BUTTON_PRESS_MASK | GDK_ENTER_NOTIFY_MASK);
        // Stored plus one because the north-west edge is 0, which as a pointer could not be told
        // from no data.
        g_object_set_data(G_OBJECT(box), "korvelin-edge", GINT_TO_POINTER(static_cast<int>(e.edge) + 1));
        g_object_set_data(G_OBJECT(box), "korvelin-cursor", const_cast<char*>(e.cursor));
        g_signal_connect(box, "realize", G_CALLBACK(+[](GtkWidget* w, gpointer) {
                             GdkWindow* gw = gtk_widget_get_window(w);
                             auto* name = static_cast<const char*>(g_object_get_data(G_OBJECT(w), "korvelin-cursor"));
                             // The cursor can be set only on a realized native window; a name the
                             // theme lacks gives no cursor and the default stays.
                             GdkCursor* cursor = gdk_cursor_new_from_name(gdk_window_get_display(gw), name);
                             gdk_window_set_cursor(gw, cursor);
                             if (cursor) g_object_unref(cursor);
                         }),
                         nullptr);
        g_signal_connect(
            box, "button-press-event", G_CALLBACK(+[](GtkWidget* w, GdkEventButton* ev, gpointer) -> gboolean {
                // Only a single primary press starts a resize; double clicks and other buttons go
                // on to the page.
                if (ev->button != GDK_BUTTON_PRIMARY || ev->type != GDK_BUTTON_PRESS) return FALSE;
                GtkWidget* top = gtk_widget_get_toplevel(w);
                // A maximized window is not resized: the press goes on unhandled.
                if (gtk_window_is_maximized(GTK_WINDOW(top))) return FALSE;
                const int edge = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(w), "korvelin-edge")) - 1;
                gtk_window_begin_resize_drag(GTK_WINDOW(top), static_cast<GdkWindowEdge>(edge), ev->button,
                                             static_cast<gint>(ev->x_root), static_cast<gint>(ev->y_root), ev->time);
                // TRUE keeps the press from reaching the page.
                return TRUE;
            }),
            nullptr);
        gtk_overlay_add_overlay(GTK_OVERLAY(overlay_), box);
    }
}

void MainWindow::set_content(GtkWidget* view) {
    // Kept for the visibility handler; added as the overlay's main child, beneath the edge boxes.
    content_ = view;
    gtk_container_add(GTK_CONTAINER(overlay_), view);
}

void MainWindow::restore(const WindowState& s) {
    // A saved size larger than the screen would make the page draw a frame of that size.
    const Placement placed = place_on_monitors(s, monitors_of(window_), min_width_, min_height_);
    gtk_window_set_default_size(window_, placed.width, placed.height);
    // The saved state is taken whole, then its size replaced by the fitted one.
    recorded_ = s;
    recorded_.width = placed.width;
    recorded_.height = placed.height;
    // The normal position (the one before maximizing), when it lies on a monitor.
    if (placed.position) {
        const auto [x, y] = *placed.position;
        gtk_window_set_position(window_, GTK_WIN_POS_NONE);
        gtk_window_move(window_, x, y);
        recorded_.prev_x = x;
        recorded_.prev_y = y;
        // The normal position doubles as the current one only when the window will not be
        // maximized.
        if (!s.maximized) {
            recorded_.x = x;
            recorded_.y = y;
        }
    }
    // The saved decoration choice overrides the configured one.
    gtk_window_set_decorated(window_, s.decorated ? TRUE : FALSE);
    // Maximize and fullscreen come after the size and move, so leaving them returns to the fitted
    // geometry.
    if (s.maximized) gtk_window_maximize(window_);
    if (s.fullscreen) gtk_window_fullscreen(window_);
}

void MainWindow::record_geometry() {
    // Once closing is asked, the recorded state is frozen, so events after the close request
    // cannot change what is saved.
    if (closing_) return;
    // Size and position are taken only in the normal state, so a maximized window still saves its
    // normal geometry, e.g. 800 by 600 rather than the screen's size.
    if (!maximized_ && !fullscreen_ && !iconified_) {
        gtk_window_get_size(window_, &recorded_.width, &recorded_.height);
        gtk_window_get_position(window_, &recorded_.x, &recorded_.y);
        recorded_.prev_x = recorded_.x;
        recorded_.prev_y = recorded_.y;
    }
    recorded_.maximized = maximized_;
    recorded_.fullscreen = fullscreen_;
    recorded_.visible = gtk_widget_get_visible(GTK_WIDGET(window_));
    recorded_.decorated = gtk_window_get_decorated(window_);
}

WindowState MainWindow::state() const { return recorded_; }

gboolean MainWindow::on_state_event(GtkWidget*, GdkEventWindowState* event, gpointer self) {
    auto* w = static_cast<MainWindow*>(self);
    // The flags come from the new state, before record_geometry reads them.
    w->maximized_ = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    w->fullscreen_ = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    w->iconified_ = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    w->record_geometry();
    return FALSE;
}

gboolean MainWindow::on_configure(GtkWidget*, GdkEventConfigure*, gpointer self) {
    // Each move or resize records the geometry again.
    static_cast<MainWindow*>(self)->record_geometry();
    return FALSE;
}

gboolean MainWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
    auto* w = static_cast<MainWindow*>(self);
    w->record_geometry();
    w->closing_ = true;  // the state as it was when the window was asked to close
    // FALSE lets the default handler go on and destroy the window.
    return FALSE;
}

// The web view holds its rendering, animations and timers only while it is unmapped (as for a
// minimized window); a window that others cover completely still counts as shown there, and a
// page that animates endlessly would keep drawing frames nobody sees.
gboolean MainWindow::on_visibility(GtkWidget*, GdkEventVisibility* event, gpointer self) {
    auto* w = static_cast<MainWindow*>(self);
    const bool covered = event->state == GDK_VISIBILITY_FULLY_OBSCURED;
    // Events without a page view, or that do not change whether it is covered, do nothing.
    if (!w->content_ || covered == w->covered_) return FALSE;
    w->covered_ = covered;
    if (covered) {
        GtkWidget* focus = gtk_window_get_focus(w->window_);
        // Hiding the view takes its focus away, so whether focus was inside it is kept to hand
        // back later.
        w->content_had_focus_ = focus && (focus == w->content_ || gtk_widget_is_ancestor(focus, w->content_));
        gtk_widget_set_child_visible(w->content_, FALSE);
    } else {
        gtk_widget_set_child_visible(w->content_, TRUE);
        // Focus goes back only when nothing else took it meanwhile.
        if (w->content_had_focus_ && !gtk_window_get_focus(w->window_)) gtk_widget_grab_focus(w->content_);
    }
    return FALSE;
}

// show_all also shows the overlay's children, the edge boxes among them.
void MainWindow::show() { gtk_widget_show_all(GTK_WIDGET(window_)); }

void MainWindow::bring_forward() {
    // Deiconify, show, then present brings a minimized or hidden window back to the front.
    gtk_window_deiconify(window_);
    gtk_widget_show(GTK_WIDGET(window_));
    gtk_window_present_with_time(window_, GDK_CURRENT_TIME);
}

void MainWindow::note_button_press(const GdkEventButton* event) {
    // Only single presses are kept: start_dragging needs the button, root position and time of a
    // real press.
    if (event->type != GDK_BUTTON_PRESS) return;
    press_button_ = event->button;
    press_x_ = static_cast<gint>(event->x_root);
    press_y_ = static_cast<gint>(event->y_root);
    press_time_ = event->time;
}

void MainWindow::close() {
    // Queued: the window closes after the command has answered, through its ordinary path.
    g_idle_add(
        +[](gpointer w) -> gboolean {
            // Closing sends delete-event, so on_delete records and freezes the state as for a
            // close by the user.
            gtk_window_close(GTK_WINDOW(w));
            return G_SOURCE_REMOVE;
        },
        window_);
}

void MainWindow::minimize() { gtk_window_iconify(window_); }
void MainWindow::maximize() { gtk_window_maximize(window_); }
void MainWindow::unmaximize() { gtk_window_unmaximize(window_); }
std::optional<bool> MainWindow::is_maximized() { return gtk_window_is_maximized(window_) != FALSE; }

void MainWindow::start_dragging() {
    // With no press noted (button 0) there is nothing to drag from.
    if (press_button_ == 0) return;
    gtk_window_begin_move_drag(window_, static_cast<gint>(press_button_), press_x_, press_y_, press_time_);
}

nlohmann::json MainWindow::query(std::string_view what) {
    if (what == "is_maximized") return gtk_window_is_maximized(window_) != FALSE;
    if (what == "is_minimized") return iconified_;
    if (what == "is_fullscreen") return fullscreen_;
    if (what == "is_visible") return gtk_widget_get_visible(GTK_WIDGET(window_)) != FALSE;
    if (what == "is_focused") return gtk_window_is_active(window_) != FALSE;
    // A window without a title answers an empty string.
    if (what == "title") return std::string(gtk_window_get_title(window_) ? gtk_window_get_title(window_) : "");
    if (what == "scale_factor") return gtk_widget_get_scale_factor(GTK_WIDGET(window_));
    // Any other name answers the window size, e.g. {"width":800,"height":600}.
    int w = 0, h = 0;
    gtk_window_get_size(window_, &w, &h);
    return nlohmann::json{{"width", w}, {"height", h}};
}

}  // namespace korvelin::shell
