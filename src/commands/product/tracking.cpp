/*
 * Both product tracking entry points are defined here with bodies that ignore their arguments and
 * return at once.
 */
#include "commands/product/tracking.h"

namespace korvelin::commands {

void track_click(Context&, const std::string&, const std::string&) {}

void track_product_event(Context&, const std::optional<std::string>&, const std::string&) {}

}  // namespace korvelin::commands
