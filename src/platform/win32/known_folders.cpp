/*
 * Lists the roots searched for installed executables in order: the install root, then folders
 * named by the environment, then fixed fallbacks.
 */
#include "platform/known_folders.h"

#include "platform/folders.h"

namespace korvelin::platform {

std::vector<std::string> installed_exe_search_roots(const Env& env) {
    const auto value = [&](const char* name) { return env.var(name).value_or(""); };
    std::vector<std::string> roots{install_root(env)};
    // An unset or empty LOCALAPPDATA adds neither it nor its Programs subfolder.
    if (const std::string local = value("LOCALAPPDATA"); !local.empty()) {
        roots.push_back(local);
        roots.push_back(local + "\\Programs");
    }
    if (const std::string programs = value("ProgramFiles"); !programs.empty()) roots.push_back(programs);
    if (const std::string programs_x86 = value("ProgramFiles(x86)"); !programs_x86.empty())
        roots.push_back(programs_x86);
    // Fixed fallbacks are added even when the environment already named them, so duplicates may
    // appear.
    roots.push_back("C:\\Program Files (x86)");
    roots.push_back("C:\\");
    return roots;
}

}  // namespace korvelin::platform
