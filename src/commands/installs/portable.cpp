#include "commands/installs/portable.h"

#include <zip.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "commands/folders/folder_guard.h"
#include "commands/installs/archive_paths.h"
#include "commands/installs/archive_source.h"
#include "commands/installs/exe_candidates.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/paths.h"
#include "platform/staged_file.h"
#include "platform/text.h"

namespace korvelin::commands {
namespace {

constexpr std::size_t kCopyBuffer = 1 << 20;
// An entry that replaces a file of an earlier install is on the disk before it takes its name and
// keeps that file's permissions; a new one is not flushed, which keeps a fresh install of
// thousands of files fast and loses nothing a crash could take.
constexpr platform::Staging kEntryStaging{platform::Durability::when_replacing, platform::Permissions::kept};

struct EntryCloser {
    void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};
using Entry = std::unique_ptr<zip_file_t, EntryCloser>;

std::optional<std::string> entry_name(zip_t* archive, zip_uint64_t index) {
    const char* name = zip_get_name(archive, index, ZIP_FL_ENC_GUESS);
    if (!name) return std::nullopt;
    return std::string(name);
}

bool wants_owner_executable(zip_t* archive, zip_uint64_t index) {
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0) return false;
    return system == ZIP_OPSYS_UNIX && ((attributes >> 16) & 0100) != 0;
}

// Copies one entry's content into `name` of `folder`. The bytes go to a new file beside it that
// takes the name only once the entry has been read whole and passed its check, so that a failed
// entry leaves what stood there as it was and nothing beside it; the failure is the user's message.
// The archive itself may be that file: it is still read through the file it was opened as.
Status extract_file(zip_file_t* entry, const platform::OpenFolder& folder, const std::string& name,
                    const std::string& target, bool executable, std::vector<char>& buffer) {
    auto file = platform::StagedFile::create(folder, name, kEntryStaging);
    if (!file) return fail("Ошибка создания файла " + platform::valid_text(target) + ": " + file.error());
    const auto unpack_error = [&](const std::string& error) {
        return fail("Ошибка распаковки " + platform::valid_text(target) + ": " + error);
    };
    for (;;) {
        const zip_int64_t got = zip_fread(entry, buffer.data(), buffer.size());
        if (got < 0) return unpack_error(zip_file_strerror(entry));
        if (got == 0) break;
        if (auto written = file.value().write(buffer.data(), static_cast<std::size_t>(got)); !written)
            return unpack_error(written.error());
    }
    // A link entry has been written as a plain file holding the link's text, like any other.
    if (executable) file.value().set_owner_executable();
    if (auto placed = file.value().commit(); !placed) return unpack_error(placed.error());
    return ok_status();
}

// The folders below the install folder, each created or opened by name inside the one above,
// never through a link; the folder of the last file is kept for the next entry.
class FolderMaker {
public:
    explicit FolderMaker(platform::OpenFolder top) : top_(std::move(top)) {}

    /// The folder `components` below the top one; the failure is the system's text.
    Result<const platform::OpenFolder*> folder(const std::vector<std::string>& components) {
        if (components.empty()) return &top_;
        if (last_ && last_components_ == components) return &*last_;
        last_.reset();
        auto at = top_.make_folder(components[0]);
        for (std::size_t i = 1; at && i < components.size(); ++i) at = at.value().make_folder(components[i]);
        if (!at) return fail(at.error());
        last_.emplace(std::move(at).value());
        last_components_ = components;
        return &*last_;
    }

private:
    platform::OpenFolder top_;
    std::optional<platform::OpenFolder> last_;
    std::vector<std::string> last_components_;
};

}  // namespace

CommandResult install_portable(Context& ctx, const std::string& archive_path, const std::string& install_dir) {
    // The system would read a path with a NUL only up to it: another file than the one named.
    if (auto plain = plain_path(archive_path); !plain) return CommandResult::failed(plain.error());
    if (!platform::exists(archive_path)) return CommandResult::failed("Архив не найден: " + archive_path);
    const auto extension = extension_of(platform::file_name_of(archive_path));
    if (!extension || !platform::equals_ascii_nocase(*extension, "zip"))
        return CommandResult::failed("Файл не является zip-архивом: " + archive_path);
    if (auto plain = plain_path(install_dir); !plain) return CommandResult::failed(plain.error());
    auto top = platform::OpenFolder::make(install_dir, platform::install_root(ctx.env));
    if (!top) return CommandResult::failed("Ошибка создания папки установки: " + top.error());
    FolderMaker folders(std::move(top).value());
    if (auto readable = platform::check_readable_file(archive_path); !readable)
        return CommandResult::failed("Ошибка открытия архива: " + readable.error());

    auto opened = open_archive(archive_path);
    if (!opened) return CommandResult::failed(opened.error());
    const Archive archive = std::move(opened.value());

    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    std::vector<std::optional<std::string>> names;
    names.reserve(count > 0 ? static_cast<std::size_t>(count) : 0);
    for (zip_int64_t i = 0; i < count; ++i) names.push_back(entry_name(archive.get(), static_cast<zip_uint64_t>(i)));
    const std::optional<std::string> root = common_archive_root(names);

    // The file entries of each folder, whose temporaries an extraction that ended midway may have
    // left: cleared when the folder is first reached, in one listing of it.
    std::map<std::vector<std::string>, std::vector<std::string>> files_in;
    for (const auto& name : names) {
        if (!name || is_folder_entry(*name)) continue;
        const EntryPath path = entry_path(*name, root);
        if (path.kind != EntryPath::Kind::target || path.components.empty()) continue;
        files_in[{path.components.begin(), path.components.end() - 1}].push_back(path.components.back());
    }
    std::set<std::vector<std::string>> cleared;

    std::vector<char> buffer(kCopyBuffer);
    std::uint64_t extracted = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        Entry entry(zip_fopen_index(archive.get(), index, 0));
        if (!entry || !names[index])
            return CommandResult::failed("Ошибка чтения архива: " + std::string(zip_strerror(archive.get())));
        const std::string& name = *names[index];
        const EntryPath path = entry_path(name, root);
        if (path.kind == EntryPath::Kind::skip) continue;
        if (path.kind == EntryPath::Kind::suspicious)
            return CommandResult::failed("Подозрительный путь в архиве: " + name);

        std::string target = install_dir;
        for (const auto& component : path.components) target = platform::join_path(target, component);
        if (is_folder_entry(name)) {
            if (auto created = folders.folder(path.components); !created)
                return CommandResult::failed("Ошибка создания папки: " + created.error());
            continue;
        }
        // A file entry of no name of its own ("./") is refused by the folder as a file name.
        const std::string file_name = path.components.empty() ? "." : path.components.back();
        std::vector<std::string> above(path.components.begin(),
                                       path.components.end() - (path.components.empty() ? 0 : 1));
        auto parent = folders.folder(above);
        if (!parent) return CommandResult::failed("Ошибка создания папки: " + parent.error());
        if (cleared.insert(above).second) platform::StagedFile::clear_stale(*parent.value(), files_in[above]);
        if (auto written = extract_file(entry.get(), *parent.value(), file_name, target,
                                        wants_owner_executable(archive.get(), index), buffer);
            !written)
            return CommandResult::failed(written.error());
        ++extracted;
    }
    if (extracted == 0) return CommandResult::failed("Архив пуст или не содержит файлов");
    return CommandResult::ok("Распаковано файлов: " + std::to_string(extracted) + " → " + install_dir);
}

}  // namespace korvelin::commands
