#include "commands/product/relocation.h"

namespace korvelin::commands {

ipc::CommandResult relocate_dir(Context&, const std::string&, const std::string&) {
    return ipc::CommandResult::failed("Команда ещё не реализована: relocate_dir");
}
ipc::CommandResult move_exe_to_dir(Context&, const std::string&, const std::string&) {
    return ipc::CommandResult::failed("Команда ещё не реализована: move_exe_to_dir");
}

}  // namespace korvelin::commands
