/*
 * Answers every install request with a failed result naming install_product, without reading the
 * context, the paths, the argument list or the flag.
 */
#include "commands/product/install.h"

namespace korvelin::commands {

ipc::CommandResult install_product(Context&, const std::optional<std::string>&, const std::string&,
                                   const std::optional<std::vector<std::string>>&, std::optional<bool>) {
    return ipc::CommandResult::failed("Команда ещё не реализована: install_product");
}

}  // namespace korvelin::commands
