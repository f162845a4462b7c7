// The resources of the program's modules: the .res image a program embeds is registered once
// at start-up and served by FindResourceW, LoadResource, LockResource and SizeofResource.
#pragma once

#include <cstddef>

#include "kernel/result.h"
#include "res_file.h"
#include "win_types.h"

namespace device::resources {

// The language the resources are looked up in first (English (United States)).
inline constexpr WORD kPreferredLanguage = 1033;

// Registers a .res image as a module; the first one registered is the program's own module
// (GetModuleHandleW(NULL)). The image must outlive the process. Returns 0 if it is malformed.
HMODULE RegisterModuleResources(const void* image, std::size_t size);

// Looks a resource up by type and name (the forms FindResourceW accepts) in the module (0 for
// the program's own), preferring kPreferredLanguage, then the neutral language, then any.
// Fails with the code FindResourceW sets.
Result<ResourceEntry> FindEntry(HMODULE module, const WCHAR* type, const WCHAR* name);
Result<ResourceEntry> FindEntryByOrdinal(HMODULE module, WORD type, WORD name);

}  // namespace device::resources
