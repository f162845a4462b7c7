// Modules that serve the layer's classes, loaded when the first object of one of their classes
// is made: a program that never makes one never loads the module, nor what the module links
// (GStreamer, for the media graph). A module, once loaded, stays for the life of the process.
#pragma once

#include "win_com.h"

namespace device {

// Makes an object of the class in the module (a file name in lib/ beside the program's bin/);
// HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND) when the module cannot be loaded or is of another
// build, HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND) when it has no entry (kernel/layer_module.h).
HRESULT CreateModuleInstance(const char* module, REFCLSID clsid, REFIID iid, void** object);

}  // namespace device
