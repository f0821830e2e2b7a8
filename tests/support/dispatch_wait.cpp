/*
 * Ties an ipc::Reply to a shared promise so a test can block, with a time limit, on a dispatched
 * call's answer. The reply's callback fills the promise, and AwaitedReply::get waits on the shared
 * future, returning a default, unanswered CallAnswer when time runs out.
 */
#include "support/dispatch_wait.h"

#include "ipc/dispatcher.h"

namespace korvelin::test {

namespace {

ipc::Reply reply_into(const std::shared_ptr<std::promise<CallAnswer>>& promise) {
    // The lambda holds its own shared_ptr copy, so the promise outlives the AwaitedReply. The
    // callback is what sets answered to true.
    return ipc::Reply([promise](bool ok, std::string text) { promise->set_value({true, ok, std::move(text)}); });
}

}  // namespace

AwaitedReply::AwaitedReply() : future(promise_->get_future().share()), reply(reply_into(promise_)) {}

CallAnswer AwaitedReply::get(std::chrono::milliseconds limit) const {
    if (future.wait_for(limit) != std::future_status::ready) return {};
    return future.get();
}

DispatchedCall dispatch_and_wait(const ipc::Call& call, commands::Context& ctx, std::chrono::milliseconds limit) {
    AwaitedReply awaited;
    DispatchedCall dispatched;
    dispatched.recognised = ipc::dispatch_command(call, awaited.reply, ctx);
    // An unrecognised call is not waited on and keeps the default, unanswered CallAnswer.
    if (dispatched.recognised) dispatched.answer = awaited.get(limit);
    return dispatched;
}

}  // namespace korvelin::test
