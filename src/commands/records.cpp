/*
 * Each answer record is written as one compact JSON object with its keys in a fixed order, built
 * by string concatenation. Strings go through json_string, the progress fraction through
 * json_double, and the integer fields through std::to_string.
 */
#include "commands/records.h"

#include "json_text.h"

namespace korvelin::commands {

// Gives the JSON literals true and false, unquoted.
static const char* json_bool(bool value) { return value ? "true" : "false"; }

std::string to_json(const CommandResult& record) {
    return std::string("{\"success\":") + json_bool(record.success) + ",\"message\":" + json_string(record.message) +
           "}";
}

std::string to_json(const FetchResult& record) {
    return std::string("{\"success\":") + json_bool(record.success) + ",\"data\":" + json_string(record.data) +
           ",\"status\":" + std::to_string(record.status) + "}";
}

std::string to_json(const DownloadProgress& record) {
    return "{\"product_id\":" + json_string(record.product_id) + ",\"progress\":" + json_double(record.progress) +
           ",\"downloaded\":" + std::to_string(record.downloaded) + ",\"total\":" + std::to_string(record.total) + "}";
}

}  // namespace korvelin::commands
