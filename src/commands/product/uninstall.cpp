/*
 * Both uninstall commands answer a failed CommandResult whose message carries the command's name.
 * No argument is read, so the caller always gets success false.
 */
#include "commands/product/uninstall.h"

namespace korvelin::commands {

ipc::CommandResult uninstall_product(Context&, const std::string&, const std::string&) {
    return ipc::CommandResult::failed("Команда ещё не реализована: uninstall_product");
}
ipc::CommandResult remove_desktop_shortcuts(Context&, const std::string&, const std::optional<std::string>&) {
    return ipc::CommandResult::failed("Команда ещё не реализована: remove_desktop_shortcuts");
}

}  // namespace korvelin::commands
