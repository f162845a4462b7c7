/*
 * Finds a class identifier in a fixed table pairing it with the module that serves it, or gives
 * null.
 */
#include "class_table.h"

#include "win_dshow.h"

namespace device {
namespace {

const ComClass kClasses[] = {
    {&CLSID_FilterGraph, "libdevice_media.so"},
};

}  // namespace

const ComClass* FindComClass(REFCLSID clsid) {
    for (const ComClass& entry : kClasses) {
        if (IsEqualGUID(*entry.clsid, clsid)) return &entry;
    }
    return nullptr;
}

}  // namespace device
