// The in-process classes that CoCreateInstance can make, by class identifier.
#pragma once

#include "win_com.h"

namespace device {

bool ComInitialisedOnThisThread();

struct ComClass {
    const CLSID* clsid;
    // Makes a new object and asks it for iid; the result of that QueryInterface.
    HRESULT (*create)(REFIID iid, void** object);
};

// The classes this system provides.
const ComClass* FindComClass(REFCLSID clsid);

}  // namespace device
