// Development tool: runs one launcher command by name with a JSON argument object.
// The answer goes to stdout (or the rejection, with exit status 1); each emitted event
// goes to stderr as "<event> <json payload>". Waits for every task it started, then stops
// the network thread and the runtime before anything they use goes away.

#include <cstdio>
#include <future>
#include <iostream>
#include <mutex>
#include <string>

#include "commands/context.h"
#include "ipc/dispatcher.h"
#include "net/http_client.h"
#include "platform/address.h"
#include "platform/self.h"

namespace {

class StderrEvents final : public korvelin::commands::EventSink {
public:
    void emit(std::string_view event, std::string payload_json) override {
        std::lock_guard guard(mutex_);
        std::fprintf(stderr, "%.*s %s\n", static_cast<int>(event.size()), event.data(), payload_json.c_str());
        std::fflush(stderr);
    }

private:
    std::mutex mutex_;
};

}  // namespace

int main(int argc, char** argv) {
    const auto args = korvelin::platform::own_arguments(argc, argv);
    if (args.size() < 2 || args.size() > 3) {
        std::fprintf(stderr, "usage: korvelin-cmd <command> ['<json arguments>']\n");
        return 2;
    }
    korvelin::ipc::Call call;
    call.name = args[1];
    if (args.size() == 3) {
        call.args = nlohmann::json::parse(args[2], nullptr, false);
        if (call.args.is_discarded()) {
            std::fprintf(stderr, "korvelin-cmd: the arguments are not JSON\n");
            return 2;
        }
    }

    StderrEvents events;
    korvelin::commands::Context ctx;
    ctx.events = &events;
    ctx.open_address = korvelin::platform::open_address;

    std::promise<std::pair<bool, std::string>> answer;
    auto answered = answer.get_future();
    korvelin::ipc::Reply reply([&answer](bool ok, std::string text) { answer.set_value({ok, std::move(text)}); });

    if (!korvelin::ipc::dispatch_command(call, reply, ctx)) {
        std::cout << korvelin::ipc::unknown_command_text(call.name) << std::endl;
        return 1;
    }
    auto [ok, text] = answered.get();
    ctx.runtime().wait_idle();
    std::cout << text << std::endl;
    // A transfer's end may still be on its way after the answer: the network thread goes
    // first (it hands work to the runtime), then the runtime, then the statics.
    korvelin::net::shutdown();
    korvelin::runtime::stop_shared();
    return ok ? 0 : 1;
}
