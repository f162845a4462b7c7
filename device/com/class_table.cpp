/*
 * Finds a class identifier in a fixed table pairing it with the function that makes its objects,
 * or gives null.
 */
#include "class_table.h"

#include "filter_graph_factory.h"
#include "win_dshow.h"

namespace device {
namespace {

const ComClass kClasses[] = {
    {&CLSID_FilterGraph, media::CreateFilterGraph},
};

}  // namespace

const ComClass* FindComClass(REFCLSID clsid) {
    for (const ComClass& entry : kClasses) {
        if (IsEqualGUID(*entry.clsid, clsid)) return &entry;
    }
    return nullptr;
}

}  // namespace device
