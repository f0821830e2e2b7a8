/*
 * Returns a failed result naming install_portable, whatever archive and folder it is given.
 */
#include "commands/product/portable.h"

namespace korvelin::commands {

ipc::CommandResult install_portable(Context&, const std::string&, const std::string&) {
    return ipc::CommandResult::failed("Команда ещё не реализована: install_portable");
}

}  // namespace korvelin::commands
