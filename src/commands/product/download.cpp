/*
 * Answers each download request at once through `done` with a failed result naming the command,
 * ignoring the context and every other argument.
 */
#include "commands/product/download.h"

namespace korvelin::commands {

void download_product(Context&, std::string, std::string, std::optional<std::string>, std::optional<std::string>,
                      std::function<void(ipc::CommandResult)> done) {
    done(ipc::CommandResult::failed("Команда ещё не реализована: download_product"));
}

}  // namespace korvelin::commands
