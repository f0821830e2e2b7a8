#include "commands/downloads/download.h"

#include "commands/downloads/download_sink.h"
#include "commands/downloads/download_target.h"
#include "commands/folders/folder_guard.h"
#include "log.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/path_checks.h"
#include "platform/staged_file.h"

namespace korvelin::commands {

void download_product(Context& ctx, std::string product_id, std::string url, std::optional<std::string> target_dir,
                      std::optional<std::string> event, std::function<void(CommandResult)> done, OnThrow on_throw) {
    if (url.empty()) {
        log::write_log(ctx.env, "ERROR", "Скачивание: нет ссылки на установщик (downloadUrl)");
        return done(CommandResult::failed("Нет ссылки на установщик (downloadUrl)"));
    }
    log::write_log(ctx.env, "INFO",
                   "Скачивание: product=" + product_id + ", url=" + url +
                       ", target=" + target_dir.value_or(platform::downloads_dir(ctx.env)));

    const auto folder = download_folder(ctx.env, target_dir);
    if (folder.from_target_dir) {
        if (auto plain = plain_path(folder.path); !plain) return done(CommandResult::failed(plain.error()));
    }
    const auto folder_failed = [&](const std::string& error) {
        done(CommandResult::failed((folder.from_target_dir ? "Ошибка создания папки установки: "
                                                           : "Ошибка создания папки загрузок: ") +
                                   error));
    };
    const auto name = download_file_name(url);
    auto path = join_file(folder.path, name);
    // A folder or a file deeper than the system can name would be made through the opened
    // folders above it, and every later command would refuse its path.
    if (auto fits = platform::path_fits(folder.path); !fits) return folder_failed(fits.error());
    if (auto fits = platform::path_fits(path); !fits)
        return done(CommandResult::failed("Ошибка создания файла: " + fits.error()));
    auto opened = platform::OpenFolder::make(folder.path, platform::install_root(ctx.env));
    if (!opened) return folder_failed(opened.error());

    auto claim = ctx.files_being_written->claim(folder.path, name);
    if (!claim) return done(CommandResult::failed("Этот файл уже скачивается: " + path));
    // What cannot be replaced by a whole file (a link, a folder, a device) is refused before
    // anything is asked of the server; what an ended download of the name left goes now.
    if (auto target = platform::StagedFile::check_target(opened.value(), name); !target)
        return done(CommandResult::failed("Ошибка создания файла: " + target.error()));
    platform::StagedFile::clear_stale(opened.value(), name);

    DownloadJob job;
    job.ctx = &ctx;
    job.product_id = std::move(product_id);
    job.file_name = name;
    job.path = std::move(path);
    job.claim = std::move(*claim);
    job.folder = std::make_shared<const platform::OpenFolder>(std::move(opened).value());
    job.tracking_kind = event == "update" ? "update" : "download";
    job.done = std::move(done);
    job.on_throw = std::move(on_throw);

    net::Request request;
    request.url = std::move(url);  // no total limit: a download that moves takes as long as it takes
    request.stall_limit = ctx.download_read_limit;
    request.connect_limit = ctx.download_connect_limit;
    net::start(ctx.env, std::move(request), make_download_sink(std::move(job)));
}

}  // namespace korvelin::commands
