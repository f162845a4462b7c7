// The program's layer as the media module reaches it: the services COM handed in with the
// module's table (com/layer_services.h), before the module's first object.
#pragma once

#include "com/layer_services.h"

namespace device::media {

const LayerServices& Layer();

}  // namespace device::media
