// The layer's own modules (presenters, the media graph, the reset through logind): shared
// libraries in lib/ beside the program's bin/, loaded only when their part is needed.
#pragma once

namespace device {

// dlopen's handle of the module, or null with dlerror() telling why. As built, the module's
// path is spelt out from the program's own (lib/ beside bin/): left to dlopen's search, a
// sanitizer's interceptor of dlopen becomes the caller whose run path counts. As installed,
// the modules lie in the private folder that the program's run path names, where that search
// finds them.
void* OpenLayerModule(const char* file);

}  // namespace device
