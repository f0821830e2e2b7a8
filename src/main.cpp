// Start-up: the banner, the configuration on its own thread, then the shell's event loop.

#include "log.h"
#include "shell/app_shell.h"

int main(int argc, char** argv) {
    const korvelin::Env env = korvelin::Env::process();
    korvelin::log::info(env, "=== КОРВЕЛИН VOLT-DECK лаунчер запущен (v3.0.0) ===");
    return korvelin::shell::run(env, argc, argv);
}
