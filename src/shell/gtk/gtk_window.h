#pragma once
// Window "main" on GTK: a frameless window that can still be resized from its edges, with its
// state tracked for persistence.

#include <gtk/gtk.h>

#include <optional>

#include "app/config.h"
#include "shell/window.h"
#include "shell/window_state.h"

namespace korvelin::shell {

class MainWindow final : public Window {
public:
    MainWindow(const app::WindowConfig& config, std::string_view icon_png);
    ~MainWindow() override;

    GtkWindow* gtk() const { return window_; }
    /// Puts the web view inside the window, under the resize edges.
    void set_content(GtkWidget* view);
    /// Remembers the pointer press that a drag from the page starts from.
    void note_button_press(const GdkEventButton* event);

    // Window
    void close() override;
    void minimize() override;
    void maximize() override;
    void unmaximize() override;
    std::optional<bool> is_maximized() override;
    void start_dragging() override;
    nlohmann::json query(std::string_view what) override;
    void show() override;
    void bring_forward() override;
    void restore(const WindowState& state) override;
    WindowState state() const override;
    void use_background(Rgb colour) override;
    void keep_page_background(Rgb colour) override;

private:
    static gboolean on_state_event(GtkWidget*, GdkEventWindowState* event, gpointer self);
    static gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer self);
    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
    static gboolean on_visibility(GtkWidget*, GdkEventVisibility* event, gpointer self);
    void add_resize_edges();
    void record_geometry();
    void paint_native_background(GdkWindow* native) const;

    GtkWindow* window_ = nullptr;
    int min_width_ = 0, min_height_ = 0;
    GtkWidget* overlay_ = nullptr;
    GtkWidget* content_ = nullptr;
    // Other windows cover all of this one: the page is taken off the screen until a part shows.
    bool covered_ = false;
    bool content_had_focus_ = false;
    GtkCssProvider* background_ = nullptr;
    Rgb background_colour_ = kDefaultVoid;
    WindowState recorded_;
    bool maximized_ = false, fullscreen_ = false, iconified_ = false;
    bool closing_ = false;
    // The last press on the page: button, root position and time.
    guint press_button_ = 0;
    gint press_x_ = 0, press_y_ = 0;
    guint32 press_time_ = 0;
};

}  // namespace korvelin::shell
