/*
 * Reads typed arguments out of an IPC call's JSON object. Each reader returns the value or a
 * Failure whose text names the command and the key. Every reader first rejects a call whose
 * payload is raw bytes, then looks the key up. An absent key, and for the optional readers a JSON
 * null, both mean no value. A type mismatch reports what was expected and what was found, as
 * json_type_name words it.
 */
#include "ipc/arguments.h"

namespace korvelin::ipc {

namespace {

std::string prefix(const Call& call, std::string_view key) {
    return "command \"" + call.name + "\": argument \"" + std::string(key) + "\"";
}

Failure raw_error(const Call& call, std::string_view key) {
    return fail(prefix(call, key) + " cannot be read: the arguments are raw bytes, not a JSON object");
}

Failure type_error(const Call& call, std::string_view key, std::string_view expected, const nlohmann::json& found) {
    return fail(prefix(call, key) + " must be " + std::string(expected) + ", found " + json_type_name(found));
}

// The value under the key, or nullptr when absent (also when the arguments are not an object).
const nlohmann::json* lookup(const Call& call, std::string_view key) {
    // Non-object arguments, such as an array, make every key absent, so read_string reports
    // "missing" rather than a type error.
    if (!call.args.is_object()) return nullptr;
    auto it = call.args.find(key);
    if (it == call.args.end()) return nullptr;
    return &*it;
}

}  // namespace

std::string json_type_name(const nlohmann::json& value) {
    switch (value.type()) {
        case nlohmann::json::value_t::null: return "null";
        case nlohmann::json::value_t::boolean: return "a boolean";
        case nlohmann::json::value_t::string: return "a string";
        case nlohmann::json::value_t::array: return "an array";
        case nlohmann::json::value_t::object: return "an object";
        case nlohmann::json::value_t::binary: return "binary data";
        case nlohmann::json::value_t::discarded: return "nothing";
        // The remaining kinds, integer, unsigned and floating, all read as "a number".
        default: return "a number";
    }
}

Result<std::string> read_string(const Call& call, std::string_view key) {
    if (call.raw_payload) return raw_error(call, key);
    const auto* value = lookup(call, key);
    // A required key present as null is not missing; it fails the string check with "found null".
    if (!value) return fail(prefix(call, key) + " is missing (a required key)");
    if (!value->is_string()) return type_error(call, key, "a string", *value);
    return value->get<std::string>();
}

Result<std::optional<std::string>> read_optional_string(const Call& call, std::string_view key) {
    if (call.raw_payload) return raw_error(call, key);
    const auto* value = lookup(call, key);
    // Null and absence are the same here: both give an empty optional.
    if (!value || value->is_null()) return std::optional<std::string>{};
    if (!value->is_string()) return type_error(call, key, "a string or null", *value);
    return std::optional<std::string>{value->get<std::string>()};
}

Result<std::optional<std::vector<std::string>>> read_optional_string_list(const Call& call, std::string_view key) {
    using List = std::optional<std::vector<std::string>>;
    if (call.raw_payload) return raw_error(call, key);
    const auto* value = lookup(call, key);
    if (!value || value->is_null()) return List{};
    if (!value->is_array()) return type_error(call, key, "a list of strings or null", *value);
    std::vector<std::string> items;
    // Sizes the list once from the array's length, since every item is either kept or fails the
    // whole read.
    items.reserve(value->size());
    // The first non-string item stops the read. For example, ["a", 3] fails with "found a number
    // at index 1".
    for (std::size_t i = 0; i < value->size(); ++i) {
        const auto& item = (*value)[i];
        if (!item.is_string())
            return fail(prefix(call, key) + " must be a list of strings, found " + json_type_name(item) + " at index " +
                        std::to_string(i));
        items.push_back(item.get<std::string>());
    }
    return List{std::move(items)};
}

Result<std::optional<bool>> read_optional_bool(const Call& call, std::string_view key) {
    if (call.raw_payload) return raw_error(call, key);
    const auto* value = lookup(call, key);
    // An absent or null flag gives nullopt, which callers can tell apart from an explicit false.
    if (!value || value->is_null()) return std::optional<bool>{};
    if (!value->is_boolean()) return type_error(call, key, "a boolean or null", *value);
    return std::optional<bool>{value->get<bool>()};
}

}  // namespace korvelin::ipc
