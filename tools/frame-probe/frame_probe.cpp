// Watches the X screen from before a window exists: once a window of the given class is
// mapped, captures its area over and over and prints one JSON line per capture with the
// colour that covers most of it, so that a test can tell what the very first frames showed.
//
//   korvelin-frame-probe --class korvelin-launcher [--for 3000] [--timeout 60000]

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// for_ms is how long to keep capturing after the first good capture; timeout_ms is how long to
// wait for that capture at all, counted from the start.
struct Options {
    std::string wm_class;
    long for_ms = 3000;
    long timeout_ms = 60000;
};

// Cleared before each round in main and read after XSync, so an error from any request of that
// round drops its capture.
bool x_failed = false;
// Takes the place of Xlib's default handler, which ends the program, so a vanished window costs
// only one round.
int note_x_error(Display*, XErrorEvent*) {
    x_failed = true;  // the window went away between finding it and reading it
    return 0;
}

std::optional<Options> read_options(int argc, char** argv) {
    Options o;
    // Flags are read in pairs, and any unknown flag rejects the whole line; a last flag with no
    // value after it is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--class")) o.wm_class = argv[i + 1];
        else if (!std::strcmp(argv[i], "--for")) o.for_ms = std::atol(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--timeout")) o.timeout_ms = std::atol(argv[i + 1]);
        else return std::nullopt;
    }
    if (o.wm_class.empty()) return std::nullopt;
    return o;
}

bool has_class(Display* d, Window w, const std::string& wanted) {
    XClassHint hint{};
    // Either the instance name or the class name of WM_CLASS may match; both strings belong to
    // Xlib and are freed whether or not they matched.
    if (!XGetClassHint(d, w, &hint)) return false;
    const bool match = (hint.res_name && wanted == hint.res_name) || (hint.res_class && wanted == hint.res_class);
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    return match;
}

struct Area {
    int x, y, width, height;
};

// The largest viewable window of the class, a few levels down (a window manager reparents).
std::optional<Area> find_window(Display* d, Window parent, const std::string& wanted, int depth) {
    Window root_return, parent_return, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, parent, &root_return, &parent_return, &children, &n)) return std::nullopt;
    std::optional<Area> best;
    for (unsigned i = 0; i < n; ++i) {
        XWindowAttributes a;
        // An unmapped window, or one whose attributes cannot be read, is skipped together with
        // everything beneath it.
        if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable) continue;
        std::optional<Area> found;
        // A match of 1 pixel or less in either direction counts as no match, so its children are
        // searched instead.
        if (has_class(d, children[i], wanted) && a.width > 1 && a.height > 1) {
            int x = 0, y = 0;
            Window child;
            // capture reads from the root window, so the position is taken in root coordinates; a
            // reparented window's own x and y are relative to its frame.
            XTranslateCoordinates(d, children[i], DefaultRootWindow(d), 0, 0, &x, &y, &child);
            found = Area{x, y, a.width, a.height};
        } else if (depth > 0) {
            found = find_window(d, children[i], wanted, depth - 1);
        }
        // Compared by area; on a tie the window found first stays.
        if (found && (!best || found->width * found->height > best->width * best->height)) best = found;
    }
    if (children) XFree(children);
    return best;
}

// dominant is the most frequent 24-bit colour, share its fraction of samples, and white the count
// of pure-white samples.
struct Frame {
    unsigned long dominant = 0;
    double share = 0;
    long white = 0, samples = 0;
};

// Every fourth pixel both ways, counted by colour.
std::optional<Frame> capture(Display* d, Area a) {
    const int sw = DisplayWidth(d, DefaultScreen(d)), sh = DisplayHeight(d, DefaultScreen(d));
    const int x0 = a.x < 0 ? 0 : a.x, y0 = a.y < 0 ? 0 : a.y;
    // Clipped to the screen: a window at x=-50, 200 wide, on a 1920-wide screen gives x0=0 and
    // w=150.
    const int w = (a.x + a.width > sw ? sw : a.x + a.width) - x0, h = (a.y + a.height > sh ? sh : a.y + a.height) - y0;
    if (w <= 0 || h <= 0) return std::nullopt;
    // Reads what the screen shows over the area, including anything that covers the window.
    XImage* image = XGetImage(d, DefaultRootWindow(d), x0, y0, static_cast<unsigned>(w), static_cast<unsigned>(h),
                              AllPlanes, ZPixmap);
    if (!image) return std::nullopt;
    std::map<unsigned long, long> counts;
    Frame f;
    for (int y = 0; y < h; y += 4)
        for (int x = 0; x < w; x += 4) {
            // Only the low 24 bits are kept, so pixels that differ only in higher bits count as
            // one colour.
            const unsigned long p = XGetPixel(image, x, y) & 0xffffff;
            ++counts[p];
            ++f.samples;
            if (p == 0xffffff) ++f.white;
        }
    XDestroyImage(image);
    long most = 0;
    for (const auto& [colour, n] : counts)
        if (n > most) most = n, f.dominant = colour;
    f.share = f.samples ? static_cast<double>(most) / static_cast<double>(f.samples) : 0;
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    const auto options = read_options(argc, argv);
    if (!options) {
        std::fprintf(stderr, "usage: korvelin-frame-probe --class NAME [--for MS] [--timeout MS]\n");
        return 2;
    }
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    XSetErrorHandler(note_x_error);
    const auto start = Clock::now();
    const auto since = [&](Clock::time_point t) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(t - start).count();
    };
    // Printed once the display is open and the handler is set, so a caller can wait for it before
    // starting the program it watches.
    std::printf("{\"ready\":true}\n");
    std::fflush(stdout);
    std::optional<Clock::time_point> mapped;
    long unmapped_captures = 0;
    while (true) {
        const auto now = Clock::now();
        // Before the first capture the loop stops after timeout_ms; after it, the loop stops
        // for_ms after that capture. With a first capture at 1200 ms and --for 3000, it ends once
        // 4200 ms have passed.
        if (mapped ? since(now) - since(*mapped) > options->for_ms : since(now) > options->timeout_ms) break;
        x_failed = false;
        // Depth 3 examines windows up to four levels below the root, which covers windows inside a
        // manager's frames.
        const auto area = find_window(d, DefaultRootWindow(d), options->wm_class, 3);
        if (!area) {
            ++unmapped_captures;
            // Once captures have begun, losing the window ends the run instead of waiting again.
            if (mapped) break;  // gone again
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        const auto frame = capture(d, *area);
        // Waits for the server's replies, so any error from the requests above has reached
        // note_x_error before x_failed is read.
        XSync(d, False);
        if (!frame || x_failed) continue;
        if (!mapped) mapped = now;
        // Wall-clock milliseconds let lines be matched with other programs' time stamps; "t" is
        // steady time since the start.
        const auto wall = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
        std::printf(
            "{\"t\":%lld,\"wall\":%lld,\"before\":%ld,\"width\":%d,\"height\":%d,\"dominant\":\"#%06lx\","
            "\"share\":%.3f,\"white\":%ld,\"samples\":%ld}\n",
            static_cast<long long>(since(now)), static_cast<long long>(wall), unmapped_captures, area->width,
            area->height, frame->dominant, frame->share, frame->white, frame->samples);
        std::fflush(stdout);
    }
    XCloseDisplay(d);
    // Status 3 means no capture was ever made.
    return mapped ? 0 : 3;
}
