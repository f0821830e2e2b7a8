// The command runner as a process: after its answer it ends cleanly, even when a transfer's
// end is still on its way from the network thread; as an unprivileged user, its commands take
// that user's own layout of folders.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/fs_temp.h"
#include "support/http_server.h"

extern char** environ;

namespace {

/// The runner's program, arguments and environment as the system's calls take them.
struct RunnerLine {
    std::string program = KORVELIN_CMD;
    std::vector<std::string> args, env_text;
    std::vector<char*> argv, envp;
    RunnerLine(std::vector<std::string> arguments, std::vector<std::string> environment)
        : args(std::move(arguments)), env_text(std::move(environment)) {
        argv.push_back(program.data());
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : env_text) envp.push_back(e.data());
        envp.push_back(nullptr);
    }
    RunnerLine(const RunnerLine&) = delete;
    RunnerLine& operator=(const RunnerLine&) = delete;
};

/// Runs the runner with a home of its own; the wait status.
int run_runner(const std::string& home, const std::vector<std::string>& args) {
    RunnerLine line(args, {"HOME=" + home, "XDG_STATE_HOME=" + home + "/state", "PATH=/usr/bin:/bin"});

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, line.program.c_str(), &actions, nullptr, line.argv.data(), line.envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

struct Ended {
    int status = -1;     // the wait status
    std::string answer;  // what it printed
};

/// Runs the runner as the unprivileged user 65534 allowed `processes` processes and threads in
/// all; killed when it has not ended after 30 s.
Ended run_runner_limited(const std::string& home, const std::vector<std::string>& args, rlim_t processes) {
    int out[2];
    if (::pipe(out) != 0) return {};
    RunnerLine line(args, {"HOME=" + home, "PATH=/usr/bin:/bin"});

    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 2);
        ::close(out[0]);
        const rlimit limit{processes, processes};
        // Only after leaving root does the limit count (root is exempt from it).
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0 ||
            ::setrlimit(RLIMIT_NPROC, &limit) != 0)
            ::_exit(120);
        ::execve(line.program.c_str(), line.argv.data(), line.envp.data());
        ::_exit(121);
    }
    ::close(out[1]);
    Ended ended;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        pollfd p{out[0], POLLIN, 0};
        if (::poll(&p, 1, 100) > 0) {
            char buffer[4096];
            const auto n = ::read(out[0], buffer, sizeof buffer);
            if (n <= 0) break;
            ended.answer.append(buffer, static_cast<std::size_t>(n));
        }
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            break;
        }
    }
    ::close(out[0]);
    ::waitpid(pid, &ended.status, 0);
    return ended;
}

TEST(Runner, AnswersUnderAProcessLimit) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the runner as another user";
    korvelin::test::LoopbackServer server;
    server.http().Get("/catalog.json", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("{}", "application/json");
    });
    server.start();
    korvelin::test::TempDir home;
    // A downloads folder of many folders, so that the size walk would take helpers.
    for (int i = 0; i < 64; ++i)
        korvelin::test::write_file(home / ("KORVELIN/downloads/d" + std::to_string(i) + "/sub/f"),
                                   std::string(32768, 'x'));
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home.path()))
        ::chmod(entry.path().c_str(), entry.is_directory() ? 0755 : 0644);
    ::chmod(home.path().c_str(), 0755);

    struct Case {
        std::vector<std::string> args;
        rlim_t processes;  // 1: no thread at all; 2: one thread besides the main one
    };
    const std::vector<Case> cases = {
        {{"downloads_dir_size"}, 1},
        {{"downloads_dir_size"}, 2},
        {{"fetch_url", R"({"url":")" + server.url("/catalog.json") + R"("})"}, 1},
        {{"fetch_url", R"({"url":")" + server.url("/catalog.json") + R"("})"}, 2},
        {{"install_product", R"({"installerPath":"/nonexistent/setup.exe","wait":true})"}, 1},
        {{"install_product", R"({"installerPath":"/nonexistent/setup.exe","wait":true})"}, 2},
    };
    for (const auto& c : cases) {
        const auto ended = run_runner_limited(home.path(), c.args, c.processes);
        const std::string what = c.args[0] + " with " + std::to_string(c.processes) + " processes";
        if (!WIFEXITED(ended.status)) {
            ADD_FAILURE() << what << ": ended by signal " << (WIFSIGNALED(ended.status) ? WTERMSIG(ended.status) : 0);
            continue;
        }
        EXPECT_LE(WEXITSTATUS(ended.status), 1) << what;
        EXPECT_FALSE(ended.answer.empty()) << what << ": no answer";
        std::printf("%s: %s", what.c_str(), ended.answer.c_str());
    }
}

// A products' root moved to another disk and linked back by the user is followed by every
// command that changes what lies in it.
TEST(Runner, TheUsersOwnLinkedProductsRootIsFollowed) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the runner as another user";
    korvelin::test::LoopbackServer server;
    server.http().Get("/x.exe", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("program", "application/octet-stream");
    });
    server.start();
    korvelin::test::TempDir dir;
    const std::string home = dir / "home";
    const std::string disk = dir / "disk/k";
    korvelin::test::write_file(disk + "/Prod/app.exe", "x");
    korvelin::test::write_file(disk + "/Old/f", "f");
    korvelin::test::write_file(disk + "/Apps/x.exe", "x");
    korvelin::test::make_dirs(home);
    ASSERT_EQ(::symlink(disk.c_str(), (home + "/KORVELIN").c_str()), 0);
    ::chmod(dir.path().c_str(), 0755);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path()))
        ASSERT_EQ(::lchown(entry.path().c_str(), 65534, 65534), 0) << entry.path();

    const std::string root = home + "/KORVELIN";
    const std::vector<std::vector<std::string>> calls = {
        {"uninstall_product", R"({"installDir":")" + root + R"(/Prod","productName":"Prod"})"},
        {"relocate_dir", R"({"from":")" + root + R"(/Old","to":")" + root + R"(/New"})"},
        {"move_exe_to_dir", R"({"exePath":")" + root + R"(/Apps/x.exe","targetDir":")" + root + R"(/X"})"},
        {"download_product", R"({"productId":"launcher","url":")" + server.url("/x.exe") + R"("})"},
    };
    for (const auto& call : calls) {
        const auto ended = run_runner_limited(home, call, 4096);
        EXPECT_TRUE(WIFEXITED(ended.status) && WEXITSTATUS(ended.status) == 0) << call[0] << ": " << ended.answer;
        EXPECT_NE(ended.answer.find(R"("success":true)"), std::string::npos) << call[0] << ": " << ended.answer;
    }
    EXPECT_FALSE(std::filesystem::exists(disk + "/Prod"));
    EXPECT_TRUE(std::filesystem::exists(disk + "/New/f"));
    EXPECT_TRUE(std::filesystem::exists(disk + "/X/x.exe"));
    EXPECT_EQ(korvelin::test::read_file(disk + "/downloads/x.exe"), "program");
}

TEST(Runner, EndsCleanlyAfterAnsweringAFailedDownload) {
    korvelin::test::LoopbackServer server;
    server.http().Get("/pkg.exe", [](const httplib::Request&, httplib::Response& res) {
        res.status = 503;
        res.set_content("busy", "text/plain");
    });
    server.start();
    korvelin::test::TempDir home;
    const std::string args = R"({"productId":"launcher","url":")" + server.url("/pkg.exe") + R"("})";
    // The race with the process's end shows in some runs only: a bounded number of them.
    for (int run = 0; run < 30; ++run) {
        const int status = run_runner(home.path(), {"download_product", args});
        ASSERT_TRUE(WIFEXITED(status)) << "run " << run << " ended by signal "
                                       << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        ASSERT_EQ(WEXITSTATUS(status), 0) << "run " << run;
    }
}

}  // namespace
