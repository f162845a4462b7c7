// The layer's own modules (presenters, the media graph, the reset through logind): shared
// libraries in lib/ beside the program's bin/, loaded only when their part is needed.
#pragma once

namespace device {

// dlopen's handle of the module, or null with dlerror() telling why. The module's path is
// spelt out from the program's own, as built and as installed: left to dlopen's search, a
// sanitizer's interceptor of dlopen becomes the caller whose run path counts, and the
// program's $ORIGIN/../lib is never searched.
void* OpenLayerModule(const char* file);

}  // namespace device
