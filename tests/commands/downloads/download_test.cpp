// download_product against servers on 127.0.0.1: names, statuses, bodies, failures, tracking.

#include <gtest/gtest.h>
#ifndef _WIN32
#include <netinet/in.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

#include <csignal>

#include <filesystem>
#include <set>
#include <thread>

#include "commands/downloads/download.h"
#include "commands/downloads/download_target.h"
#include "platform/folders.h"
#include "platform/paths.h"
#include "platform/staged_file.h"
#include "support/http_harness.h"

using korvelin::commands::CommandResult;
using korvelin::test::HubServer;
using korvelin::test::LoopbackServer;
using korvelin::test::NetHarness;
using korvelin::test::RawConnection;
using korvelin::test::RawServer;
namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
// The code a staged file's commit is made to fail with. The expected message is built from the
// same number through os_error_text, so the test only needs a failure the system can name.
constexpr int kCloseError = 112;  // ERROR_DISK_FULL
#else
constexpr int kCloseError = 5;  // EIO, as a network file system reports a lost write
#endif

// Bytes cycling through the 23 letters 'a' to 'w'. Since 23 does not divide 1 MiB, a piece written
// at the wrong offset, or written twice, makes the file differ from the expected body. Size 25
// gives "a…wab".
std::string repeated(std::size_t size) {
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>('a' + i % 23);
    return s;
}

// The names in a folder, as the system lists them.
std::set<std::string> names_in(const std::string& folder) {
    std::set<std::string> names;
    std::error_code error;
    // A missing or unreadable folder ends the iteration at once through the error code, so it
    // lists as an empty set instead of throwing.
    for (const auto& entry : fs::directory_iterator(korvelin::test::native_path(folder), error))
        names.insert(korvelin::test::utf8_path(entry.path().filename()));
    return names;
}

#ifndef _WIN32
// A file system of 64 KiB of the test's own, mounted in one of its folders: a real full disk.
// Mounting needs the privilege to; without it there is none.
class SmallDisk {
public:
    // mounted_ is true only if mount succeeded. Tests check mounted() and skip the full-disk case
    // when the process may not mount.
    explicit SmallDisk(const std::string& folder) : folder_(folder) {
        korvelin::test::make_dirs(folder);
        mounted_ = ::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") == 0;
    }
    ~SmallDisk() {
        // MNT_DETACH unmounts lazily, so a file still open under the folder does not keep the
        // mount busy and fail the teardown.
        if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool mounted() const { return mounted_; }

private:
    std::string folder_;
    bool mounted_ = false;
};
#endif

// A loopback HTTP server with one route per kind of answer, a hub that receives the tracking
// posts, and a harness whose context, log, events and thread pool the downloads use.
class Download : public ::testing::Test {
protected:
    void SetUp() override {
        auto& http = server.http();
        // A URL ending in a folder-like "pkg/" still names the file "pkg" (see
        // NamesAndFoldersFromTheArguments).
        http.Get("/files/pkg/",
                 [](const httplib::Request&, httplib::Response& res) { res.set_content("pkg", "text/plain"); });
        // The body echoes the request path, so each file's content tells which URL was fetched.
        http.Get(R"(/plain/(.*))", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content("body of " + req.path, "application/octet-stream");
        });
        http.Get("/empty", [](const httplib::Request&, httplib::Response& res) { res.set_content("", "text/plain"); });
        // Two names for the same large body. ".exe" is the name the execute-bit and full-disk
        // cases need.
        for (const char* path : {"/big.bin", "/big.exe"}) {
            http.Get(path, [this](const httplib::Request&, httplib::Response& res) {
                res.set_content(big, "application/octet-stream");
            });
        }
        http.Get("/three-pieces.bin", [this](const httplib::Request&, httplib::Response& res) {
            // (2 << 20) + 1000 = 2,098,152 bytes: two full 1 MiB pieces and 1000 bytes more, so
            // three pieces.
            res.set_content(big.substr(0, (2 << 20) + 1000), "application/octet-stream");
        });
        // Sent without a Content-Length. The provider writes 100,000 bytes at offsets 0, 100,000
        // and 200,000, then ends at 300,000, so the client learns the size only at the end.
        http.Get("/chunked.bin", [](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/octet-stream",
                                             [](std::size_t offset, httplib::DataSink& sink) {
                if (offset >= 300000) {
                    sink.done();
                    return true;
                }
                const auto piece = repeated(100000);
                sink.write(piece.data(), piece.size());
                return true;
            });
        });
        // Answers with the status taken from the path and no body, e.g. "/none/204/x" gives 204.
        http.Get(R"(/none/(\d+)/.*)",
                 [](const httplib::Request& req, httplib::Response& res) { res.status = std::stoi(req.matches[1]); });
        // A failure status that still carries a body, which must not end up as the file.
        http.Get("/missing.exe", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("<html>gone</html>", "text/html");
        });
        // A chain of redirects. "/hop/N" sends to "/hop/N-1" until 0 answers "landed", so
        // "/hop/10" takes ten redirects.
        http.Get(R"(/hop/(\d+)/file.bin)", [this](const httplib::Request& req, httplib::Response& res) {
            const int left = std::stoi(req.matches[1]);
            if (left == 0) return res.set_content("landed", "text/plain");
            res.set_redirect(server.url("/hop/" + std::to_string(left - 1) + "/file.bin"), 302);
        });
        server.start();
        // Tracking posts go to the hub's origin, where hub.posts() and hub.wait_for() collect
        // them.
        h.ctx.vendor_origin = hub.origin();
    }

    // Runs one download and waits for its single answer. No answer at all is reported as a failed
    // result with "<no answer>" instead of hanging the test.
    CommandResult download(const std::string& id, const std::string& url, std::optional<std::string> target = {},
                           std::optional<std::string> event = {}) {
        auto r = korvelin::test::await_answer<CommandResult>([&](std::function<void(CommandResult)> done) {
            korvelin::commands::download_product(h.ctx, id, url, target, event, done);
        });
        if (r) h.pool.wait_idle();  // the tracking post too; a download that never answered holds it for ever
        return r.value_or(CommandResult{false, "<no answer>"});
    }

    std::string downloads() const { return korvelin::platform::downloads_dir(h.ctx.env); }
    // The path the downloads folder gives a file of that name, joined with the platform's
    // separator.
    std::string in_downloads(const std::string& name) const {
        return downloads() + korvelin::platform::kSeparator + name;
    }

    // 5 MiB + 12345 = 5,255,225 bytes: five full 1 MiB pieces and one of 12,345 bytes. The
    // server's handlers read it through `this`, and being declared first it is destroyed after the
    // server.
    std::string big = repeated(5 * 1024 * 1024 + 12345);
    LoopbackServer server;
    HubServer hub;
    NetHarness h;
};

// The cases expect the last path segment, with the query and the fragment cut off and trailing
// slashes skipped. The host is used when there is no path. "setup.exe" is used when the segment
// holds ':' or '\\', the host carries a port, or nothing is left. "%20" stays undecoded.
TEST(DownloadFileName, ComesFromTheAddressText) {
    struct Case {
        const char* url;
        const char* name;
    };
    const Case cases[] = {
        {"https://host/files/Setup.exe", "Setup.exe"},
        {"https://host/files/pkg/", "pkg"},
        {"https://host/files/pkg///", "pkg"},
        {"https://host/get/app.exe?v=2", "app.exe"},
        {"https://h/a/QuerySetup.exe?token=abc", "QuerySetup.exe"},
        {"https://host/a%20b.zip#part", "a%20b.zip"},
        {"https://h/dl?file=x/y.exe", "dl"},
        {"https://h/files/#/a.exe", "files"},
        {"https://h/?x", "h"},
        {"https://h/a/c:d.exe?q", "setup.exe"},
        {"?only", "setup.exe"},
        {"https://host/dir/a\\b.exe", "setup.exe"},
        {"https://host/dir/c:d.exe", "setup.exe"},
        {"https://host:8080", "setup.exe"},
        {"https://host", "host"},
        {"////", "setup.exe"},
        {"", "setup.exe"},
        {"plain.zip", "plain.zip"},
    };
    for (const auto& c : cases) EXPECT_EQ(korvelin::commands::download_file_name(c.url), c.name) << c.url;
}

TEST_F(Download, SavesIntoTheDownloadsFolderAndTracks) {
    const auto r = download("nexus", server.url("/big.bin"));
    ASSERT_TRUE(r.success) << r.message;
    const auto path = in_downloads("big.bin");
    EXPECT_EQ(r.message, "Скачан: " + path);
    EXPECT_EQ(korvelin::test::read_file(path), big);

    // Pieces of at most 1 MiB, each reported once, in order, then the final 100.0.
    const auto events = h.events.payloads("download-progress");
    // Six pieces (five of 1 MiB, one of 12,345 bytes) and the final 100.0 event make at least
    // seven.
    ASSERT_GE(events.size(), 7u);
    std::uint64_t last = 0;
    // Every event but the last is a piece's event. The final one is checked on its own below.
    for (std::size_t i = 0; i + 1 < events.size(); ++i) {
        const auto downloaded = events[i]["downloaded"].get<std::uint64_t>();
        EXPECT_GT(downloaded, last);
        EXPECT_LE(downloaded - last, 1u << 20);
        EXPECT_EQ(events[i]["total"], big.size());
        // Progress is the share of the announced total in percent: after the first 1 MiB that is
        // 1,048,576 / 5,255,225 × 100, about 19.95.
        EXPECT_DOUBLE_EQ(events[i]["progress"].get<double>(), double(downloaded) / double(big.size()) * 100.0);
        EXPECT_EQ(events[i]["product_id"], "nexus");
        last = downloaded;
    }
    // The last piece's event already counts the whole body. The final event repeats that count at
    // 100.
    EXPECT_EQ(last, big.size());
    EXPECT_EQ(events.back()["progress"], 100.0);
    EXPECT_EQ(events.back()["downloaded"], big.size());

    // Exactly one tracking post, carrying the product id and the default event "download".
    const auto posts = hub.wait_for(1);
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].raw_body, "action=track&productId=nexus&event=download");

    // One INFO line when the download starts, naming the product, the URL and the target folder,
    // and one when it ends, naming the path and the byte count.
    const auto log = h.log_text();
    EXPECT_NE(
        log.find("INFO Скачивание: product=nexus, url=" + server.url("/big.bin") + ", target=" + downloads() + "\n"),
        std::string::npos)
        << log;
    EXPECT_NE(log.find("INFO Скачивание завершено: " + path + " (" + std::to_string(big.size()) + " байт)\n"),
              std::string::npos)
        << log;
}

// The target ends in a separator. The expected path joins "pkg" straight on, so no double
// separator may appear.
TEST_F(Download, NamesAndFoldersFromTheArguments) {
    // A folder that ends in a separator gets no second one; an empty targetDir means the downloads folder.
    const auto target = (h.dir / "Products") + korvelin::platform::kSeparator + "Nexus" +
                        korvelin::platform::kSeparator;
    auto r = download("nexus", server.url("/files/pkg/"), target);
    EXPECT_EQ(r.message, "Скачан: " + target + "pkg");
    // A signed link's query is no part of the name ("?" cannot even be in a Windows one).
    r = download("nexus", server.url("/plain/app.exe?v=2"), "");
    EXPECT_EQ(r.message, "Скачан: " + in_downloads("app.exe"));
    EXPECT_NE(h.log_text().find("target=\n"), std::string::npos);
    // A backslash in the last segment makes the name "setup.exe", yet the body shows the original
    // path was fetched.
    r = download("nexus", server.url("/plain/odd\\name.exe"), h.dir / "T");
    EXPECT_EQ(r.message, "Скачан: " + (h.dir / "T") + korvelin::platform::kSeparator + "setup.exe");
    EXPECT_EQ(korvelin::test::read_file(h.dir / "T" + korvelin::platform::kSeparator + "setup.exe"),
              "body of /plain/odd\\name.exe");
}

#ifndef _WIN32
// Windows has no execute bit: a program runs by its name.
TEST_F(Download, ProgramsCanBeStartedOthersCannot) {
    // An installer or portable program is started right after its download, so a ".exe" (any case)
    // gets the owner's execute bit; nothing else does, whatever file stood at its name before.
    struct Case {
        const char* path;
        const char* file;
        bool executable;
        // 06777 gives the old file every execute bit, plus setuid, setgid and sticky. The new file
        // must not inherit any of them.
        unsigned before = 0;  // the permissions of a file that stands at the name first
    };
    const Case cases[] = {
        {"/plain/Setup.exe", "Setup.exe", true},
        {"/plain/TOOL.EXE", "TOOL.EXE", true},
        {"/plain/pack.zip", "pack.zip", false},
        {"/plain/notes.exe.txt", "notes.exe.txt", false},
        {"/plain/was-a-program.zip", "was-a-program.zip", false, 06777},
    };
    for (const auto& c : cases) {
        // Only the case with a `before` mode first places an old file at the name, with that mode.
        if (c.before) {
            korvelin::test::write_file(h.home() + "/X/" + c.file, "old");
            ASSERT_EQ(::chmod((h.home() + "/X/" + c.file).c_str(), c.before), 0);
        }
        const auto r = download("nexus", server.url(c.path), h.home() + "/X");
        ASSERT_TRUE(r.success) << r.message;
        struct stat info {};
        ASSERT_EQ(::stat((h.home() + "/X/" + c.file).c_str(), &info), 0);
        // Only the owner's execute bit follows the name. Group and other execute bits and setuid
        // stay clear in every case.
        EXPECT_EQ((info.st_mode & S_IXUSR) != 0, c.executable) << c.path;
        EXPECT_EQ(info.st_mode & (S_IXGRP | S_IXOTH | S_ISUID), 0u) << c.path;
    }
}
#endif

// Without Content-Length, every piece reports total 0 and progress 0. Only the final event says
// 100.
TEST_F(Download, WithoutContentLengthEveryPieceReportsZero) {
    const auto r = download("p", server.url("/chunked.bin"));
    ASSERT_TRUE(r.success) << r.message;
    EXPECT_EQ(fs::file_size(in_downloads("chunked.bin")), 300000u);
    const auto events = h.events.payloads("download-progress");
    ASSERT_GE(events.size(), 2u);
    for (std::size_t i = 0; i + 1 < events.size(); ++i) {
        EXPECT_EQ(events[i]["progress"], 0.0);
        EXPECT_EQ(events[i]["total"], 0);
    }
    EXPECT_EQ(events.back(),
              (nlohmann::json{{"product_id", "p"}, {"progress", 100.0}, {"downloaded", 300000}, {"total", 0}}));
}

// An empty body writes no piece, so the one event is the final one, with downloaded 0.
TEST_F(Download, EmptyBodyGivesAnEmptyFileAndOnlyTheFinalEvent) {
    const auto r = download("p", server.url("/empty"));
    ASSERT_TRUE(r.success) << r.message;
    EXPECT_EQ(fs::file_size(in_downloads("empty")), 0u);
    const auto events = h.events.payloads("download-progress");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["progress"], 100.0);
    EXPECT_EQ(events[0]["downloaded"], 0);
}

// Each case first places a file "older" under the name the download would take. A failed status
// must leave it as it was.
TEST_F(Download, ABadStatusLeavesAnOlderFileUntouched) {
    // A success without a body (204, 205) brought no file either.
    struct Case {
        const char* path;
        const char* status;
    };
    for (const Case c : {Case{"/missing.exe", "404 Not Found"}, Case{"/none/204/nothing.exe", "204 No Content"},
                         Case{"/none/205/reset.exe", "205 Reset Content"}}) {
        // The file's name is the path's last segment, e.g. "nothing.exe" for
        // "/none/204/nothing.exe".
        const auto name = std::string(korvelin::platform::file_name_of(c.path));
        korvelin::test::write_file(in_downloads(name), "older");
        const auto r = download("p", server.url(c.path));
        EXPECT_FALSE(r.success);
        EXPECT_EQ(r.message, std::string("Сервер ответил: HTTP ") + c.status);
        EXPECT_EQ(korvelin::test::read_file(in_downloads(name)), "older");
        EXPECT_EQ(names_in(downloads()).count(name), 1u);
        EXPECT_NE(h.log_text().find(std::string("ERROR Скачивание: сервер ответил HTTP ") + c.status + "\n"),
                  std::string::npos);
    }
    // Three names were written, one per case. A fourth name would be a temporary left behind.
    EXPECT_EQ(names_in(downloads()).size(), 3u) << "a temporary was left";
    // A failed status sends no progress event and no tracking post.
    EXPECT_TRUE(h.events.payloads("download-progress").empty());
    EXPECT_TRUE(hub.posts().empty());
}

// Ten redirects still land. The eleventh is refused as a network error before any file appears in
// the target folder.
TEST_F(Download, RedirectsAreFollowedUpToTen) {
    auto r = download("p", server.url("/hop/10/file.bin"));
    ASSERT_TRUE(r.success) << r.message;
    EXPECT_EQ(korvelin::test::read_file(in_downloads("file.bin")), "landed");

    r = download("p", server.url("/hop/11/file.bin"), h.dir / "eleven");
    EXPECT_FALSE(r.success);
    EXPECT_TRUE(r.message.starts_with("Ошибка сети: ")) << r.message;
    EXPECT_FALSE(korvelin::test::path_exists(h.dir / "eleven" + korvelin::platform::kSeparator + "file.bin"));
    EXPECT_NE(h.log_text().find("ERROR Скачивание: ошибка сети: "), std::string::npos);
}

// An empty address is refused before any folder is made. The log carries the ERROR line only, with
// no INFO line.
TEST_F(Download, EmptyAddressDoesNothingButLog) {
    const auto r = download("p", "", h.dir / "never");
    EXPECT_EQ(r.message, "Нет ссылки на установщик (downloadUrl)");
    EXPECT_FALSE(r.success);
    EXPECT_FALSE(korvelin::test::path_exists(h.dir / "never"));
    const auto log = h.log_text();
    EXPECT_NE(log.find("ERROR Скачивание: нет ссылки на установщик (downloadUrl)\n"), std::string::npos);
    EXPECT_EQ(log.find("INFO"), std::string::npos);
}

TEST_F(Download, FolderAndFileFailuresAreAnsweredWithoutALogLine) {
    korvelin::test::write_file(h.dir / "afile", "x");
    // The target lies below a regular file, so creating the product folder fails. The message
    // carries the system's text and its "(os error N)".
    auto r = download("p", server.url("/plain/x.exe"), h.dir / "afile" + korvelin::platform::kSeparator + "sub");
    EXPECT_TRUE(r.message.starts_with("Ошибка создания папки установки: ")) << r.message;
    EXPECT_NE(r.message.find(" (os error "), std::string::npos);

    // The file standing as the folder itself: the folder's failure, before any request.
    RawServer unasked([](RawConnection& c) { c.read_head(); });
    // The target folder is itself a regular file. The folder fails before any request, so the
    // server accepts no connection and the file keeps its content.
    r = download("p", unasked.url("/plain/x.exe"), h.dir / "afile");
#ifdef _WIN32
    EXPECT_TRUE(r.message.starts_with("Ошибка создания папки установки: ")) << r.message;
#else
    EXPECT_EQ(r.message, "Ошибка создания папки установки: File exists (os error 17)");
#endif
    EXPECT_EQ(unasked.accepted(), 0);
    EXPECT_EQ(korvelin::test::read_file(h.dir / "afile"), "x");

    // The downloads folder itself blocked by a file.
    const auto root = korvelin::platform::install_root(h.ctx.env);
    ASSERT_FALSE(korvelin::test::path_exists(root));
    korvelin::test::write_file(root, "not a folder");
    r = download("p", server.url("/plain/x.exe"));
    EXPECT_TRUE(r.message.starts_with("Ошибка создания папки загрузок: ")) << r.message;
    // Removed so the next case finds the downloads folder creatable again.
    fs::remove(root);

    // A folder where the file should go.
    fs::create_directories(korvelin::test::native_path(h.dir / "T" + korvelin::platform::kSeparator + "x.exe"));
    r = download("p", server.url("/plain/x.exe"), h.dir / "T");
#ifdef _WIN32
    EXPECT_TRUE(r.message.starts_with("Ошибка создания файла: ")) << r.message;
    EXPECT_TRUE(r.message.ends_with(" (os error 5)")) << r.message;
#else
    EXPECT_EQ(r.message, "Ошибка создания файла: Is a directory (os error 21)");
#endif
    // None of these folder or file failures writes an ERROR line or sends a tracking post.
    EXPECT_EQ(h.log_text().find("ERROR"), std::string::npos);
    EXPECT_TRUE(hub.posts().empty());
}

#ifndef _WIN32
// Nothing is written through a link: not one named like the file, not a linked downloads or
// product folder inside the products' root; what they point to stays as it was.
TEST_F(Download, NothingIsWrittenThroughALink) {
    // Each case sets a symbolic link at one place, pointing at victim.txt or at the folder
    // "elsewhere", and expects the download to fail with the loop error there.
    const std::string root = korvelin::platform::install_root(h.ctx.env);
    const std::string victim = h.dir / "victim.txt";
    const std::string elsewhere = h.dir / "elsewhere";
    struct Case {
        std::string link, target;
        std::optional<std::string> target_dir;
        std::string message;
    };
    const std::string loop = "Too many levels of symbolic links (os error 40)";
    const Case cases[] = {
        {in_downloads("x.exe"), victim, {}, "Ошибка создания файла: " + loop},
        {downloads(), elsewhere, {}, "Ошибка создания папки загрузок: " + loop},
        {root + "/P", elsewhere, root + "/P", "Ошибка создания папки установки: " + loop},
    };
    for (const auto& c : cases) {
        // Every case starts over: a fresh install root, a fresh 0644 victim and an empty
        // "elsewhere", so one case's leftovers cannot decide the next.
        fs::remove_all(root);
        korvelin::test::write_file(victim, "victim", 0644);
        fs::remove_all(elsewhere);
        korvelin::test::make_dirs(elsewhere);
        // The folder holding the link must exist before symlink can create it.
        korvelin::test::make_dirs(std::string(korvelin::platform::parent_of(c.link)));
        ASSERT_EQ(::symlink(c.target.c_str(), c.link.c_str()), 0);
        const auto r = download("p", server.url("/plain/x.exe"), c.target_dir);
        EXPECT_FALSE(r.success) << c.link;
        EXPECT_EQ(r.message, c.message);
        // The victim keeps its text and gains no execute bit, and nothing appears in "elsewhere".
        EXPECT_EQ(korvelin::test::read_file(victim), "victim");
        struct stat info {};
        ASSERT_EQ(::stat(victim.c_str(), &info), 0);
        EXPECT_FALSE(info.st_mode & S_IXUSR) << c.link;
        EXPECT_TRUE(fs::is_empty(elsewhere)) << c.link;
    }
}

TEST_F(Download, AFullDiskLeavesTheOldFile) {
    // An update of a program in its folder: the only copy stays whole, and stays a program.
    struct Case {
        const char* name;
        std::string folder;
        std::string message;
    };
    // Mounted before the cases; unmounted when the test ends.
    SmallDisk disk(h.dir / "small");
    std::vector<Case> cases = {
        // A file may grow to 4 KiB only: the first piece's write fails as on a full disk.
        {"a file size limit", h.dir / "capped", "Ошибка записи файла: File too large (os error 27)"},
    };
    // The real full disk is tried only where the mount succeeded. The file size cap case always
    // runs.
    if (disk.mounted())
        cases.push_back({"a 64 KiB disk", h.dir / "small",
                         "Ошибка записи файла: No space left on device (os error 28)"});
    for (const auto& c : cases) {
        // An old program, mode 0755, at the name the download will take.
        korvelin::test::write_file(c.folder + "/big.exe", "old program", 0755);
        const auto r = [&] {
            std::optional<korvelin::test::FileSizeCap> cap;
            // The cap lives only inside this lambda, so it is lifted before the checks read and
            // stat the file.
            if (c.folder == h.dir / "capped") cap.emplace(4096);
            return download("p", server.url("/big.exe"), c.folder);
        }();
        EXPECT_EQ(r.message, c.message) << c.name;
        // The old program is still whole, still the only name in its folder, and still 0755.
        EXPECT_EQ(korvelin::test::read_file(c.folder + "/big.exe"), "old program") << c.name;
        EXPECT_EQ(names_in(c.folder), std::set<std::string>{"big.exe"}) << c.name;
        EXPECT_EQ(fs::status(c.folder + "/big.exe").permissions() & fs::perms::all, fs::perms(0755)) << c.name;
    }
    // The skip comes after the capped case has run. The checks below therefore run only when both
    // cases did.
    if (!disk.mounted()) GTEST_SKIP() << "no small disk could be mounted: only the size limit was tried";
    // A piece whose write fails is never reported, and a failed download is not tracked.
    EXPECT_TRUE(h.events.payloads("download-progress").empty());
    EXPECT_TRUE(hub.posts().empty());
}

// What a rename would replace itself (a device, a pipe, a folder, a link) is refused before the
// request, and stays as it was; each stands in a folder of the test's own.
TEST_F(Download, ANameThatIsNoFileIsRefusedBeforeTheRequest) {
    RawServer unasked([](RawConnection& c) { c.read_head(); });
    const std::string folder = h.dir / "odd";
    korvelin::test::make_dirs(folder);
    const std::string not_regular = "Ошибка создания файла: это не обычный файл (канал, сокет или устройство)";
    struct Case {
        const char* name;
        std::function<bool(const std::string&)> make;  // false: cannot be made here
        std::string message;
        fs::file_type type;
    };
    const Case cases[] = {
        {"device", [](const std::string& p) { return ::mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0; },
         not_regular, fs::file_type::character},
        {"fifo", [](const std::string& p) { return ::mkfifo(p.c_str(), 0666) == 0; }, not_regular, fs::file_type::fifo},
        {"folder", [](const std::string& p) { return ::mkdir(p.c_str(), 0777) == 0; },
         "Ошибка создания файла: Is a directory (os error 21)", fs::file_type::directory},
        {"link", [&](const std::string& p) { return ::symlink((h.dir / "victim").c_str(), p.c_str()) == 0; },
         "Ошибка создания файла: Too many levels of symbolic links (os error 40)", fs::file_type::symlink},
    };
    int made = 0;
    for (const auto& c : cases) {
        const std::string path = folder + "/" + c.name;
        if (!c.make(path)) continue;  // a device needs the privilege to make one
        ++made;
        const auto r = download("p", unasked.url(std::string("/") + c.name), folder);
        EXPECT_EQ(r.message, c.message) << c.name;
        EXPECT_EQ(fs::symlink_status(path).type(), c.type) << c.name;
    }
    EXPECT_GE(made, 3);
    EXPECT_EQ(unasked.accepted(), 0);
    EXPECT_EQ(names_in(folder).size(), static_cast<std::size_t>(made)) << "a temporary was left";
    EXPECT_FALSE(korvelin::test::path_exists(h.dir / "victim"));
    EXPECT_TRUE(h.events.payloads("download-progress").empty());
}
#endif

TEST_F(Download, AFileWhoseCloseFailsIsNoSuccess) {
    // The last flush, refused only when the file is closed (a full quota, a lost network share).
    h.ctx.create_download_file = [](const korvelin::platform::OpenFolder& folder, const std::string& name) {
        auto file = korvelin::platform::StagedFile::create(folder, name, korvelin::commands::kDownloadStaging);
        if (file) file.value().fail_commit_with(kCloseError);
        return file;
    };
    const auto r = download("nexus", server.url("/big.bin"));
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.message, "Ошибка записи файла: " + korvelin::platform::os_error_text(kCloseError));
    // Every piece was reported as written, but no final event repeats the last count.
    const auto events = h.events.payloads("download-progress");
    // Every piece was reported. Had the final event been sent, the last two events would carry the
    // same count.
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events.back()["downloaded"].get<std::uint64_t>(), big.size());
    EXPECT_NE(events[events.size() - 2]["downloaded"], events.back()["downloaded"]) << "the final event was sent";
    // No completion line and no tracking post for a file that could not be committed.
    EXPECT_EQ(h.log_text().find("Скачивание завершено"), std::string::npos);
    EXPECT_TRUE(hub.posts().empty());
}

TEST_F(Download, ASecondDownloadOverwritesTheFirst) {
    // An older file of 12 MiB of 'z' is larger than the new body. Reading back exactly `big` shows
    // no tail of the old file remains.
    korvelin::test::write_file(in_downloads("big.bin"), std::string(12 << 20, 'z'));
    ASSERT_TRUE(download("p", server.url("/big.bin")).success);
    EXPECT_EQ(korvelin::test::read_file(in_downloads("big.bin")), big);
}

TEST_F(Download, WhatAnEndedDownloadLeftIsClearedByTheNextOfItsName) {
    // A process that ended mid-download leaves its temporary: a hidden name that no search for a
    // program or an archive takes for the file, removed by the next download of that file only.
    const std::set<std::string> stale = {".tool.exe.dl-0a1b2c", ".TOOL.EXE.dl-zzzzzz", ".tool.exe..dl-000000"};
    // Kept: a suffix with capitals or only five characters, another file's name, no leading dot, a
    // further extension, or no suffix at all.
    const std::set<std::string> others = {".tool.exe.dl-XYZ123", ".tool.exe.dl-0a1b2",      ".other.exe.dl-0a1b2c",
                                          "tool.exe.dl-0a1b2c",  ".tool.exe.dl-0a1b2c.exe", ".tool.exe"};
    for (const auto& name : stale) korvelin::test::write_file(in_downloads(name), "partial");
    for (const auto& name : others) korvelin::test::write_file(in_downloads(name), "someone's");
    ASSERT_TRUE(download("p", server.url("/plain/tool.exe")).success);
    auto expected = others;
    expected.insert("tool.exe");
    EXPECT_EQ(names_in(downloads()), expected);
    EXPECT_EQ(korvelin::test::read_file(in_downloads("tool.exe")), "body of /plain/tool.exe");
}

// Path limits of 32,767 characters on Windows and 4096 elsewhere.
TEST_F(Download, APathLongerThanTheSystemTakesIsRefusedBeforeTheRequest) {
#ifdef _WIN32
    constexpr std::size_t kLongest = 32767;
#else
    constexpr std::size_t kLongest = 4096;
#endif
    RawServer unasked([](RawConnection& c) { c.read_head(); });
    // Builds a path exactly `length` characters long. Folders of 200 'd' are added while one more
    // still fits, and a last segment of 'e' fills the rest: path.size() + 1 + (length −
    // path.size() − 1) = length.
    const auto deep = [&](std::size_t length) {
        std::string path = h.dir.path();
        while (path.size() + 201 <= length) path += korvelin::platform::kSeparator + std::string(200, 'd');
        return path + korvelin::platform::kSeparator + std::string(length - path.size() - 1, 'e');
    };
    struct Case {
        std::string folder;
        const char* answer_start;
    };
    // The first folder is already past the limit. The second is 20 short of it, but a separator
    // and the file name take the file's path past.
    const Case cases[] = {
        {deep(kLongest + 10), "Ошибка создания папки установки: "},
        {deep(kLongest - 20), "Ошибка создания файла: "},  // the folder fits, the file's path does not
    };
    for (const auto& c : cases) {
        const auto r = download("p", unasked.url("/a-name-of-thirty-characters.exe"), c.folder);
        EXPECT_FALSE(r.success);
        EXPECT_TRUE(r.message.starts_with(c.answer_start)) << r.message;
        // After the prefix the message is exactly the system's text for a name that is too long.
        EXPECT_EQ(r.message.substr(std::string_view(c.answer_start).size()),
                  korvelin::platform::os_error_text(
#ifdef _WIN32
                      206  // ERROR_FILENAME_EXCED_RANGE
#else
                      ENAMETOOLONG
#endif
                      ));
    }
    // Both cases are refused before any connection.
    EXPECT_EQ(unasked.accepted(), 0);
    // Nothing was made inside the first 200-character folder. A folder that does not exist also
    // lists as empty.
    EXPECT_EQ(names_in(h.dir / std::string(200, 'd')).size(), 0u);
}

TEST_F(Download, TwoDownloadsAtOnceKeepTheirOwnIds) {
    // The promises are shared with the callbacks, so each stays alive for whichever thread
    // answers.
    auto first = std::make_shared<std::promise<CommandResult>>();
    auto second = std::make_shared<std::promise<CommandResult>>();
    korvelin::commands::download_product(h.ctx, "one", server.url("/big.bin"), h.dir / "one", {},
                                         [first](CommandResult r) { first->set_value(r); });
    korvelin::commands::download_product(h.ctx, "two", server.url("/chunked.bin"), h.dir / "two", {},
                                         [second](CommandResult r) { second->set_value(r); });
    EXPECT_TRUE(first->get_future().get().success);
    EXPECT_TRUE(second->get_future().get().success);
    h.pool.wait_idle();
    EXPECT_EQ(korvelin::test::read_file(h.dir / "one" + korvelin::platform::kSeparator + "big.bin"), big);
    EXPECT_EQ(
        fs::file_size(korvelin::test::native_path(h.dir / "two" + korvelin::platform::kSeparator + "chunked.bin")),
        300000u);
    // Each product's final 100.0 event carries its own full size. Crossed ids would swap the two
    // counts.
    std::map<std::string, std::uint64_t> final_sizes;
    for (const auto& e : h.events.payloads("download-progress"))
        if (e["progress"] == 100.0) final_sizes[e["product_id"]] = e["downloaded"];
    EXPECT_EQ(final_sizes, (std::map<std::string, std::uint64_t>{{"one", big.size()}, {"two", 300000}}));
    // One tracking post per finished download.
    EXPECT_EQ(hub.wait_for(2).size(), 2u);
}

TEST_F(Download, OneFileIsWrittenByOneDownloadAtATime) {
    // The first download's server sends half its body, then waits to be let go on.
    std::promise<void> go_on;
    const auto let_go = go_on.get_future().share();
    // Sends the head for 10 bytes and the first 5, then waits up to 20 seconds to be let go before
    // sending the rest.
    RawServer raw([let_go](RawConnection& c) {
        c.read_head();
        c.send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n01234");
        let_go.wait_for(std::chrono::seconds(20));
        c.send("56789");
    });
    // Lets the server go when the test leaves this scope, also after a failed ASSERT. A second
    // set_value throws future_error, which is ignored since 1150 may already have set it.
    struct LetGoAtTheEnd {
        std::promise<void>& p;
        ~LetGoAtTheEnd() {
            try {
                p.set_value();
            } catch (const std::future_error&) {
            }
        }
    } let_go_at_the_end{go_on};

    auto first = std::make_shared<std::promise<CommandResult>>();
    korvelin::commands::download_product(h.ctx, "p", raw.url("/one.bin"), {}, {},
                                         [first](CommandResult r) { first->set_value(r); });
    const auto half_written = [&] {
        for (const auto& e : h.events.payloads("download-progress"))
            if (e["downloaded"] == 5) return true;
        return false;
    };
    // Polls up to 1000 × 10 ms for the event of the first 5 bytes, so the first download surely
    // holds its file before the others start.
    for (int i = 0; i < 1000 && !half_written(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(half_written());

    const auto sep = std::string(1, korvelin::platform::kSeparator);
    // The downloads folder with no target, with a trailing separator and with a "." segment. Off
    // Windows, a link to it is added too; all must be seen as the same folder.
    std::vector<std::optional<std::string>> same_folder = {std::nullopt, downloads() + sep,
                                                           downloads() + sep + "." + sep};
#ifndef _WIN32
    fs::create_directory_symlink(downloads(), h.dir / "linked");
    same_folder.push_back(h.dir / "linked");
#endif
    for (const auto& target : same_folder) {
        const auto r = korvelin::test::await_answer<CommandResult>([&](std::function<void(CommandResult)> done) {
            korvelin::commands::download_product(h.ctx, "p", raw.url("/one.bin"), target, {}, done);
        });
        ASSERT_TRUE(r) << target.value_or("<downloads>");
        // A second download of a file already being written is refused at once, naming the path it
        // was asked for.
        EXPECT_EQ(r->message, "Этот файл уже скачивается: " +
                                  korvelin::commands::join_file(target.value_or(downloads()), "one.bin"));
        EXPECT_FALSE(r->success);
    }
    // Other spellings of the name that a folder may take for the same file (every Windows
    // folder, a case-folding or normalising one here).
    for (const char* spelling : {"ONE.BIN", "One.bin.", "one.bin "}) {
        const auto r = korvelin::test::await_answer<CommandResult>([&](std::function<void(CommandResult)> done) {
            korvelin::commands::download_product(h.ctx, "p", raw.url(std::string("/") + spelling), {}, {}, done);
        });
        ASSERT_TRUE(r) << spelling;
        EXPECT_EQ(r->message, "Этот файл уже скачивается: " + in_downloads(spelling));
    }
    // The refused downloads never connected: only the first one's connection was accepted.
    EXPECT_EQ(raw.accepted(), 1);
    // Until it is whole the file has no name of its own: only its temporary is there.
    const auto midway = names_in(downloads());
    ASSERT_EQ(midway.size(), 1u);
    EXPECT_TRUE(korvelin::platform::is_temporary_of(*midway.begin(), "one.bin")) << *midway.begin();

    // Another file of the same folder goes on meanwhile.
    const auto other = korvelin::test::await_answer<CommandResult>([&](std::function<void(CommandResult)> done) {
        korvelin::commands::download_product(h.ctx, "p", server.url("/plain/two.bin"), {}, {}, done);
    });
    EXPECT_TRUE(other && other->success) << (other ? other->message : "<no answer>");

    // Releasing the server lets the first download finish within 20 seconds with the full ten
    // bytes.
    go_on.set_value();
    auto finished = first->get_future();
    ASSERT_EQ(finished.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(finished.get().message, "Скачан: " + in_downloads("one.bin"));
    EXPECT_EQ(korvelin::test::read_file(in_downloads("one.bin")), "0123456789");
#ifdef _WIN32
    // The folder folds case: the second spelling would have replaced the first one's file.
    EXPECT_EQ(korvelin::test::read_file(in_downloads("ONE.BIN")), "0123456789");
#endif

    // Once a download has ended, on success or failure, its file is free again.
    EXPECT_TRUE(download("p", raw.url("/one.bin")).success);
    EXPECT_FALSE(download("p", server.url("/missing.exe")).success);
    EXPECT_TRUE(download("p", server.url("/plain/missing.exe")).success);
}

TEST_F(Download, TrackingFollowsTheIdAndTheEvent) {
    struct Case {
        std::string id;
        std::optional<std::string> event;
        // An empty `expected` means this case adds no post.
        std::string expected;  // empty: no post
    };
    // The cases expect no post for an empty id or for "launcher", while "Launcher" is posted. The
    // event "update" passes as given, and any other event, "Update" too, is sent as "download".
    const std::vector<Case> cases = {
        {"", {}, ""},
        {"launcher", "update", ""},
        {"Launcher", {}, "action=track&productId=Launcher&event=download"},
        {"nexus", "update", "action=track&productId=nexus&event=update"},
        {"nexus", "Update", "action=track&productId=nexus&event=download"},
    };
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        ASSERT_TRUE(download(c.id, server.url("/plain/t.exe"), {}, c.event).success);
        if (!c.expected.empty()) expected.push_back(c.expected);
        std::vector<std::string> got;
        // The hub keeps every post, so after each case the whole list so far is compared.
        for (const auto& p : hub.posts()) got.push_back(p.raw_body);
        EXPECT_EQ(got, expected) << "id " << c.id;
    }
}

// Connections that misbehave: a raw server that says one thing and does another.
TEST_F(Download, ACutConnectionLeavesTheOldFile) {
    const auto part = repeated(300000);
    RawServer raw([&](RawConnection& c) {
        c.read_head();
        // Announces 1,000,000 bytes but sends 300,000 and ends, so the body is short.
        c.send("HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n");
        c.send(part);
    });
    // A program updated in its own folder, and a first download with nothing there before.
    const std::string folder = h.dir / "Prog";
    korvelin::test::write_file(folder + korvelin::platform::kSeparator + "prog.exe", "old program");
    // An update of a program in its own folder. Afterwards only the old program may remain.
    auto r = download("nexus", raw.url("/prog.exe"), folder);
    EXPECT_FALSE(r.success);
    EXPECT_TRUE(r.message.starts_with("Ошибка чтения ответа: ")) << r.message;
    EXPECT_EQ(korvelin::test::read_file(folder + korvelin::platform::kSeparator + "prog.exe"), "old program");
    EXPECT_EQ(names_in(folder), std::set<std::string>{"prog.exe"});
    // A first download with nothing there before. The downloads folder must stay empty, no
    // temporary included.
    r = download("nexus", raw.url("/cut.bin"));
    EXPECT_TRUE(r.message.starts_with("Ошибка чтения ответа: ")) << r.message;
    EXPECT_EQ(names_in(downloads()), std::set<std::string>{});
    // No event reaches 100, and no completion is tracked or logged.
    for (const auto& e : h.events.payloads("download-progress")) EXPECT_NE(e["progress"], 100.0);
    EXPECT_TRUE(hub.posts().empty());
    EXPECT_EQ(h.log_text().find("Скачивание завершено"), std::string::npos);
}

TEST_F(Download, AServerThatFallsSilentEndsTheDownload) {
    // A 300 ms silence from the server ends the download.
    h.ctx.download_read_limit = std::chrono::milliseconds(300);
    struct Case {
        const char* name;
        const char* sent;  // before the server falls silent
        const char* answer_start;
    };
    // Silence before any head, inside the head, or inside the body. Only the body case is a read
    // error of the answer; the others are network errors.
    const Case cases[] = {
        {"no-head.bin", "", "Ошибка сети: "},
        {"half-head.bin", "HTTP/1.1 200 OK\r\nContent-Le", "Ошибка сети: "},
        {"half-body.bin", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n01234", "Ошибка чтения ответа: "},
    };
    // "half-body.bin" already exists, so the cut body must leave it untouched.
    korvelin::test::write_file(in_downloads("half-body.bin"), "older");
    for (const auto& c : cases) {
        RawServer raw([&](RawConnection& conn) {
            conn.read_head();
            conn.send(c.sent);
            // The server keeps the connection open until the client closes it, so only the read
            // limit can end the wait.
            conn.wait_closed();
        });
        const auto r = download("p", raw.url(std::string("/") + c.name));
        EXPECT_TRUE(r.message.starts_with(c.answer_start)) << c.name << ": " << r.message;
        EXPECT_NE(r.message.find("nothing received for 300 milliseconds"), std::string::npos) << r.message;
    }
    // Nothing new is left, and what was there stays as it was.
    EXPECT_EQ(names_in(downloads()), std::set<std::string>{"half-body.bin"});
    EXPECT_EQ(korvelin::test::read_file(in_downloads("half-body.bin")), "older");
    const auto log = h.log_text();
    EXPECT_NE(log.find("ERROR Скачивание: ошибка сети: "), std::string::npos) << log;
    EXPECT_TRUE(hub.posts().empty());
}

TEST_F(Download, AHeadThatNeverEndsEndsTheDownload) {
    // Only body bytes show a download moving: header lines, interim answers or a redirect's own
    // body, a little at a time, keep nothing waiting past the limit from the connection.
    h.ctx.download_read_limit = std::chrono::milliseconds(300);
    struct Case {
        const char* name;
        // A line every 50 ms, 100 times: each gap is under the 300 ms limit, yet the head or
        // redirect body takes 5 seconds.
        std::string start, line, end;  // `line` is sent every 50 ms for 5 s, between the two
    };
    const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
    const Case cases[] = {
        {"header lines", "HTTP/1.1 200 OK\r\n", "X-Wait: 1\r\n", "Content-Length: 2\r\n\r\nok"},
        {"interim answers", "", "HTTP/1.1 100 Continue\r\n\r\n", answer},
        {"a redirect's body", "HTTP/1.1 302 Found\r\nLocation: /landed.bin\r\nContent-Length: 100\r\n\r\n", "x", ""},
    };
    for (const auto& c : cases) {
        RawServer raw([&](RawConnection& conn) {
            // The redirect case's target, "/landed.bin", is answered at once. Only a download that
            // followed the redirect would reach it.
            if (korvelin::test::request_line(conn.read_head()).starts_with("GET /landed.bin"))
                return void(conn.send(answer));
            conn.send(c.start);
            for (int i = 0; i < 100; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                // A failed send means the client has closed, so the server stops trickling.
                if (!conn.send(c.line)) return;
            }
            conn.send(c.end);
        });
        const auto r = download("p", raw.url("/slow-head.bin"));
        EXPECT_TRUE(r.message.starts_with("Ошибка сети: ")) << c.name << ": " << r.message;
        EXPECT_NE(r.message.find("nothing received for 300 milliseconds"), std::string::npos) << r.message;
        // No file and no temporary remain for any case.
        EXPECT_EQ(names_in(downloads()), std::set<std::string>{}) << c.name;
    }
}

TEST_F(Download, ADownloadThatMovesIsNeverCut) {
    // Gaps of a tenth of the limit, so that a loaded machine's late threads never make one as
    // long as the limit; twice the limit in all.
    h.ctx.download_read_limit = std::chrono::milliseconds(1000);
    // 20 bytes 100 ms apart take 2 seconds, twice the limit, yet each gap is a tenth of it.
    RawServer trickle([](RawConnection& c) {
        c.read_head();
        c.send("HTTP/1.1 200 OK\r\nContent-Length: 20\r\n\r\n");
        for (char b = 'a'; b < 'a' + 20; ++b) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            c.send(std::string(1, b));
        }
    });
    auto r = download("p", trickle.url("/trickle.bin"));
    ASSERT_TRUE(r.success) << r.message;
    EXPECT_EQ(korvelin::test::read_file(in_downloads("trickle.bin")), "abcdefghijklmnopqrst");

    // A file that takes longer than the limit for the head and each piece holds the transfer
    // back: the server is not waited for meanwhile.
    h.ctx.continuation_hook = [] { std::this_thread::sleep_for(std::chrono::milliseconds(1200)); };
    r = download("p", server.url("/three-pieces.bin"));
    ASSERT_TRUE(r.success) << r.message;
    EXPECT_EQ(korvelin::test::read_file(in_downloads("three-pieces.bin")), big.substr(0, (2 << 20) + 1000));
    EXPECT_GE(h.events.payloads("download-progress").size(), 3u);
}

#ifndef _WIN32
TEST_F(Download, AConnectionThatCannotBeMadeEndsAtItsLimit) {
    // A listener that never accepts, its queue full: the system drops every further attempt.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // A backlog of 0 and three non-blocking connects fill the queue, so a later connection attempt
    // gets no answer.
    ASSERT_EQ(::listen(listener, 0), 0);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    std::vector<int> queued;
    for (int i = 0; i < 3; ++i) {
        queued.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0));
        ::connect(queued.back(), reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    // Gives the three connects time to settle in the queue.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    // 300 ms to connect. A connection that cannot be made ends as a network error, and no file
    // appears.
    h.ctx.download_connect_limit = std::chrono::milliseconds(300);
    const auto url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/never.exe";
    const auto r = download("p", url);
    EXPECT_TRUE(r.message.starts_with("Ошибка сети: ")) << r.message;
    EXPECT_FALSE(korvelin::test::path_exists(in_downloads("never.exe")));
    for (int fd : queued) ::close(fd);
    ::close(listener);
}
#endif

TEST_F(Download, ResponseHeadsBeyondTheClientsLimitAreNamed) {
    struct Case {
        const char* name;
        std::string head;
    };
    std::string many;
    // 2000 lines of over 1000 bytes each, about 2 MB of head. The other case is a single line of
    // 200,000 bytes.
    for (int i = 0; i < 2000; ++i) many += "X-H" + std::to_string(i) + ": " + std::string(1000, 'b') + "\r\n";
    const Case cases[] = {
        {"one line", "X-Big: " + std::string(200000, 'a') + "\r\n"},
        {"many lines", many},
    };
    for (const auto& c : cases) {
        RawServer raw([&](RawConnection& conn) {
            conn.read_head();
            conn.send("HTTP/1.1 200 OK\r\n" + c.head + "Content-Length: 2\r\n\r\nhi");
        });
        const auto url = raw.url("/large.bin");
        const auto r = download("p", url);
        // Both cases expect this exact message: the client's own text, followed by "for url (…)"
        // with the address.
        EXPECT_EQ(r.message, "Ошибка сети: заголовки ответа сервера слишком велики for url (" + url + ")") << c.name;
        EXPECT_FALSE(korvelin::test::path_exists(in_downloads("large.bin"))) << c.name;
    }
    EXPECT_NE(h.log_text().find("ERROR Скачивание: ошибка сети: заголовки ответа сервера слишком велики"),
              std::string::npos);
}

TEST_F(Download, ABodyLongerThanAnnouncedIsCutToTheAnnouncedLength) {
    RawServer raw([](RawConnection& c) {
        c.read_head();
        // Announces 10 bytes and sends more. Only the first ten are written.
        c.send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n0123456789extra-bytes-beyond");
    });
    const auto r = download("p", raw.url("/long.bin"));
    ASSERT_TRUE(r.success) << r.message;
    EXPECT_EQ(korvelin::test::read_file(in_downloads("long.bin")), "0123456789");
    EXPECT_EQ(h.events.payloads("download-progress").back()["downloaded"], 10);
}

TEST_F(Download, ContentLengthIsReadStrictly) {
    struct Case {
        const char* header;
        std::uint64_t total;
    };
    // A length that is no number is none: the body runs to the end of the connection.
    for (const Case c : {Case{"+5", 5}, Case{"5", 5}, Case{"05", 5}, Case{"-1", 0}, Case{"five", 0}}) {
        RawServer raw([&](RawConnection& conn) {
            conn.read_head();
            conn.send(std::string("HTTP/1.1 200 OK\r\nContent-Length: ") + c.header + "\r\n\r\nhello");
        });
        // A fresh harness per case, so each case's events and file are its own.
        NetHarness local;
        auto r = korvelin::test::await_answer<CommandResult>([&](std::function<void(CommandResult)> done) {
            korvelin::commands::download_product(local.ctx, "p", raw.url("/len"), {}, {}, done);
        });
        ASSERT_TRUE(r && r->success) << c.header << " " << (r ? r->message : "");
        EXPECT_EQ(local.events.payloads("download-progress").back()["total"], c.total) << c.header;
        EXPECT_EQ(korvelin::test::read_file(korvelin::platform::downloads_dir(local.ctx.env) +
                                            korvelin::platform::kSeparator + "len"),
                  "hello")
            << c.header;
    }
}

}  // namespace
