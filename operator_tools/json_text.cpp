#include "json_text.h"

#include <cstdio>

namespace operator_tools {

std::string JsonString(std::string_view text) {
    std::string json = "\"";
    for (char c : text) {
        unsigned char unit = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            json += '\\';
            json += c;
        } else if (c == '\n') {
            json += "\\n";
        } else if (c == '\t') {
            json += "\\t";
        } else if (unit < 0x20 || unit == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", unit);
            json += escaped;
        } else {
            json += c;
        }
    }
    return json + "\"";
}

}  // namespace operator_tools
