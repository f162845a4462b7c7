#include <algorithm>

#include "wmain_entry.h"

namespace device {

void RemoveQuotes(std::u16string* argument) {
    argument->erase(std::remove(argument->begin(), argument->end(), u'"'), argument->end());
}

}  // namespace device
