#include <optional>
#include <string_view>

#include "platform/staged_file.h"
#include "platform/text.h"

namespace korvelin::platform {
namespace {

constexpr std::string_view kTag = ".dl-";
constexpr std::size_t kTagDigits = 6;
constexpr std::size_t kLongestName = 255;  // bytes: a UTF-16 name of Windows is never longer

// The part of the name that the temporary's name keeps: all of it unless the temporary would
// be longer than a name may be, then its start, cut between characters.
std::string_view kept_part(std::string_view name) {
    const std::size_t room = kLongestName - 1 - kTag.size() - kTagDigits;
    if (name.size() <= room) return name;
    std::size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    return name.substr(0, cut);
}

bool is_tag_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); }

}  // namespace

std::string temporary_name(std::string_view name, std::uint64_t tag) {
    std::string temp = ".";
    temp += kept_part(name);
    temp += kTag;
    for (std::size_t i = 0; i < kTagDigits; ++i, tag /= 36) temp += "0123456789abcdefghijklmnopqrstuvwxyz"[tag % 36];
    return temp;
}

std::string temporaries_key(std::string_view name) { return file_name_key(kept_part(name)); }

std::optional<std::string> temporary_owner_key(std::string_view entry) {
    if (entry.size() < 1 + kTag.size() + kTagDigits || entry.front() != '.') return std::nullopt;
    const auto tag_at = entry.size() - kTagDigits - kTag.size();
    if (entry.substr(tag_at, kTag.size()) != kTag) return std::nullopt;
    for (const char c : entry.substr(tag_at + kTag.size()))
        if (!is_tag_digit(c)) return std::nullopt;
    const auto kept = entry.substr(1, tag_at - 1);
    if (kept.empty()) return std::nullopt;
    return file_name_key(kept);
}

bool is_temporary_of(std::string_view entry, std::string_view name) {
    const auto owner = temporary_owner_key(entry);
    return owner && *owner == temporaries_key(name);
}

}  // namespace korvelin::platform
