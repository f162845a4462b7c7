// Icon images as a StatusNotifierItem carries them: a(iiay), each image its width, height and
// ARGB32 pixels in network byte order.
#pragma once

#include <gio/gio.h>

#include <vector>

#include "user/presenter.h"

namespace device::sni {

// Every size of the icon (its group's sizes, else the image itself); a floating a(iiay).
GVariant* IconPixmaps(const device::user::TrayIconState& icon);

}  // namespace device::sni
