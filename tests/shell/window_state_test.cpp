// The window-state file and the rules that fit a saved size and position to the monitors.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include "shell/window_state.h"
#include "support/fifo.h"
#include "support/fs_temp.h"

namespace fs = std::filesystem;
using namespace korvelin::shell;

// Round trip of one state through the file. Nothing in this test makes the "ru.korvelin.launcher"
// subfolder, so the write succeeding shows that it makes a missing parent folder. Each number
// differs from its neighbours, so a field that was swapped or dropped on the way would fail its
// own check.
TEST(WindowState, WrittenAndReadBack) {
    const korvelin::test::TempDir temp;
    const auto file = fs::path(temp.path()) / "ru.korvelin.launcher" / ".window-state.json";
    WindowStates states;
    // Field order, as the checks below bear out: width, height, x, y, prev_x, prev_y, maximized,
    // visible, decorated, fullscreen, then the optional background.
    states["main"] = WindowState{1400, 900, 30, 40, 10, 20, true, true, false, false, std::nullopt};
    ASSERT_TRUE(write_window_states(file, states));
    const auto back = read_window_states(file);
    ASSERT_EQ(back.count("main"), 1u);
    const auto& s = back.at("main");
    EXPECT_EQ(s.width, 1400);
    EXPECT_EQ(s.height, 900);
    EXPECT_EQ(s.x, 30);
    EXPECT_EQ(s.y, 40);
    EXPECT_EQ(s.prev_x, 10);
    EXPECT_EQ(s.prev_y, 20);
    EXPECT_TRUE(s.maximized);
    EXPECT_TRUE(s.visible);
    EXPECT_FALSE(s.decorated);
    EXPECT_FALSE(s.fullscreen);
}

namespace {

// Sorted so that a comparison does not depend on the order the directory lists its entries in. The
// tests compare the whole listing to show that no temporary or half-written file was left beside
// the state file.
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(WindowState, AFailedWriteKeepsThePreviousState) {
    const korvelin::test::TempDir temp;
    const auto file = fs::path(temp.path()) / ".window-state.json";
    WindowStates before;
    before["main"] = WindowState{1400, 900, 30, 40, 30, 40, false, true, false, false, std::nullopt};
    ASSERT_TRUE(write_window_states(file, before));

    // Files may grow to a few bytes only: the new state's write fails as on a full disk.
    WindowStates after = before;
    // Only the width changes, so reading back 1400 below proves the old file is still there, not a
    // mix of the two states.
    after["main"].width = 800;
    const bool written = [&] {
        // The cap lives only inside this lambda. It is lifted before the read and the listing
        // below, so those run without it.
        korvelin::test::FileSizeCap cap(16);
        return write_window_states(file, after);
    }();

    EXPECT_FALSE(written);
    const auto back = read_window_states(file);
    ASSERT_EQ(back.count("main"), 1u);
    EXPECT_EQ(back.at("main").width, 1400);
    EXPECT_EQ(names_in(temp.path()), std::vector<std::string>{".window-state.json"})
        << "something half-written was left beside it";
}

// One name beside the file is a link to another file, the other a plain file. After the write, the
// link still is a link, both targets keep their text, and the listing holds no name beyond these
// four, so the writer neither followed nor replaced them.
TEST(WindowState, WhatStandsBesideTheFileIsNeverWrittenThrough) {
    // Names a writer might pick beside the file, already taken: a link to a file of someone
    // else's and a plain file.
    const korvelin::test::TempDir temp;
    const fs::path dir = temp.path();
    const auto file = dir / ".window-state.json";
    korvelin::test::write_file((dir / "victim").string(), "keep me");
    fs::create_symlink(dir / "victim", dir / ".window-state.json.tmp");
    korvelin::test::write_file((dir / ".window-state.json.new").string(), "keep me too");

    WindowStates states;
    states["main"] = WindowState{1280, 800, 1, 2, 1, 2, false, true, false, false, std::nullopt};
    ASSERT_TRUE(write_window_states(file, states));
    EXPECT_EQ(read_window_states(file).at("main").x, 1);
    EXPECT_EQ(korvelin::test::read_file((dir / "victim").string()), "keep me");
    EXPECT_TRUE(fs::is_symlink(dir / ".window-state.json.tmp"));
    EXPECT_EQ(korvelin::test::read_file((dir / ".window-state.json.new").string()), "keep me too");
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{".window-state.json", ".window-state.json.new",
                                                       ".window-state.json.tmp", "victim"}));
}

// Four threads each write 100 states into one file with no lock of the test's own. The atomic
// counter gathers failures from all threads. The final listing shows that no writer's temporary
// file outlived the race.
TEST(WindowState, WritersAtTheSameTimeEachWriteAWholeFile) {
    // Two launchers of one profile closing together: each write is whole, none fails for the
    // other's, and nothing is left beside the file.
    const korvelin::test::TempDir temp;
    const auto file = fs::path(temp.path()) / ".window-state.json";
    std::atomic<int> failed{0};
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w) {
        writers.emplace_back([&, w] {
            WindowStates states;
            for (int i = 0; i < 100; ++i) {
                // Width 1000+w and height 700+i tie each state to its writer and round. Only the
                // presence of "main" is checked afterwards.
                states["main"] = WindowState{1000 + w, 700 + i, w, i, w, i, false, true, false, false, std::nullopt};
                if (!write_window_states(file, states)) ++failed;
            }
        });
    }
    for (auto& writer : writers) writer.join();
    EXPECT_EQ(failed, 0);
    ASSERT_EQ(read_window_states(file).count("main"), 1u);
    EXPECT_EQ(names_in(temp.path()), std::vector<std::string>{".window-state.json"});
}

// Every body here gives an empty map, not a partial one. That covers a top level that is not an
// object, a window that is not an object, a width of the wrong type, and a width of 0 or 1e9 that
// is out of range. A single bad window drops the whole file.
TEST(WindowState, BadFilesGiveNoState) {
    const korvelin::test::TempDir temp;
    const fs::path dir = temp.path();
    const char* bodies[] = {"",
                            "not json",
                            "[]",
                            "{\"main\":1}",
                            "{\"main\":{\"width\":\"1\",\"height\":2,\"x\":0,\"y\":0}}",
                            "{\"main\":{\"width\":0,\"height\":800,\"x\":0,\"y\":0}}",
                            "{\"main\":{\"width\":1e9,\"height\":800,\"x\":0,\"y\":0}}"};
    for (const char* body : bodies) {
        std::ofstream(dir / "s.json", std::ios::trunc) << body;
        EXPECT_TRUE(read_window_states(dir / "s.json").empty()) << body;
    }
    EXPECT_TRUE(read_window_states(dir / "missing.json").empty());
}

// The same valid document is refused when followed by 64 KiB of blanks and read when followed by 1
// KiB. The size limit lies between the two, and it is applied to the file as a whole before
// parsing.
TEST(WindowState, OnlyASmallRegularFileIsRead) {
    const korvelin::test::TempDir temp;
    const fs::path dir = temp.path();
    const std::string state = "{\"main\":{\"width\":1280,\"height\":800,\"x\":10,\"y\":20}}";
    // Padded with blanks, still a well-formed document, but larger than any state of ours.
    std::ofstream(dir / "big.json") << state << std::string(64 * 1024, ' ');
    EXPECT_TRUE(read_window_states(dir / "big.json").empty());
    std::ofstream(dir / "fits.json") << state << std::string(1024, ' ');
    EXPECT_EQ(read_window_states(dir / "fits.json").count("main"), 1u);

    // A FIFO in its place is no saved state, and does not hold the start waiting for a writer.
    const fs::path fifo = dir / ".window-state.json";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Starts non-empty, so the emptiness check below can only pass if the read ran and returned.
    WindowStates read{{"<not read>", {}}};
    EXPECT_TRUE(korvelin::test::ends_beside_fifo(fifo, [&] { read = read_window_states(fifo); }));
    EXPECT_TRUE(read.empty());
}

// Arguments are x, y, the window width and the monitor rectangles {x, y, width, height}. At x
// -1200 a 1280-wide window still shows 80 px, from 0 to 80, so it counts. At y 1075 only 5 of the
// monitor's 1080 rows are left, which is too few. With no monitors, nothing lies on one.
TEST(WindowState, PositionMustLieOnAMonitor) {
    const std::vector<Rect> one{{0, 0, 1920, 1080}};
    const std::vector<Rect> two{{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
    EXPECT_TRUE(lies_on_a_monitor(100, 100, 1280, one));
    EXPECT_TRUE(lies_on_a_monitor(-1200, 10, 1280, one));   // partly off the left edge, top bar still reachable
    EXPECT_FALSE(lies_on_a_monitor(2500, 100, 1280, one));  // on a monitor that is gone
    EXPECT_TRUE(lies_on_a_monitor(2500, 100, 1280, two));
    EXPECT_FALSE(lies_on_a_monitor(100, 1075, 1280, one));  // only a few pixels of the top edge visible
    EXPECT_FALSE(lies_on_a_monitor(100, -500, 1280, one));  // title bar above the screen
    EXPECT_FALSE(lies_on_a_monitor(0, 0, 1280, {}));
}

// Monitor is {geometry, work area}. The saved size is clamped to the work area of the monitor the
// window lies on, and raised to the 1024x680 minimum even past a small work area. The window is
// then moved fully inside that area. For "hanging over", 1800+1280 exceeds 1920, so x becomes
// 1920-1280 = 640; 900+800 exceeds 1080, so y becomes 1080-800 = 280. A maximized state is placed
// by prev_x and prev_y, here (2100, 100) on the side monitor. With no usable monitor the size is
// still fitted, but no position is given, which leaves the window to be centred.
TEST(WindowState, TheSavedSizeAndPositionAreFittedToTheMonitors) {
    // A 1920x1080 primary with a 40 px panel at the top, and a 1280x1024 monitor to its right.
    const Monitor primary{{0, 0, 1920, 1080}, {0, 40, 1920, 1040}};
    const Monitor side{{1920, 0, 1280, 1024}, {1920, 0, 1280, 1024}};
    const std::vector<Monitor> both{primary, side};
    const auto saved = [](int x, int y, int width, int height, bool maximized = false) {
        WindowState s;
        s.width = width;
        s.height = height;
        s.x = s.prev_x = x;
        s.y = s.prev_y = y;
        if (maximized) s.x = s.y = 0;  // where the maximized window was; prev_* is its normal place
        s.maximized = maximized;
        return s;
    };
    using Position = std::optional<std::pair<int, int>>;
    const struct {
        const char* what;
        WindowState state;
        std::vector<Monitor> monitors;
        int width, height;
        Position position;
    } cases[] = {
        {"fits: kept as saved", saved(100, 100, 1280, 800), both, 1280, 800, Position{{100, 100}}},
        {"larger than the screen", saved(0, 0, 32000, 32000), both, 1920, 1040, Position{{0, 40}}},
        {"larger than the side monitor it lies on", saved(2000, 10, 32000, 32000), both, 1280, 1024,
         Position{{1920, 0}}},
        {"below the minimum", saved(100, 100, 200, 100), both, 1024, 680, Position{{100, 100}}},
        {"a work area smaller than the minimum",
         saved(0, 0, 1280, 800),
         {{{0, 0, 800, 600}, {0, 0, 800, 600}}},
         1024,
         680,
         Position{{0, 0}}},
        {"under the panel", saved(100, 10, 1280, 800), both, 1280, 800, Position{{100, 40}}},
        {"hanging over the right and bottom edges",
         saved(1800, 900, 1280, 800),
         {primary},
         1280,
         800,
         Position{{640, 280}}},
        {"partly off the left edge", saved(-1200, 100, 1280, 800), {primary}, 1280, 800, Position{{0, 100}}},
        {"on a monitor that is gone: centred", saved(2500, 100, 32000, 32000), {primary}, 1920, 1040, Position{}},
        {"far outside every monitor", saved(-1000000, 1000000, 1280, 800), both, 1280, 800, Position{}},
        {"maximized: its normal place and size", saved(2100, 100, 32000, 32000, true), both, 1280, 1024,
         Position{{1920, 0}}},
        {"no monitor known", saved(5, 5, 1500, 100), {}, 1500, 680, Position{}},
    };
    // The last two arguments are the minimum width and height that every case is checked against.
    for (const auto& c : cases) {
        const Placement placed = place_on_monitors(c.state, c.monitors, 1024, 680);
        EXPECT_EQ(placed.width, c.width) << c.what;
        EXPECT_EQ(placed.height, c.height) << c.what;
        EXPECT_EQ(placed.position, c.position) << c.what;
    }
}

// Only #rgb, #rrggbb, rgb() and rgba() with an alpha of exactly 1 pass. Values above 255, negative
// values, missing parts, named colours and functions are refused. Each refusal must carry a
// non-empty error text.
TEST(WindowState, PageColoursAreReadOnlyWhenTheyAreOpaqueColours) {
    const struct {
        const char* text;
        std::optional<Rgb> colour;
    } cases[] = {
        {"#f8f6f1", Rgb{248, 246, 241}},
        {" #F8F6F1\n", Rgb{248, 246, 241}},  // a custom property keeps the blanks around its value
        {"#fff", Rgb{255, 255, 255}},
        {"rgb(2, 3, 8)", Rgb{2, 3, 8}},
        {"rgba(248,246,241,1)", Rgb{248, 246, 241}},
        {"rgba(248, 246, 241, 1.00)", Rgb{248, 246, 241}},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"#f8f6f", std::nullopt},
        {"#f8f6f1aa", std::nullopt},
        {"#g8f6f1", std::nullopt},
        {"rgb(256, 0, 0)", std::nullopt},
        {"rgb(-1, 0, 0)", std::nullopt},
        {"rgb(1, 2)", std::nullopt},
        {"rgb(1, 2, 3", std::nullopt},
        {"rgba(248, 246, 241, 0.5)", std::nullopt},  // the window cannot show through to the desktop
        {"rgba(248, 246, 241, 10)", std::nullopt},
        {"red", std::nullopt},
        {"var(--bg-void)", std::nullopt},
        {"url(javascript:alert(1))", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto parsed = parse_page_colour(c.text);
        EXPECT_EQ(parsed.ok(), c.colour.has_value()) << c.text;
        if (parsed && c.colour) {
            EXPECT_EQ(parsed.value(), *c.colour) << c.text;
        }
        if (!parsed) {
            EXPECT_FALSE(parsed.error().empty()) << c.text;
        }
    }
    // One blank or newline around a colour is trimmed, yet 100 leading blanks before a valid
    // colour are refused. The text's length is limited as well.
    EXPECT_FALSE(parse_page_colour(std::string(100, ' ') + "#fff"));
    // Two lowercase hex digits per channel, zero-padded: green 6 becomes "06".
    EXPECT_EQ(colour_text(Rgb{248, 6, 241}), "#f806f1");
}

// Unlike a bad size, a missing or bad background does not drop the window. The background alone
// falls away while the geometry is kept.
TEST(WindowState, TheBackgroundIsKeptAndAnOldOrBadOneFallsAway) {
    const korvelin::test::TempDir temp;
    const auto file = fs::path(temp.path()) / ".window-state.json";
    WindowStates states;
    states["main"] = WindowState{1280, 800, 0, 0, 0, 0, false, true, false, false, Rgb{248, 246, 241}};
    ASSERT_TRUE(write_window_states(file, states));
    auto back = read_window_states(file);
    ASSERT_EQ(back.count("main"), 1u);
    EXPECT_EQ(back.at("main").background, (Rgb{248, 246, 241}));

    // A file from before the colour was kept, and files whose colour is not one: the geometry still counts.
    const char* geometry = R"("width":1280,"height":800,"x":5,"y":6)";
    // No background at all, a named colour, a bare number and a fully transparent rgba: each keeps
    // x 5 and leaves background unset.
    for (const std::string extra :
         {"", R"(,"background":"white")", R"(,"background":16316145)", R"j(,"background":"rgba(0,0,0,0)")j"}) {
        std::ofstream(file, std::ios::trunc) << "{\"main\":{" << geometry << extra << "}}";
        back = read_window_states(file);
        ASSERT_EQ(back.count("main"), 1u) << extra;
        EXPECT_EQ(back.at("main").x, 5) << extra;
        EXPECT_FALSE(back.at("main").background.has_value()) << extra;
    }
}
