/*
 * Checks a creation request in order: output pointer, thread initialisation, class and context,
 * then aggregation. Only a request that passes them all reaches the module loader, and each later
 * failure leaves the caller's pointer null.
 */
#include "class_table.h"
#include "in_process_server.h"
#include "support/trace.h"
#include "win_com.h"

HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID iid,
                         LPVOID* object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (!device::ComInitialisedOnThisThread()) return CO_E_NOTINITIALIZED;
    const device::ComClass* found = device::FindComClass(clsid);
    // All classes here are in-process servers and none can be aggregated.
    if (found == nullptr || (context & CLSCTX_INPROC_SERVER) == 0) {
        device::Trace("com", "class {%08X-...} not available in context %u", clsid.Data1, context);
        return REGDB_E_CLASSNOTREG;
    }
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    return device::CreateModuleInstance(found->module, clsid, iid, object);
}
