// CoInitializeEx and CoUninitialize: one apartment kind per thread, counted.
#include "support/trace.h"
#include "win_com.h"

namespace {

struct Apartment {
    int count = 0;
    bool multithreaded = false;
};

// Each thread has its own count and kind, so initialising one thread does nothing for another.
thread_local Apartment apartment;

}  // namespace

HRESULT CoInitializeEx(LPVOID reserved, DWORD coInit) {
    if (reserved != nullptr || (coInit & ~COINIT_APARTMENTTHREADED & ~0xCu) != 0) {
        return E_INVALIDARG;
    }
    bool multithreaded = (coInit & COINIT_APARTMENTTHREADED) == 0;
    if (apartment.count > 0) {
        // The refused call leaves the count alone, so it needs no matching CoUninitialize.
        if (apartment.multithreaded != multithreaded) return RPC_E_CHANGED_MODE;
        ++apartment.count;
        // S_FALSE is still a success and was counted, so it needs its own CoUninitialize.
        return S_FALSE;
    }
    apartment.count = 1;
    apartment.multithreaded = multithreaded;
    device::Trace("com", "initialised, %s apartment", multithreaded ? "multithreaded" : "single");
    return S_OK;
}

void CoUninitialize() {
    // A surplus call is ignored, which keeps the count from going below zero.
    if (apartment.count == 0) return;
    if (--apartment.count == 0) device::Trace("com", "uninitialised");
}

namespace device {

bool ComInitialisedOnThisThread() { return apartment.count > 0; }

}  // namespace device
