/*
 * Calls `done` once, on the calling thread, with a failed result naming send_feedback.
 */
#include "commands/product/feedback.h"

namespace korvelin::commands {

void send_feedback(Context&, FeedbackRequest, std::function<void(ipc::CommandResult)> done) {
    done(ipc::CommandResult::failed("Команда ещё не реализована: send_feedback"));
}

}  // namespace korvelin::commands
