// The command runner as a process: after its answer it ends cleanly, even when a transfer's
// end is still on its way from the network thread.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/fs_temp.h"
#include "support/http_server.h"

extern char** environ;

namespace {

/// Runs the runner with a home of its own; the wait status.
int run_runner(const std::string& home, const std::vector<std::string>& args) {
    std::vector<std::string> env_text = {"HOME=" + home, "XDG_STATE_HOME=" + home + "/state", "PATH=/usr/bin:/bin"};
    std::vector<char*> envp, argv;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = KORVELIN_CMD;
    argv.push_back(program.data());
    std::vector<std::string> copies = args;
    for (auto& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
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
        ASSERT_TRUE(WIFEXITED(status)) << "run " << run << " ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        ASSERT_EQ(WEXITSTATUS(status), 0) << "run " << run;
    }
}

}  // namespace
