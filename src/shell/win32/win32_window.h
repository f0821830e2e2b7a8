#pragma once
// Window "main" on Win32: a frameless top-level window (no system title bar or frame, the
// system's drop shadow kept) that is still resized from its edges, scaled for its monitor's DPI,
// with its state tracked for persistence.
//
// Its client area belongs to the content (the web view), which covers all of it: a child window
// takes the mouse wherever it lies, so the window's own WM_NCHITTEST never sees the edges. Thin
// child windows of ours stand above the content along the four edges instead; they answer the
// hit-test with the border's code (so the system shows the resize cursor) and hand the press to
// the top-level window, whose default handling then runs the system's resize loop.

#include <windows.h>

#include <memory>
#include <optional>
#include <vector>

#include "app/config.h"
#include "result.h"
#include "shell/window.h"
#include "shell/window_state.h"

namespace korvelin::shell {

/// What fills the window's client area (the web view). The window tells it of every change
/// of the client area and hands it the keyboard focus when the window is activated.
class WindowContent {
public:
    virtual ~WindowContent() = default;
    /// The client area, in physical pixels of the window's client coordinates.
    virtual void place(const RECT& client) = 0;
    /// The window moved on the screen (the content may keep screen positions of its own).
    virtual void moved() {}
    /// False while the window is minimized or hidden, true once it shows again.
    virtual void show_content(bool visible) = 0;
    /// The window became active: the content takes the keyboard focus.
    virtual void take_focus() = 0;
};

/// The connected monitors, the primary one first, in physical pixels.
std::vector<Monitor> connected_monitors();

/// The hit-test code (HTLEFT, HTTOPRIGHT, ...) of a screen point near the edges of a window
/// with the screen rectangle `frame`: within `border` of an edge, corners taking `corner` along
/// each side; HTCLIENT elsewhere.
LRESULT edge_hit(const RECT& frame, POINT point, int border, int corner);

class Win32Window final : public Window {
public:
    /// The window, created hidden on the primary monitor at its configured size scaled for that
    /// monitor's DPI, centred on its work area.
    static Result<std::unique_ptr<Win32Window>> create(const app::WindowConfig& config);
    ~Win32Window() override;
    Win32Window(const Win32Window&) = delete;
    Win32Window& operator=(const Win32Window&) = delete;

    HWND handle() const { return window_; }
    /// The content of the client area (not owned); it is placed at once and told of every
    /// change from then on, under the resize edges.
    void set_content(WindowContent* content);
    /// The window's DPI (96 is 100 %).
    UINT dpi() const;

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
    explicit Win32Window(const app::WindowConfig& config);
    static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    static LRESULT CALLBACK edge_proc(HWND edge, UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);
    Status create_native();
    void create_edges();
    void place_edges();
    void place_content();
    void record_geometry();
    void min_size(int& width, int& height) const;
    int border() const;
    LRESULT hit_test(POINT screen) const;
    void drag_now();

    app::WindowConfig config_;
    HWND window_ = nullptr;
    HWND edges_[4] = {};
    HBRUSH background_ = nullptr;
    HICON big_icon_ = nullptr, small_icon_ = nullptr;
    Rgb background_colour_ = kDefaultVoid;
    WindowContent* content_ = nullptr;
    WindowState recorded_;
    bool show_maximized_ = false;
    bool closing_ = false;
    bool content_visible_ = true;
};

}  // namespace korvelin::shell
