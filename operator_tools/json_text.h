// JSON text for orvlm-send --json: strings escaped as RFC 8259 asks, nothing more.
#pragma once

#include <string>
#include <string_view>

namespace operator_tools {

// `text` (UTF-8) as a JSON string with its quotes: '"', '\' and the controls escaped.
std::string JsonString(std::string_view text);

}  // namespace operator_tools
