// Development tool: writes the command interface as the native side serves it, as JSON on
// stdout: every command of the dispatcher's table with where it runs and its arguments, and
// the names of the shell's built-ins the page is granted. The page's declarations are checked
// against it (web/scripts/check-contract.mjs).

#include <cstdio>
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "app/config.h"
#include "ipc/dispatcher.h"

int main(int argc, char**) {
    if (argc != 1) {
        std::fprintf(stderr, "usage: korvelin-contract\n");
        return 2;
    }
    nlohmann::json commands = nlohmann::json::array();
    for (const auto& shape : korvelin::ipc::command_shapes()) {
        nlohmann::json arguments = nlohmann::json::array();
        for (const auto& argument : shape.arguments)
            arguments.push_back({{"key", std::string(argument.key)}, {"optional", argument.optional}});
        commands.push_back(
            {{"name", std::string(shape.name)}, {"runs", std::string(shape.runs)}, {"arguments", arguments}});
    }
    const auto app = korvelin::app::build_app_context({}, {});
    std::cout << nlohmann::json{{"commands", commands}, {"builtins", app.granted_builtins}}.dump(2) << std::endl;
    return 0;
}
