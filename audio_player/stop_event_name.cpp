#include "melorin.h"

void FormatStopEventName(WCHAR (&name)[kStopEventNameLength], INT referenceId) {
    const char16_t prefix[] = u"MelorinStop";
    int length = 0;
    for (const char16_t* c = prefix; *c != 0; ++c) name[length++] = *c;
    // The plain signed decimal of the id; unsigned so that the lowest id needs no special case.
    std::uint32_t magnitude = static_cast<std::uint32_t>(referenceId);
    if (referenceId < 0) {
        name[length++] = u'-';
        magnitude = 0u - magnitude;
    }
    WCHAR digits[10];
    int count = 0;
    do {
        digits[count++] = static_cast<WCHAR>(u'0' + magnitude % 10u);
        magnitude /= 10u;
    } while (magnitude != 0);
    while (count > 0) name[length++] = digits[--count];
    name[length] = 0;
}
