// Making the filter graph manager, for the class table of COM.
#pragma once

#include "win_com.h"

namespace device::media {

HRESULT CreateFilterGraph(REFIID iid, void** object);

}  // namespace device::media
