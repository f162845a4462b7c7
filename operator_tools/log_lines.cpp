#include "log_lines.h"

namespace operator_tools {
namespace {

constexpr std::size_t kStampUnits = 21;  // "(dd/mm/YYYY HH:MM:SS)"

char16_t UnitAt(const std::string& bytes, std::size_t offset) {
    return static_cast<char16_t>(static_cast<unsigned char>(bytes[offset]) |
                                 (static_cast<unsigned char>(bytes[offset + 1]) << 8));
}

std::u16string Units(const std::string& bytes, std::size_t begin, std::size_t end) {
    std::u16string text;
    text.reserve((end - begin) / 2);
    for (std::size_t offset = begin; offset + 1 < end; offset += 2) {
        text.push_back(UnitAt(bytes, offset));
    }
    return text;
}

}  // namespace

std::string Utf16LeBytes(std::u16string_view text) {
    std::string bytes;
    bytes.reserve(text.size() * 2);
    for (char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

std::u16string_view MessageOf(std::u16string_view line) {
    if (line.size() >= kStampUnits + 2 && line.front() == u'(' && line[kStampUnits - 1] == u')' &&
        line.substr(kStampUnits, 2) == u": ") {
        return line.substr(kStampUnits + 2);
    }
    if (line.starts_with(u": ")) return line.substr(2);
    return line;
}

void LogLineSplitter::Feed(std::string_view bytes) { pending_.append(bytes); }

std::vector<std::u16string> LogLineSplitter::TakeLines() {
    std::vector<std::u16string> lines;
    std::size_t begin = 0;
    for (std::size_t offset = 0; offset + 1 < pending_.size(); offset += 2) {
        if (UnitAt(pending_, offset) != u'\n') continue;
        if (skipping_) {
            skipping_ = false;
        } else {
            lines.push_back(Units(pending_, begin, offset));
        }
        begin = offset + 2;
    }
    pending_.erase(0, begin);
    return lines;
}

std::u16string LogLineSplitter::Rest() const {
    if (skipping_) return {};
    std::u16string rest = Units(pending_, 0, pending_.size());
    if (!rest.empty() && rest.back() >= 0xD800 && rest.back() <= 0xDBFF) rest.pop_back();
    return rest;
}

void LogLineSplitter::Clear() {
    pending_.clear();
    skipping_ = false;
}

}  // namespace operator_tools
