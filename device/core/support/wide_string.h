// Conversions between the platform's UTF-16 text and the UTF-8 of Linux names and output.
//
// Bytes that are not valid UTF-8 become the lone surrogates U+DC80..U+DCFF and turn back into
// the same bytes, so any Linux file name survives the round trip unchanged.
#pragma once

#include <string>
#include <string_view>

namespace device {

std::u16string WideFromUtf8(std::string_view utf8);
std::string Utf8FromWide(std::u16string_view wide);
// For text shown to a person (a log line on a terminal): every lone surrogate becomes U+FFFD,
// so the result is always valid UTF-8.
std::string Utf8TextFromWide(std::u16string_view wide);
std::size_t WideLength(const char16_t* text);

}  // namespace device
