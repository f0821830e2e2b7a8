/*
 * Answers every call at once with a failure stating the command is not implemented.
 */
#include "commands/http/ping.h"

namespace korvelin::commands {

void ping_host(Context&, std::optional<std::string>, std::function<void(Result<std::uint64_t>)> done) {
    done(fail("Команда ещё не реализована: ping_host"));
}

}  // namespace korvelin::commands
