#include "shell/win32/win32_window.h"

#include <dwmapi.h>
#include <windowsx.h>

#include <algorithm>
#include <string>

#include "platform/win32/wide_text.h"
#include "shell/win32/win32_resources.h"

namespace korvelin::shell {

namespace {

constexpr wchar_t kWindowClass[] = L"KorvelinMainWindow";
constexpr wchar_t kEdgeClass[] = L"KorvelinResizeEdge";
// Posted by start_dragging: the drag starts from the window's own loop, after the command has
// answered, and only if the button is still down then.
constexpr UINT kStartDrag = WM_APP + 20;
constexpr int kBorder = 6;   // width of the resize edges, in logical pixels
constexpr int kCorner = 16;  // length of a corner along each side, in logical pixels

int scaled(int logical, UINT dpi) { return MulDiv(logical, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI); }

RECT work_area_of(HMONITOR monitor) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    GetMonitorInfoW(monitor, &info);
    return info.rcWork;
}

RECT monitor_area_of(HMONITOR monitor) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    GetMonitorInfoW(monitor, &info);
    return info.rcMonitor;
}

Rect rect_of(const RECT& r) { return {r.left, r.top, r.right - r.left, r.bottom - r.top}; }

BOOL CALLBACK add_monitor(HMONITOR monitor, HDC, LPRECT, LPARAM list) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!GetMonitorInfoW(monitor, &info)) return TRUE;
    auto& monitors = *reinterpret_cast<std::vector<Monitor>*>(list);
    const Monitor m{rect_of(info.rcMonitor), rect_of(info.rcWork)};
    if (info.dwFlags & MONITORINFOF_PRIMARY) monitors.insert(monitors.begin(), m);
    else monitors.push_back(m);
    return TRUE;
}

// Whether the primary button (the right one when the user swapped them) is down now. The
// asynchronous state is the physical buttons', hence the swap is looked up.
bool primary_button_down() {
    const int button = GetSystemMetrics(SM_SWAPBUTTON) ? VK_RBUTTON : VK_LBUTTON;
    return (GetAsyncKeyState(button) & 0x8000) != 0;
}

LPCWSTR cursor_for(LRESULT hit) {
    switch (hit) {
        case HTLEFT:
        case HTRIGHT: return IDC_SIZEWE;
        case HTTOP:
        case HTBOTTOM: return IDC_SIZENS;
        case HTTOPLEFT:
        case HTBOTTOMRIGHT: return IDC_SIZENWSE;
        case HTTOPRIGHT:
        case HTBOTTOMLEFT: return IDC_SIZENESW;
        default: return IDC_ARROW;
    }
}

}  // namespace

std::vector<Monitor> connected_monitors() {
    std::vector<Monitor> monitors;
    EnumDisplayMonitors(nullptr, nullptr, add_monitor, reinterpret_cast<LPARAM>(&monitors));
    return monitors;
}

LRESULT edge_hit(const RECT& frame, POINT p, int border, int corner) {
    if (p.x < frame.left || p.x >= frame.right || p.y < frame.top || p.y >= frame.bottom) return HTNOWHERE;
    const bool left = p.x < frame.left + border, right = p.x >= frame.right - border;
    const bool top = p.y < frame.top + border, bottom = p.y >= frame.bottom - border;
    const bool near_left = p.x < frame.left + corner, near_right = p.x >= frame.right - corner;
    const bool near_top = p.y < frame.top + corner, near_bottom = p.y >= frame.bottom - corner;
    if ((top && near_left) || (left && near_top)) return HTTOPLEFT;
    if ((top && near_right) || (right && near_top)) return HTTOPRIGHT;
    if ((bottom && near_left) || (left && near_bottom)) return HTBOTTOMLEFT;
    if ((bottom && near_right) || (right && near_bottom)) return HTBOTTOMRIGHT;
    if (left) return HTLEFT;
    if (right) return HTRIGHT;
    if (top) return HTTOP;
    if (bottom) return HTBOTTOM;
    return HTCLIENT;
}

Win32Window::Win32Window(const app::WindowConfig& config) : config_(config) {
    recorded_.decorated = config.decorations;
}

Win32Window::~Win32Window() {
    if (window_) {
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        DestroyWindow(window_);
    }
    if (background_) DeleteObject(background_);
    if (big_icon_) DestroyIcon(big_icon_);
    if (small_icon_) DestroyIcon(small_icon_);
}

Result<std::unique_ptr<Win32Window>> Win32Window::create(const app::WindowConfig& config) {
    std::unique_ptr<Win32Window> window(new Win32Window(config));
    if (auto made = window->create_native(); !made) return Failure{made.error()};
    return window;
}

Status Win32Window::create_native() {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    background_ = CreateSolidBrush(RGB(background_colour_.r, background_colour_.g, background_colour_.b));

    // The application icon of the executable's resources, in the sizes the system asks for.
    big_icon_ = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kApplicationIcon), IMAGE_ICON,
                                              GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
    small_icon_ = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kApplicationIcon), IMAGE_ICON,
                                                GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));

    WNDCLASSEXW main{};
    main.cbSize = sizeof main;
    main.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
    main.lpfnWndProc = window_proc;
    main.hInstance = instance;
    main.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    main.hIcon = big_icon_;
    main.hIconSm = small_icon_;
    main.lpszClassName = kWindowClass;
    if (!RegisterClassExW(&main) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return fail("не удалось зарегистрировать класс окна (ошибка " + std::to_string(GetLastError()) + ")");

    WNDCLASSEXW edge{};
    edge.cbSize = sizeof edge;
    edge.lpfnWndProc = edge_proc;
    edge.hInstance = instance;
    edge.lpszClassName = kEdgeClass;
    if (!RegisterClassExW(&edge) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return fail("не удалось зарегистрировать класс краёв окна (ошибка " + std::to_string(GetLastError()) + ")");

    // A popup with a sizing frame: the frame gives the system's resize loop, maximize and the
    // drop shadow; WM_NCCALCSIZE then gives the whole window to the client area.
    DWORD style = WS_POPUP | WS_CLIPCHILDREN | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
    if (config_.resizable) style |= WS_THICKFRAME;
    if (config_.decorations) style |= WS_CAPTION;
    const std::wstring title = platform::win32::to_wide(config_.title);
    HMONITOR primary = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    const RECT work = work_area_of(primary);
    window_ = CreateWindowExW(WS_EX_APPWINDOW, kWindowClass, title.c_str(), style, work.left, work.top, config_.width,
                              config_.height, nullptr, nullptr, instance, this);
    if (!window_) return fail("не удалось создать окно (ошибка " + std::to_string(GetLastError()) + ")");
    SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big_icon_));
    SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small_icon_));

    if (config_.shadow && !config_.decorations) {
        // A frame of one pixel extended into the client area keeps the shadow of the window
        // without a frame; without composition (or under systems that lack it) there is none.
        const MARGINS shadow{1, 1, 1, 1};
        DwmExtendFrameIntoClientArea(window_, &shadow);
    }

    // The configured size in the DPI of the monitor it opens on, centred on that work area.
    const UINT dpi = this->dpi();
    const int width = std::min(scaled(config_.width, dpi), static_cast<int>(work.right - work.left));
    const int height = std::min(scaled(config_.height, dpi), static_cast<int>(work.bottom - work.top));
    int min_w = 0, min_h = 0;
    min_size(min_w, min_h);
    const int w = std::max(width, min_w), h = std::max(height, min_h);
    const int x = work.left + (work.right - work.left - w) / 2;
    const int y = work.top + (work.bottom - work.top - h) / 2;
    SetWindowPos(window_, nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    if (config_.resizable && !config_.decorations) create_edges();
    record_geometry();
    return ok_status();
}

UINT Win32Window::dpi() const {
    const UINT dpi = window_ ? GetDpiForWindow(window_) : 0;
    return dpi == 0 ? USER_DEFAULT_SCREEN_DPI : dpi;
}

int Win32Window::border() const { return scaled(kBorder, dpi()); }

void Win32Window::min_size(int& width, int& height) const {
    width = scaled(config_.min_width, dpi());
    height = scaled(config_.min_height, dpi());
}

void Win32Window::create_edges() {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    for (HWND& edge : edges_) {
        // Layered with an alpha of 1/255: invisible over the content, yet still hit by the mouse
        // (a layered child needs Windows 8 and the manifest saying so; without it, a plain child).
        edge = CreateWindowExW(WS_EX_LAYERED | WS_EX_NOACTIVATE, kEdgeClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0,
                               window_, nullptr, instance, this);
        if (edge) SetLayeredWindowAttributes(edge, 0, 1, LWA_ALPHA);
        else
            edge = CreateWindowExW(WS_EX_NOACTIVATE, kEdgeClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, window_,
                                   nullptr, instance, this);
        if (edge) SetWindowLongPtrW(edge, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    place_edges();
}

void Win32Window::place_edges() {
    RECT client{};
    GetClientRect(window_, &client);
    const int b = border(), w = client.right, h = client.bottom;
    // Top, bottom, left, right; none while maximized (a maximized window is not resized).
    const RECT spans[4] = {{0, 0, w, b}, {0, h - b, w, h}, {0, b, b, h - b}, {w - b, b, w, h - b}};
    const bool shown = !IsZoomed(window_);
    for (int i = 0; i < 4; ++i) {
        if (!edges_[i]) continue;
        const RECT& r = spans[i];
        SetWindowPos(edges_[i], HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_NOACTIVATE | (shown ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
    }
}

void Win32Window::place_content() {
    if (content_ && !IsIconic(window_)) {
        RECT client{};
        GetClientRect(window_, &client);
        content_->place(client);
    }
    place_edges();  // above the content, which may have made windows of its own
}

void Win32Window::set_content(WindowContent* content) {
    content_ = content;
    place_content();
}

LRESULT Win32Window::hit_test(POINT screen) const {
    if (IsZoomed(window_) || !config_.resizable) return HTCLIENT;
    RECT frame{};
    GetWindowRect(window_, &frame);
    const LRESULT hit = edge_hit(frame, screen, border(), scaled(kCorner, dpi()));
    return hit == HTNOWHERE ? HTCLIENT : hit;
}

LRESULT CALLBACK Win32Window::edge_proc(HWND edge, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(edge, GWLP_USERDATA));
    if (!self) return DefWindowProcW(edge, message, wparam, lparam);
    switch (message) {
        case WM_NCHITTEST: {
            const LRESULT hit = self->hit_test(POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)});
            return hit == HTCLIENT ? HTTRANSPARENT : hit;
        }
        case WM_SETCURSOR: SetCursor(LoadCursorW(nullptr, cursor_for(LOWORD(lparam)))); return TRUE;
        case WM_NCLBUTTONDOWN:
        case WM_NCLBUTTONDBLCLK:
            // The top-level window's default handling runs the system's resize loop for the code.
            return SendMessageW(self->window_, WM_NCLBUTTONDOWN, wparam, lparam);
        case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
        case WM_ERASEBKGND: {
            RECT r{};
            GetClientRect(edge, &r);
            FillRect(reinterpret_cast<HDC>(wparam), &r, self->background_);
            return 1;
        }
        default: return DefWindowProcW(edge, message, wparam, lparam);
    }
}

LRESULT CALLBACK Win32Window::window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        auto* self = static_cast<Win32Window*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
        self->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self) return DefWindowProcW(window, message, wparam, lparam);
    return self->handle(message, wparam, lparam);
}

LRESULT Win32Window::handle(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_NCCALCSIZE:
            // No system frame or title bar: the client area is the whole window.
            if (wparam && !config_.decorations) return 0;
            break;
        case WM_NCHITTEST:
            if (!config_.decorations) return hit_test(POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)});
            break;
        case WM_NCACTIVATE:
            // Nothing of the frame is drawn; the default would paint a caption over the page.
            if (!config_.decorations) return TRUE;
            break;
        case WM_GETMINMAXINFO: {
            auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
            int w = 0, h = 0;
            min_size(w, h);
            info->ptMinTrackSize = POINT{w, h};
            // Maximized onto the work area of its monitor, never over the taskbar.
            HMONITOR monitor = MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST);
            const RECT work = work_area_of(monitor), area = monitor_area_of(monitor);
            info->ptMaxPosition = POINT{work.left - area.left, work.top - area.top};
            info->ptMaxSize = POINT{work.right - work.left, work.bottom - work.top};
            return 0;
        }
        case WM_DPICHANGED: {
            // The system's suggestion keeps the window's logical size on the new monitor.
            const auto* r = reinterpret_cast<const RECT*>(lparam);
            SetWindowPos(window_, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        case WM_SIZE: {
            // A hidden window's content rests too, whatever size it is given meanwhile.
            const bool visible = wparam != SIZE_MINIMIZED && IsWindowVisible(window_);
            if (content_ && visible != content_visible_) content_->show_content(visible);
            content_visible_ = visible;
            place_content();
            record_geometry();
            return 0;
        }
        case WM_SHOWWINDOW: {
            const bool visible = wparam != FALSE && !IsIconic(window_);
            if (content_ && visible != content_visible_) content_->show_content(visible);
            content_visible_ = visible;
            break;
        }
        case WM_MOVE:
            record_geometry();
            if (content_) content_->moved();
            return 0;
        case WM_ACTIVATE:
            if (LOWORD(wparam) != WA_INACTIVE && content_) content_->take_focus();
            return 0;
        case WM_SETFOCUS:
            if (content_) content_->take_focus();
            return 0;
        case WM_ERASEBKGND: {
            RECT r{};
            GetClientRect(window_, &r);
            FillRect(reinterpret_cast<HDC>(wparam), &r, background_);
            return 1;
        }
        case WM_PAINT: {
            PAINTSTRUCT paint;
            BeginPaint(window_, &paint);
            EndPaint(window_, &paint);
            return 0;
        }
        case kStartDrag: drag_now(); return 0;
        case WM_CLOSE:
            record_geometry();
            closing_ = true;  // the state as it was when the window was asked to close
            DestroyWindow(window_);
            return 0;
        case WM_DESTROY: PostQuitMessage(0); return 0;
        case WM_NCDESTROY: {
            HWND gone = window_;
            SetWindowLongPtrW(gone, GWLP_USERDATA, 0);
            window_ = nullptr;
            content_ = nullptr;
            return DefWindowProcW(gone, message, wparam, lparam);
        }
        default: break;
    }
    return DefWindowProcW(window_, message, wparam, lparam);
}

void Win32Window::record_geometry() {
    if (closing_ || !window_) return;
    const bool maximized = IsZoomed(window_) != FALSE;
    if (!maximized && !IsIconic(window_)) {
        RECT r{};
        GetWindowRect(window_, &r);
        recorded_.width = r.right - r.left;
        recorded_.height = r.bottom - r.top;
        recorded_.x = r.left;
        recorded_.y = r.top;
        recorded_.prev_x = r.left;
        recorded_.prev_y = r.top;
    }
    if (!IsIconic(window_)) recorded_.maximized = maximized;
    recorded_.visible = IsWindowVisible(window_) != FALSE;
    recorded_.fullscreen = false;
}

WindowState Win32Window::state() const { return recorded_; }

void Win32Window::restore(const WindowState& s) {
    int min_w = 0, min_h = 0;
    min_size(min_w, min_h);
    const Placement placed = place_on_monitors(s, connected_monitors(), min_w, min_h);
    const auto background = recorded_.background;
    recorded_ = s;
    recorded_.background = s.background ? s.background : background;
    recorded_.width = placed.width;
    recorded_.height = placed.height;
    int x = 0, y = 0;
    if (placed.position) {
        std::tie(x, y) = *placed.position;
    } else {
        // Centred on the primary monitor's work area.
        const RECT work = work_area_of(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY));
        x = work.left + (work.right - work.left - placed.width) / 2;
        y = work.top + (work.bottom - work.top - placed.height) / 2;
    }
    recorded_.x = recorded_.prev_x = x;
    recorded_.y = recorded_.prev_y = y;
    if (IsZoomed(window_)) ShowWindow(window_, SW_RESTORE);
    SetWindowPos(window_, nullptr, x, y, placed.width, placed.height, SWP_NOZORDER | SWP_NOACTIVATE);
    // The normal rectangle is set first, so that unmaximizing returns to it.
    show_maximized_ = s.maximized;
    if (s.maximized && IsWindowVisible(window_)) ShowWindow(window_, SW_MAXIMIZE);
}

void Win32Window::use_background(Rgb colour) {
    background_colour_ = colour;
    HBRUSH brush = CreateSolidBrush(RGB(colour.r, colour.g, colour.b));
    if (!brush) return;
    if (background_) DeleteObject(background_);
    background_ = brush;
    if (window_) InvalidateRect(window_, nullptr, TRUE);
    for (HWND edge : edges_)
        if (edge) InvalidateRect(edge, nullptr, TRUE);
}

void Win32Window::keep_page_background(Rgb colour) {
    use_background(colour);
    recorded_.background = colour;
}

void Win32Window::show() {
    // Shown at its normal rectangle first, then maximized: unmaximizing returns to it.
    ShowWindow(window_, SW_SHOWNORMAL);
    if (show_maximized_) ShowWindow(window_, SW_MAXIMIZE);
    show_maximized_ = false;
    UpdateWindow(window_);
    if (config_.focus) SetForegroundWindow(window_);
    record_geometry();
}

void Win32Window::bring_forward() {
    if (IsIconic(window_)) ShowWindow(window_, SW_RESTORE);
    ShowWindow(window_, SW_SHOW);
    // The later start has let this process take the foreground (AllowSetForegroundWindow).
    SetForegroundWindow(window_);
    SetFocus(window_);
}

void Win32Window::close() { PostMessageW(window_, WM_CLOSE, 0, 0); }
void Win32Window::minimize() { ShowWindow(window_, SW_MINIMIZE); }
void Win32Window::maximize() { ShowWindow(window_, SW_MAXIMIZE); }
void Win32Window::unmaximize() {
    if (IsZoomed(window_)) ShowWindow(window_, SW_RESTORE);
}
std::optional<bool> Win32Window::is_maximized() {
    if (!window_) return std::nullopt;
    return IsZoomed(window_) != FALSE;
}

void Win32Window::start_dragging() {
    // A drag started with no button held would follow the pointer until the next click.
    if (primary_button_down()) PostMessageW(window_, kStartDrag, 0, 0);
}

void Win32Window::drag_now() {
    if (!primary_button_down()) return;
    POINT at{};
    GetCursorPos(&at);
    // Whatever holds the mouse lets go; the system's move loop follows it from here until the
    // button is released.
    ReleaseCapture();
    DefWindowProcW(window_, WM_NCLBUTTONDOWN, HTCAPTION,
                   MAKELPARAM(static_cast<short>(at.x), static_cast<short>(at.y)));
}

nlohmann::json Win32Window::query(std::string_view what) {
    if (what == "is_maximized") return IsZoomed(window_) != FALSE;
    if (what == "is_minimized") return IsIconic(window_) != FALSE;
    if (what == "is_fullscreen") return false;
    if (what == "is_visible") return IsWindowVisible(window_) != FALSE;
    if (what == "is_focused") return GetForegroundWindow() == window_;
    if (what == "title") {
        const int length = GetWindowTextLengthW(window_);
        std::wstring title(static_cast<std::size_t>(length) + 1, L'\0');
        const int got = GetWindowTextW(window_, title.data(), length + 1);
        return platform::win32::from_wide(std::wstring_view(title.data(), static_cast<std::size_t>(got)));
    }
    if (what == "scale_factor") return static_cast<double>(dpi()) / USER_DEFAULT_SCREEN_DPI;
    RECT client{};
    GetClientRect(window_, &client);
    return nlohmann::json{{"width", client.right - client.left}, {"height", client.bottom - client.top}};
}

}  // namespace korvelin::shell
