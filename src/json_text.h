#pragma once
// JSON text written by hand, for answers and payloads of a fixed form: strings escaped as the
// page reads them, numbers in their shortest form.

#include <string>
#include <string_view>

namespace korvelin {

/// A JSON string literal: escapes only the quote, the backslash and control characters. The
/// text is always valid UTF-8: each byte that is no UTF-8 is written as the four characters
/// "\xHH" (a backslash, "x" and two lower-case hex digits), as the log writes it.
std::string json_string(std::string_view text);
/// Appends `text` escaped as the inside of a JSON string (the quotes are the caller's).
void append_json_escaped(std::string& out, std::string_view text);
/// Shortest text that reads back to the same double; whole numbers keep ".0"; non-finite is null.
std::string json_double(double value);

}  // namespace korvelin
