/*
 * Returns a failed result naming launch_product for every call; none of its parameters are read.
 */
#include "commands/product/launch.h"

namespace korvelin::commands {

ipc::CommandResult launch_product(Context&, const std::optional<std::string>&, const std::string&,
                                  const std::optional<std::string>&) {
    return ipc::CommandResult::failed("Команда ещё не реализована: launch_product");
}

}  // namespace korvelin::commands
