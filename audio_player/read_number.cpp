#include <cstdint>

#include "melorin.h"

namespace {

bool IsWhiteSpace(WCHAR c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

}  // namespace

INT ReadNumber(LPCWSTR text) {
    while (IsWhiteSpace(*text)) ++text;
    bool negative = false;
    if (*text == u'+' || *text == u'-') negative = *text++ == u'-';
    // Magnitudes up to 2^31 are kept exactly; beyond, the value sticks at the range's end.
    const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
    std::int64_t magnitude = 0;
    for (; *text >= u'0' && *text <= u'9'; ++text) {
        magnitude = magnitude * 10 + (*text - u'0');
        if (magnitude > limit) magnitude = limit;
    }
    return static_cast<INT>(negative ? -magnitude : magnitude);
}
