// The program's layer, handed to the media module by its entry before the module's first object.
#pragma once

namespace device {

struct LayerServices;

namespace media {

void UseLayerServices(const LayerServices* layer);

}  // namespace media
}  // namespace device
