/*
 * Receives the HTTP response of one download job, writes its body into a staged file and answers
 * the command once. Each network callback is turned into a runtime task that holds a shared_ptr to
 * the sink, so the sink lives until its steps have run. head checks the status and creates the
 * file, piece writes a piece and reports progress, and end commits the file and answers. answered_
 * guards every step: after an answer or abandonment, later steps only release their continuation.
 * The runtime hold taken at construction is dropped only after the answer.
 */
#include "commands/downloads/download_sink.h"

#include <optional>

#include "commands/web_services/tracking.h"
#include "log.h"
#include "net/http_status.h"
#include "platform/files.h"
#include "platform/staged_file.h"
#include "platform/text.h"

namespace korvelin::commands {

namespace {

// A Windows program is runnable by its name; here it needs the owner's execute bit, or the
// installer or portable program just downloaded could not be started.
bool names_program(std::string_view path) {
    // Compares the last four characters without regard to ASCII case, so "setup.EXE" counts and
    // "a.exe.zip" does not.
    return path.size() >= 4 && platform::equals_ascii_nocase(path.substr(path.size() - 4), ".exe");
}

class DownloadSink final : public net::BodySink, public std::enable_shared_from_this<DownloadSink> {
public:
    // Members are initialized in declaration order, and job_ comes first, so hold_ and progress_
    // can read job_.ctx; the progress total stays 0 until the head names one.
    explicit DownloadSink(DownloadJob job)
        : job_(std::move(job)), hold_(job_.ctx->runtime().hold()), progress_(job_.ctx->events, job_.product_id, 0) {}

    void on_head(const net::ResponseHead& head, net::Continuation next) override {
        // The network callbacks do no work themselves; each step runs later on a runtime task.
        later(next, [head, next](DownloadSink& self) { self.head(head, next); });
    }
    void on_piece(std::string piece, net::Continuation next) override {
        later(next, [piece = std::move(piece), next](DownloadSink& self) mutable { self.piece(piece, next); });
    }
    void on_end(std::optional<std::string> error) override {
        later(std::nullopt, [error = std::move(error)](DownloadSink& self) { self.end(error); });
    }

private:
    void later(std::optional<net::Continuation> next, std::function<void(DownloadSink&)> step) {
        // shared_from_this needs the sink to be owned by a shared_ptr already, which
        // make_download_sink provides.
        job_.ctx->runtime().spawn([self = shared_from_this(), next = std::move(next), step = std::move(step)] {
            self->run(next, step);
        });
    }

    // A step that throws answers the call through the guard, and the transfer is dropped.
    void run(const std::optional<net::Continuation>& next, const std::function<void(DownloadSink&)>& step) {
        // With an on_throw, a throwing hook or step abandons the download. When run_step reports
        // that the step did not run and the step had a continuation, that continuation is
        // released, which drops the transfer.
        const bool ran = run_step(job_.on_throw ? OnThrow([this](std::exception_ptr e) { abandon(e); }) : OnThrow(),
                                  [&] {
            if (job_.ctx->continuation_hook) job_.ctx->continuation_hook();
            step(*this);
        });
        if (!ran && next) next->release();
    }

    // Like answer, except that done is cleared without being called and the failure goes to
    // on_throw; answered_ makes any later answer or abandon do nothing.
    void abandon(std::exception_ptr failure) {
        if (answered_) return;
        answered_ = true;
        file_.reset();
        job_.claim.release();
        job_.done = nullptr;
        job_.on_throw(failure);
        hold_.reset();
    }

    const Env& env() const { return job_.ctx->env; }

    void head(const net::ResponseHead& head, const net::Continuation& next) {
        if (answered_) return next.release();
        // 204 and 205 carry no body by their definition: no file was received.
        if (head.status < 200 || head.status > 299 || head.status == 204 || head.status == 205) {
            const auto status = net::status_text(head.status);
            log::write_log(env(), "ERROR", "Скачивание: сервер ответил HTTP " + status);
            answer(CommandResult::failed("Сервер ответил: HTTP " + status));
            return next.release();
        }
        // An absent or unparsable Content-Length leaves the total at 0, so each piece reports 0
        // percent until the final 100.
        const auto total = head.content_length ? net::parse_content_length(*head.content_length) : std::nullopt;
        progress_ = DownloadProgressEmitter(job_.ctx->events, job_.product_id, total.value_or(0));
        auto created = job_.ctx->create_download_file(*job_.folder, job_.file_name);
        if (!created) {
            answer(CommandResult::failed("Ошибка создания файла: " + created.error()));
            return next.release();
        }
        file_.emplace(std::move(created).value());
        if (names_program(job_.path)) file_->set_owner_executable();  // a failure leaves it as a document
        // receiving_ records that the file exists, so end can tell a network error before the body
        // from a failed read in the middle of it.
        receiving_ = true;
        next.take_body();
    }

    void piece(std::string& bytes, const net::Continuation& next) {
        if (answered_) return next.release();
        if (auto written = file_->write(bytes.data(), bytes.size()); !written) {
            answer(CommandResult::failed("Ошибка записи файла: " + written.error()));
            return next.release();
        }
        progress_.piece_written(bytes.size());
        next.take_body(std::move(bytes));
    }

    void end(const std::optional<std::string>& error) {
        if (answered_) return;
        // Without a file, the error happened before any body was taken.
        if (error && !receiving_) {
            log::write_log(env(), "ERROR", "Скачивание: ошибка сети: " + *error);
            return answer(CommandResult::failed("Ошибка сети: " + *error));
        }
        if (error) return answer(CommandResult::failed("Ошибка чтения ответа: " + *error));
        // The file takes its name only once its bytes are safe on the disk: no success before that.
        if (auto committed = file_ ? file_->commit() : ok_status(); !committed)
            return answer(CommandResult::failed("Ошибка записи файла: " + committed.error()));
        // The final 100 percent and the tracking event come only after a successful commit.
        progress_.finished();
        track_product_event(*job_.ctx, job_.product_id, job_.tracking_kind);
        log::write_log(env(), "INFO",
                       "Скачивание завершено: " + job_.path + " (" + std::to_string(progress_.downloaded()) + " байт)");
        answer(CommandResult::ok("Скачан: " + job_.path));
    }

    void answer(CommandResult result) {
        if (answered_) return;
        answered_ = true;
        // The claim is freed before the caller hears the result, so a new download of the same
        // name is not refused as one still being written.
        file_.reset();  // closed before the answer, on every path; unless committed, its temporary goes
        job_.claim.release();
        // done is moved out before it is called, so job_ no longer holds it.
        auto done = std::move(job_.done);
        done(std::move(result));
        hold_.reset();
    }

    DownloadJob job_;
    std::shared_ptr<runtime::Runtime::Hold> hold_;
    DownloadProgressEmitter progress_;
    std::optional<platform::StagedFile> file_;
    bool receiving_ = false;
    bool answered_ = false;
};

}  // namespace

// The sink must be created through make_shared, because its later steps rely on shared_from_this.
std::shared_ptr<net::BodySink> make_download_sink(DownloadJob job) {
    return std::make_shared<DownloadSink>(std::move(job));
}

}  // namespace korvelin::commands
