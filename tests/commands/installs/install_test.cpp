// install_product with real child processes: what it logs and answers.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "commands/installs/install.h"
#include "log.h"
#include "support/fs_temp.h"
#include "support/programs.h"

using namespace korvelin;
using korvelin::test::script;
using korvelin::test::TempDir;

namespace {

// A folder goes to the default handler like a file: never to one of the machine's.
const bool handler_ready = (test::handler(), true);

}  // namespace

TEST(InstallProduct, LogsAndAnswers) {
    TempDir dir;
    auto ctx = test::context_with({{"HOME", dir.path()}, {"XDG_STATE_HOME", dir / "state"}});
    auto r = commands::install_product(ctx, std::string("p1"), dir / "missing.exe", std::nullopt, true);
    EXPECT_EQ(r.message, "Установщик не найден: " + dir / "missing.exe");
    const std::string first = log::read_log_tail(ctx.env, 10).value_or("");
    EXPECT_EQ(first.substr(first.find(']')), "] ERROR Установка: установщик не найден: " + dir / "missing.exe");

    const std::string ok = script(dir, "ok.exe", "exit 0");
    r = commands::install_product(ctx, std::nullopt, ok, std::vector<std::string>{"/S", "a\\\"b\t"}, std::nullopt);
    EXPECT_EQ(r.message, "Запущено: " + ok);
    const std::string failing = script(dir, "fail.exe", "exit 7");
    r = commands::install_product(ctx, std::string("launcher"), failing, std::nullopt, true);
    EXPECT_FALSE(r.success);

    const std::string tail = log::read_log_tail(ctx.env, 10).value_or("");
    EXPECT_NE(tail.find("INFO Установка: " + ok + " (product=?, тихая=false, args=[\"/S\", \"a\\\\\\\"b\\t\"])"),
              std::string::npos)
        << tail;
    EXPECT_NE(tail.find("INFO Установка завершена: " + ok), std::string::npos);
    EXPECT_NE(tail.find("INFO Установка: " + failing + " (product=launcher, тихая=true, args=[])"), std::string::npos);
    EXPECT_NE(tail.find("ERROR Установка не удалась: Установщик завершился с кодом 7: " + failing), std::string::npos);

    // A folder passes the existence test and goes to the shell like a file.
    r = commands::install_product(ctx, std::nullopt, dir / "state", std::nullopt, true);
    EXPECT_NE(r.message.find(dir / "state"), std::string::npos);
}
