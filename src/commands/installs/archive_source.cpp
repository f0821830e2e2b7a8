/*
 * Opens a ZIP archive through libzip with a custom source that serves the reader's small reads
 * from a one-MiB window of the file. open_archive first runs check_claimed_entries on the open
 * file, then moves the file into a heap WindowedSource that libzip drives through callback. Once
 * libzip holds the source, the source deletes itself when libzip sends ZIP_SOURCE_FREE. Each
 * failure becomes the user's message, with libzip codes turned into libzip's own text.
 */
#include "commands/installs/archive_source.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "commands/installs/archive_end_records.h"
#include "platform/files.h"

namespace korvelin::commands {
namespace {

constexpr std::size_t kWindow = 1 << 20;

class WindowedSource {
public:
    WindowedSource(platform::InputFile file, std::uint64_t size) : file_(std::move(file)), size_(size) {
        zip_error_init(&error_);
    }
    ~WindowedSource() { zip_error_fini(&error_); }

    static zip_int64_t callback(void* self, void* data, zip_uint64_t length, zip_source_cmd_t command) {
        return static_cast<WindowedSource*>(self)->handle(data, length, command);
    }

private:
    zip_int64_t handle(void* data, zip_uint64_t length, zip_source_cmd_t command) {
        switch (command) {
            case ZIP_SOURCE_OPEN: position_ = 0; return 0;
            case ZIP_SOURCE_READ: return read(static_cast<char*>(data), length);
            case ZIP_SOURCE_CLOSE: return 0;
            case ZIP_SOURCE_STAT: {
                // libzip passes the size of its buffer; a shorter one cannot hold the stat and is
                // refused with ZIP_ER_INVAL.
                if (length < sizeof(zip_stat_t)) return failed(ZIP_ER_INVAL, 0);
                auto* stat = static_cast<zip_stat_t*>(data);
                zip_stat_init(stat);
                stat->size = size_;
                stat->valid |= ZIP_STAT_SIZE;
                return sizeof(zip_stat_t);
            }
            case ZIP_SOURCE_ERROR: return zip_error_to_data(&error_, data, length);
            // Once handed to libzip, the object owns itself and ends here: after zip_discard of an
            // opened archive, and after zip_source_free when opening failed. Nothing else may
            // delete it then.
            case ZIP_SOURCE_FREE: delete this; return 0;
            case ZIP_SOURCE_SEEK: {
                // Resolves the seek request against the current position and size_, and stores the
                // reason in error_ when the result is out of range.
                const zip_int64_t to = zip_source_seek_compute_offset(position_, size_, data, length, &error_);
                if (to < 0) return -1;
                position_ = static_cast<std::uint64_t>(to);
                return 0;
            }
            case ZIP_SOURCE_TELL: return static_cast<zip_int64_t>(position_);
            case ZIP_SOURCE_SUPPORTS:
                return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                                      ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                                      ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_SUPPORTS, -1);
            default: return failed(ZIP_ER_OPNOTSUPP, 0);
        }
    }

    zip_int64_t failed(int zip_code, int system_code) {
        zip_error_set(&error_, zip_code, system_code);
        return -1;
    }

    zip_int64_t read(char* out, zip_uint64_t length) {
        std::size_t done = 0;
        while (done < length && position_ < size_) {
            // Refills only when the position leaves the window. With a window at 0 holding
            // 1,048,576 bytes, a read at 1,500,000 reloads the window starting exactly there, and
            // a later read at 1,500,100 is copied from offset 100 of it.
            if (position_ < window_start_ || position_ >= window_start_ + window_.size()) {
                if (!fill_window()) return failed(ZIP_ER_READ, EIO);
                // A read that returned no bytes means the file ended sooner than size_ said; the
                // bytes copied so far are returned.
                if (window_.empty()) break;
            }
            const std::size_t at = static_cast<std::size_t>(position_ - window_start_);
            const std::size_t piece = std::min<std::size_t>(window_.size() - at, length - done);
            std::memcpy(out + done, window_.data() + at, piece);
            done += piece;
            position_ += piece;
        }
        return static_cast<zip_int64_t>(done);
    }

    bool fill_window() {
        window_.resize(kWindow);
        auto got = file_.read_at(position_, window_.data(), window_.size());
        if (!got) {
            window_.clear();
            return false;
        }
        window_.resize(got.value());
        window_start_ = position_;
        return true;
    }

    platform::InputFile file_;
    std::uint64_t size_;
    std::uint64_t position_ = 0;
    std::vector<char> window_;
    std::uint64_t window_start_ = 0;
    zip_error_t error_;
};

std::string zip_code_text(int code) {
    zip_error_t plain;
    zip_error_init_with_code(&plain, code);
    std::string text = zip_error_strerror(&plain);
    zip_error_fini(&plain);
    return text;
}

std::string zip_error_text(zip_error_t* error) { return zip_code_text(zip_error_code_zip(error)); }

}  // namespace

Result<Archive> open_archive(const std::string& path) {
    auto file = platform::InputFile::open(path);
    if (!file) return fail("Ошибка открытия архива: " + file.error());
    auto size = file.value().size();
    if (!size) return fail("Ошибка открытия архива: " + size.error());
    // Runs on the same open file before that file is moved into the source, so the check and the
    // reader see the same bytes.
    if (const int claimed = check_claimed_entries(file.value(), size.value()); claimed != 0)
        return fail("Повреждённый zip-архив: " + zip_code_text(claimed));

    zip_error_t error;
    zip_error_init(&error);
    auto* state = new WindowedSource(std::move(file.value()), size.value());
    zip_source_t* source = zip_source_function_create(&WindowedSource::callback, state, &error);
    if (!source) {
        // Until the source exists, the state is still owned here and must be deleted by hand.
        delete state;
        const std::string text = zip_error_text(&error);
        zip_error_fini(&error);
        return fail("Ошибка открытия архива: " + text);
    }
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (!archive) {
        // Freeing the source sends ZIP_SOURCE_FREE, which deletes state; deleting it here as well
        // would free it twice.
        zip_source_free(source);
        const std::string text = zip_error_text(&error);
        zip_error_fini(&error);
        return fail("Повреждённый zip-архив: " + text);
    }
    zip_error_fini(&error);
    return Archive(archive);
}

}  // namespace korvelin::commands
