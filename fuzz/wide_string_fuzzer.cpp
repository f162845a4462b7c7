// The conversions between UTF-8 and UTF-16: any bytes survive the round trip through UTF-16
// unchanged (invalid ones as the lone surrogates U+DC80..U+DCFF), and any UTF-16 text, taken
// as little-endian code units of the input, converts to UTF-8 that converts back to the same
// UTF-8 again.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "support/wide_string.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::u16string wide = device::WideFromUtf8(bytes);
    FUZZ_CHECK(wide.size() <= bytes.size());
    FUZZ_CHECK(device::Utf8FromWide(wide) == bytes);

    std::u16string units;
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        units.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    }
    std::string utf8 = device::Utf8FromWide(units);
    FUZZ_CHECK(utf8.size() <= 3 * units.size());
    FUZZ_CHECK(device::Utf8FromWide(device::WideFromUtf8(utf8)) == utf8);
    units.push_back(0);
    FUZZ_CHECK(device::WideLength(units.c_str()) == units.find(u'\0'));
    return 0;
}
