// The window-state file and the rule that a saved position must lie on a monitor.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "shell/window_state.h"
#include "support/fs_temp.h"

namespace fs = std::filesystem;
using namespace korvelin::shell;

TEST(WindowState, WrittenAndReadBack) {
    const korvelin::test::TempDir temp;
    const auto file = fs::path(temp.path()) / "ru.korvelin.launcher" / ".window-state.json";
    WindowStates states;
    states["main"] = WindowState{1400, 900, 30, 40, 10, 20, true, true, false, false};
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

TEST(WindowState, AFailedWriteKeepsThePreviousState) {
    // The file beside it, through which the new state is written, leads to a full disk.
    const auto dir = fs::path(::testing::TempDir()) / "korvelin-ws-full";
    fs::remove_all(dir);
    const auto file = dir / ".window-state.json";
    WindowStates before;
    before["main"] = WindowState{1400, 900, 30, 40, 30, 40, false, true, false, false};
    ASSERT_TRUE(write_window_states(file, before));
    fs::create_symlink("/dev/full", file.string() + ".tmp");

    WindowStates after = before;
    after["main"].width = 800;
    EXPECT_FALSE(write_window_states(file, after));
    ASSERT_FALSE(fs::is_symlink(file));  // reading it would never end
    const auto back = read_window_states(file);
    ASSERT_EQ(back.count("main"), 1u);
    EXPECT_EQ(back.at("main").width, 1400);
    EXPECT_FALSE(fs::is_symlink(file.string() + ".tmp"));  // nothing half-written is left beside it
    fs::remove_all(dir);
}

TEST(WindowState, BadFilesGiveNoState) {
    const korvelin::test::TempDir temp;
    const fs::path dir = temp.path();
    const char* bodies[] = {"", "not json", "[]", "{\"main\":1}", "{\"main\":{\"width\":\"1\",\"height\":2,\"x\":0,\"y\":0}}",
                            "{\"main\":{\"width\":0,\"height\":800,\"x\":0,\"y\":0}}",
                            "{\"main\":{\"width\":1e9,\"height\":800,\"x\":0,\"y\":0}}"};
    for (const char* body : bodies) {
        std::ofstream(dir / "s.json", std::ios::trunc) << body;
        EXPECT_TRUE(read_window_states(dir / "s.json").empty()) << body;
    }
    EXPECT_TRUE(read_window_states(dir / "missing.json").empty());
}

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
