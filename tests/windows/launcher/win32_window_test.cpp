// Window "main" of the Windows launcher, driven through its interface and Win32 messages under
// Wine and Xvfb. The web view is absent (there is no runtime here): a plain child window stands
// in for it where its covering the client area matters.
//
// Wine's limits met here: one monitor (Xvfb's), so nothing is placed across monitors; and no
// window manager, so the work area is the whole screen.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "app/config.h"
#include "shell/win32/win32_window.h"

namespace korvelin::shell {
namespace {

using namespace std::chrono_literals;

bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) return done();
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        if (done()) return true;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    return done();
}

void pump_for(std::chrono::milliseconds time) {
    pump_until([] { return false; }, time);
}

RECT frame_of(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return r;
}

RECT primary_work_area() {
    const auto monitors = connected_monitors();
    const Rect& w = monitors.at(0).work_area;
    return RECT{w.x, w.y, w.x + w.width, w.y + w.height};
}

int width_of(const RECT& r) { return r.right - r.left; }
int height_of(const RECT& r) { return r.bottom - r.top; }

std::unique_ptr<Win32Window> open_window() {
    auto made = Win32Window::create(app::WindowConfig{});
    EXPECT_TRUE(made.ok()) << (made.ok() ? "" : made.error());
    if (!made.ok()) return nullptr;
    auto window = std::move(made).value();
    window->show();
    pump_for(100ms);
    return window;
}

void mouse(DWORD flags) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    SendInput(1, &input, sizeof input);
}

// Whether the main thread is inside the system's move or size loop.
bool in_move_size_loop(DWORD thread) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    return GetGUIThreadInfo(thread, &info) && (info.flags & GUI_INMOVESIZE);
}

// From another thread once the main thread's move or size loop has begun: moves the pointer by
// (dx, dy) and lets the button go. The loop runs inside the main thread's message handling.
std::thread follow_loop_then_release(DWORD main_thread, int dx, int dy, std::atomic<bool>& entered) {
    return std::thread([=, &entered] {
        const auto end = std::chrono::steady_clock::now() + 20s;
        while (!in_move_size_loop(main_thread) && std::chrono::steady_clock::now() < end) Sleep(10);
        entered = in_move_size_loop(main_thread);
        POINT at{};
        GetCursorPos(&at);
        for (int step = 1; step <= 4; ++step) {
            SetCursorPos(at.x + dx * step / 4, at.y + dy * step / 4);
            mouse(MOUSEEVENTF_MOVE);
            Sleep(30);
        }
        mouse(MOUSEEVENTF_LEFTUP);
    });
}

TEST(Win32Window, OpensCentredAtItsSizeWithoutAFrame) {
    auto window = open_window();
    ASSERT_TRUE(window);
    HWND hwnd = window->handle();
    const RECT frame = frame_of(hwnd), work = primary_work_area();
    // 1280 x 800 logical pixels at 96 DPI, the whole window being client area.
    EXPECT_EQ(window->dpi(), 96u);
    EXPECT_EQ(width_of(frame), 1280);
    EXPECT_EQ(height_of(frame), 800);
    EXPECT_EQ(window->query("size"), (nlohmann::json{{"width", 1280}, {"height", 800}}));
    EXPECT_EQ(frame.left - work.left, work.right - frame.right);
    EXPECT_EQ(frame.top - work.top, work.bottom - frame.bottom);
    const LONG style = GetWindowLongW(hwnd, GWL_STYLE);
    EXPECT_EQ(style & WS_CAPTION, 0) << "no system title bar";
    EXPECT_NE(style & WS_THICKFRAME, 0) << "resizable at its edges";
    EXPECT_NE(GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_APPWINDOW, 0) << "a taskbar button";
}

TEST(Win32Window, QueryAnswersEveryFact) {
    auto window = open_window();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->query("title"), "KORVELIN // VOLT-DECK");
    EXPECT_EQ(window->query("scale_factor"), 1.0);
    EXPECT_EQ(window->query("is_visible"), true);
    EXPECT_EQ(window->query("is_maximized"), false);
    EXPECT_EQ(window->query("is_minimized"), false);
    EXPECT_EQ(window->query("is_fullscreen"), false);
    // Whether a shown window gets the focus is the system's and the display's to decide: under
    // Wine with no window manager it follows the X server, late on a busy machine and now and
    // then not at all. The query must tell the fact, whichever it is.
    SetForegroundWindow(window->handle());
    pump_until([&] { return GetForegroundWindow() == window->handle(); });
    EXPECT_EQ(window->query("is_focused"), GetForegroundWindow() == window->handle());
    window->maximize();
    ASSERT_TRUE(pump_until([&] { return IsZoomed(window->handle()) != FALSE; }));
    EXPECT_EQ(window->query("is_maximized"), true);
    window->minimize();
    ASSERT_TRUE(pump_until([&] { return IsIconic(window->handle()) != FALSE; }));
    EXPECT_EQ(window->query("is_minimized"), true);
}

TEST(Win32Window, NeverSmallerThanItsMinimum) {
    auto window = open_window();
    ASSERT_TRUE(window);
    SetWindowPos(window->handle(), nullptr, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER);
    pump_for(50ms);
    const RECT frame = frame_of(window->handle());
    EXPECT_EQ(width_of(frame), 1024);
    EXPECT_EQ(height_of(frame), 680);
}

TEST(Win32Window, MaximizesOntoTheWorkAreaMinimizesAndRestores) {
    auto window = open_window();
    ASSERT_TRUE(window);
    HWND hwnd = window->handle();
    const RECT normal = frame_of(hwnd);

    window->maximize();
    ASSERT_TRUE(pump_until([&] { return IsZoomed(hwnd) != FALSE; }));
    const RECT maximized = frame_of(hwnd), work = primary_work_area();
    EXPECT_EQ(maximized.left, work.left);
    EXPECT_EQ(maximized.top, work.top);
    EXPECT_EQ(maximized.right, work.right);
    EXPECT_EQ(maximized.bottom, work.bottom);
    EXPECT_EQ(window->is_maximized(), true);

    window->unmaximize();
    ASSERT_TRUE(pump_until([&] { return !IsZoomed(hwnd); }));
    const RECT back = frame_of(hwnd);
    EXPECT_EQ(back.left, normal.left);
    EXPECT_EQ(back.top, normal.top);
    EXPECT_EQ(width_of(back), width_of(normal));

    window->minimize();
    ASSERT_TRUE(pump_until([&] { return IsIconic(hwnd) != FALSE; }));
    window->bring_forward();
    ASSERT_TRUE(pump_until([&] { return !IsIconic(hwnd) && IsWindowVisible(hwnd); }));
    EXPECT_EQ(frame_of(hwnd).left, normal.left);
}

TEST(Win32Window, TheStateOnCloseKeepsTheNormalRectangleOfAMaximizedWindow) {
    auto window = open_window();
    ASSERT_TRUE(window);
    HWND hwnd = window->handle();
    SetWindowPos(hwnd, nullptr, 40, 50, 1100, 700, SWP_NOZORDER);
    window->maximize();
    ASSERT_TRUE(pump_until([&] { return IsZoomed(hwnd) != FALSE; }));
    window->keep_page_background(Rgb{1, 2, 3});
    window->close();
    ASSERT_TRUE(pump_until([&] { return !IsWindow(hwnd); }));
    const WindowState s = window->state();
    EXPECT_TRUE(s.maximized);
    EXPECT_EQ(s.x, 40);
    EXPECT_EQ(s.y, 50);
    EXPECT_EQ(s.width, 1100);
    EXPECT_EQ(s.height, 700);
    EXPECT_EQ(s.background, (Rgb{1, 2, 3}));
    EXPECT_FALSE(s.decorated);
}

TEST(Win32Window, ASavedStateIsRestoredAndAHostileOneFitted) {
    const RECT work = primary_work_area();
    struct Case {
        const char* name;
        WindowState saved;
        RECT expected;  // left, top, right, bottom
    };
    WindowState kept;
    kept.x = kept.prev_x = 60;
    kept.y = kept.prev_y = 70;
    kept.width = 1100;
    kept.height = 720;
    WindowState hostile;
    hostile.x = hostile.prev_x = 50000;
    hostile.y = hostile.prev_y = -50000;
    hostile.width = hostile.height = 32000;
    WindowState maximized = kept;
    maximized.maximized = true;
    const Case cases[] = {
        {"kept", kept, RECT{60, 70, 1160, 790}},
        {"hostile", hostile, work},
        // Wine without a window manager may put back the normal size that the X server reports
        // for a window maximized as it is first shown: the maximized rectangle is checked on a
        // shown window above; here that it opens maximized and keeps its normal rectangle.
        {"maximized", maximized, RECT{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto made = Win32Window::create(app::WindowConfig{});
        ASSERT_TRUE(made.ok());
        auto window = std::move(made).value();
        window->restore(c.saved);
        window->show();
        EXPECT_EQ(IsZoomed(window->handle()) != FALSE, c.saved.maximized);
        if (!c.saved.maximized) {
            // Wine applies the geometry the X server reports for the mapped window a little later.
            pump_until(
                [&] {
                const RECT f = frame_of(window->handle());
                return f.left == c.expected.left && f.top == c.expected.top && f.right == c.expected.right &&
                       f.bottom == c.expected.bottom;
                },
                5s);
            const RECT frame = frame_of(window->handle());
            EXPECT_EQ(frame.left, c.expected.left);
            EXPECT_EQ(frame.top, c.expected.top);
            EXPECT_EQ(frame.right, c.expected.right);
            EXPECT_EQ(frame.bottom, c.expected.bottom);
        }
        if (c.saved.maximized) {
            // Unmaximized, it goes back to the saved normal rectangle.
            window->unmaximize();
            pump_until([&] { return !IsZoomed(window->handle()); });
            const RECT normal = frame_of(window->handle());
            EXPECT_EQ(normal.left, 60);
            EXPECT_EQ(normal.top, 70);
            EXPECT_EQ(width_of(normal), 1100);
        }
    }
}

// The content covers the whole client area, as the web view will: the edges still answer.
TEST(Win32Window, TheEdgesAnswerHitTestsOverAContentThatCoversTheWindow) {
    struct Cover final : WindowContent {
        HWND child = nullptr;
        void place(const RECT& r) override {
            SetWindowPos(child, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER);
        }
        void show_content(bool) override {}
        void take_focus() override {}
    } cover;
    auto window = open_window();
    ASSERT_TRUE(window);
    HWND hwnd = window->handle();
    cover.child = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_NOTIFY, 0, 0, 10, 10, hwnd, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    ASSERT_TRUE(cover.child);
    window->set_content(&cover);
    pump_for(50ms);

    const RECT f = frame_of(hwnd);
    const int mid_x = (f.left + f.right) / 2, mid_y = (f.top + f.bottom) / 2;
    EXPECT_EQ(WindowFromPoint(POINT{mid_x, mid_y}), cover.child);
    const struct {
        POINT at;
        LRESULT hit;
    } edges[] = {
        {{f.left + 2, mid_y}, HTLEFT},
        {{f.right - 3, mid_y}, HTRIGHT},
        {{mid_x, f.top + 1}, HTTOP},
        {{mid_x, f.bottom - 2}, HTBOTTOM},
        {{f.left + 1, f.top + 1}, HTTOPLEFT},
        {{f.right - 2, f.top + 3}, HTTOPRIGHT},
        {{f.left + 3, f.bottom - 1}, HTBOTTOMLEFT},
        {{f.right - 1, f.bottom - 1}, HTBOTTOMRIGHT},
    };
    for (const auto& e : edges) {
        HWND under = WindowFromPoint(e.at);
        ASSERT_NE(under, cover.child) << e.at.x << "," << e.at.y;
        EXPECT_EQ(GetAncestor(under, GA_ROOT), hwnd);
        EXPECT_EQ(SendMessageW(under, WM_NCHITTEST, 0, MAKELPARAM(e.at.x, e.at.y)), e.hit) << e.at.x << "," << e.at.y;
    }

    // A press on the left edge resizes the window through the system's loop.
    std::atomic<bool> entered{false};
    SetCursorPos(f.left + 2, mid_y);
    mouse(MOUSEEVENTF_MOVE);
    pump_for(50ms);
    mouse(MOUSEEVENTF_LEFTDOWN);
    auto helper = follow_loop_then_release(GetCurrentThreadId(), -80, 0, entered);
    pump_until([&] { return entered.load() && !in_move_size_loop(GetCurrentThreadId()); }, 25s);
    helper.join();
    pump_for(50ms);
    ASSERT_TRUE(entered);
    const RECT resized = frame_of(hwnd);
    EXPECT_EQ(resized.right, f.right);
    EXPECT_EQ(resized.left, f.left - 80);

    // Maximized, the edges step aside: nothing resizes a maximized window.
    window->maximize();
    pump_until([&] { return IsZoomed(hwnd) != FALSE; });
    const RECT m = frame_of(hwnd);
    EXPECT_EQ(WindowFromPoint(POINT{m.left + 1, (m.top + m.bottom) / 2}), cover.child);
}

TEST(Win32Window, ADragMovesTheWindowOnlyWhileThePrimaryButtonIsDown) {
    auto window = open_window();
    ASSERT_TRUE(window);
    HWND hwnd = window->handle();
    const RECT before = frame_of(hwnd);
    SetCursorPos(before.left + 200, before.top + 20);
    mouse(MOUSEEVENTF_MOVE);
    pump_for(50ms);

    // No button held (as when the page's press has already ended): nothing moves, and no loop
    // is left following the pointer. With the buttons swapped, the physical left one is the
    // secondary one: holding it starts no drag either.
    for (const bool swapped : {false, true}) {
        SCOPED_TRACE(swapped ? "swapped buttons, secondary held" : "no button held");
        SwapMouseButton(swapped);
        if (swapped) mouse(MOUSEEVENTF_LEFTDOWN);
        // A loop wrongly begun would hold this thread until the next click: a watcher gives it one.
        std::atomic<bool> looped{false};
        const DWORD main_thread = GetCurrentThreadId();
        std::thread watcher([&] {
            for (int i = 0; i < 30 && !looped; ++i) {
                if (in_move_size_loop(main_thread)) looped = true;
                Sleep(20);
            }
            if (looped) {
                mouse(swapped ? MOUSEEVENTF_LEFTUP : MOUSEEVENTF_LEFTDOWN);
                mouse(MOUSEEVENTF_LEFTUP);
            }
        });
        window->start_dragging();
        pump_for(300ms);
        watcher.join();
        EXPECT_FALSE(looped) << "a move loop began";
        if (swapped) mouse(MOUSEEVENTF_LEFTUP);
        SwapMouseButton(FALSE);
        pump_for(50ms);
        EXPECT_EQ(frame_of(hwnd).left, before.left);
        EXPECT_EQ(frame_of(hwnd).top, before.top);
    }

    // Held: the window follows the pointer until the button is let go.
    mouse(MOUSEEVENTF_LEFTDOWN);
    pump_for(50ms);
    std::atomic<bool> entered{false};
    window->start_dragging();
    auto helper = follow_loop_then_release(GetCurrentThreadId(), 120, 60, entered);
    pump_until([&] { return entered.load() && !in_move_size_loop(GetCurrentThreadId()); }, 25s);
    helper.join();
    pump_for(50ms);
    ASSERT_TRUE(entered);
    const RECT after = frame_of(hwnd);
    EXPECT_EQ(after.left, before.left + 120);
    EXPECT_EQ(after.top, before.top + 60);
    EXPECT_EQ(width_of(after), width_of(before));
}

}  // namespace
}  // namespace korvelin::shell
