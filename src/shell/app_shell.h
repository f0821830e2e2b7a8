#pragma once
// The web-view application shell: window "main", the page host, the bridge, single instance
// and window state, run by the backend (gtk/gtk_app.cpp here). Returns the process's exit code.

#include "env.h"

namespace korvelin::shell {

int run(const Env& env, int argc, char** argv);

}  // namespace korvelin::shell
