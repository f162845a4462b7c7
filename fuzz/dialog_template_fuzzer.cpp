// The dialog template parser over any bytes, in both forms (DLGTEMPLATE and DLGTEMPLATEEX).
// The input buffer is exactly as long as the input, so a read past the limit is caught.
#include <cstdint>

#include "fuzz_support.h"
#include "user/dialog_template.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    device::user::DialogTemplate parsed;
    if (!device::user::ParseDialogTemplate(data, size, &parsed)) return 0;
    // Every item takes at least its fixed part, so a template cannot claim more than fits.
    FUZZ_CHECK(parsed.items.size() * 18 <= size);
    for (const device::user::DialogItem& item : parsed.items) {
        FUZZ_CHECK(item.creationData.size() <= size);
    }
    return 0;
}
