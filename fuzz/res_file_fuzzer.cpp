// The .res parser over any bytes: every entry it hands out lies inside the image, and the
// dialog templates among them go on to the template parser, as the dialog manager passes them.
#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "resources/res_file.h"
#include "user/dialog_template.h"

namespace {

constexpr WORD kDialogType = 5;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<device::resources::ResourceEntry> entries;
    if (!device::resources::ParseResFile(data, size, &entries)) {
        FUZZ_CHECK(entries.empty());
        return 0;
    }
    for (const device::resources::ResourceEntry& entry : entries) {
        FUZZ_CHECK(entry.data >= data && entry.data <= data + size);
        FUZZ_CHECK(entry.size <= static_cast<std::size_t>(data + size - entry.data));
        if (!entry.name.isOrdinal) {
            std::u16string name = entry.name.text;
            device::resources::ResourceName again =
                device::resources::NameFromArgument(name.c_str());
            // A name given as "#<digits>" stands for an ordinal; any other comes back the same.
            if (!again.isOrdinal) FUZZ_CHECK(device::resources::SameName(again, entry.name));
        }
        if (entry.type.isOrdinal && entry.type.ordinal == kDialogType) {
            device::user::DialogTemplate parsed;
            (void)device::user::ParseDialogTemplate(entry.data, entry.size, &parsed);
        }
    }
    return 0;
}
