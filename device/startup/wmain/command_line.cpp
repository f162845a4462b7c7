#include "wmain_entry.h"

namespace device {

std::vector<std::u16string> SplitCommandLine(std::u16string_view commandLine) {
    std::vector<std::u16string> arguments;
    std::u16string current;
    bool inArgument = false;
    bool quoting = false;
    for (char16_t unit : commandLine) {
        if (!quoting && (unit == u' ' || unit == u'\t')) {
            if (inArgument) arguments.push_back(std::move(current));
            current.clear();
            inArgument = false;
            continue;
        }
        inArgument = true;
        if (unit == u'"') {
            quoting = !quoting;
        } else {
            current += unit;
        }
    }
    if (inArgument) arguments.push_back(std::move(current));
    return arguments;
}

}  // namespace device
