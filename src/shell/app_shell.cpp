/*
 * Runs no window or page: answers with exit code 0 straight away.
 */
#include "shell/app_shell.h"

namespace korvelin::shell {

int run(const Env&, int, char**) { return 0; }

}  // namespace korvelin::shell
