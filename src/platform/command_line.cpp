#include "platform/process.h"

namespace korvelin::platform {

// The rules of the Microsoft C runtime (since 2008): blanks and tabs separate; a double quote
// toggles quoting, and "" inside quotes gives one quote; 2n backslashes before a quote give n
// backslashes and the quote acts, 2n+1 give n backslashes and a literal quote; other
// backslashes are literal.
std::vector<std::string> split_command_line(const std::string& line) {
    std::vector<std::string> args;
    std::string current;
    bool in_arg = false;
    bool quoted = false;
    std::size_t i = 0;
    const std::size_t n = line.size();
    while (i < n) {
        const char c = line[i];
        if (!quoted && (c == ' ' || c == '\t')) {
            if (in_arg) {
                args.push_back(std::move(current));
                current.clear();
                in_arg = false;
            }
            ++i;
            continue;
        }
        in_arg = true;
        if (c == '\\') {
            std::size_t count = 0;
            while (i < n && line[i] == '\\') {
                ++count;
                ++i;
            }
            if (i < n && line[i] == '"') {
                current.append(count / 2, '\\');
                if (count % 2 == 1) {
                    current.push_back('"');
                    ++i;
                }
            } else {
                current.append(count, '\\');
            }
            continue;
        }
        if (c == '"') {
            if (quoted && i + 1 < n && line[i + 1] == '"') {
                current.push_back('"');
                i += 2;
                continue;
            }
            quoted = !quoted;
            ++i;
            continue;
        }
        current.push_back(c);
        ++i;
    }
    if (in_arg) args.push_back(std::move(current));
    return args;
}

namespace {

void append_quoted(std::string& line, const std::string& arg) {
    line.push_back('"');
    std::size_t backslashes = 0;
    for (const char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes count only before a quote: there they are doubled, and the quote escaped.
        line.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        line.push_back(c);
    }
    // The closing quote follows: backslashes before it are doubled so that it still closes.
    line.append(backslashes * 2, '\\');
    line.push_back('"');
}

}  // namespace

std::string join_command_line(const std::vector<std::string>& args) {
    std::string line;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i > 0) line.push_back(' ');
        const std::string& arg = args[i];
        if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) line += arg;
        else append_quoted(line, arg);
    }
    return line;
}

}  // namespace korvelin::platform
