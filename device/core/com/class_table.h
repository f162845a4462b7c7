// The in-process classes that CoCreateInstance can make, by class identifier, and the module of
// the layer that serves each (com/in_process_server.h).
#pragma once

#include "win_com.h"

namespace device {

bool ComInitialisedOnThisThread();

struct ComClass {
    const CLSID* clsid;
    const char* module;  // a shared library in lib/ beside the program's bin/
};

// The classes this system provides.
const ComClass* FindComClass(REFCLSID clsid);

}  // namespace device
