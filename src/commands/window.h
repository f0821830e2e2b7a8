#pragma once
// Window and address commands: answered null whatever happens.

#include <string>

#include "commands/context.h"

namespace korvelin::commands {

void close_window(WindowControls& window);
void minimize_window(WindowControls& window);
void toggle_maximize(WindowControls& window);

/// True when open_url hands the text to the opener: "http://" or "https://" at the start, case-sensitive,
/// and no NUL anywhere. The page sends every address in the form its parser gives, which meets this.
bool is_web_address(const std::string& url);
void open_url(const AddressOpener& opener, const std::string& url);

}  // namespace korvelin::commands
