// The PLC runtime's device-communication library: the calls a client makes to change the
// runtime's state. Results are the library's error codes; 0 means success.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#pragma pack(push, 1)
// The address of a runtime endpoint: the device's network id and the service's port.
typedef struct RuntimeAddress {
    uint8_t netId[6];
    uint16_t port;  // low byte first, as on the device
} RuntimeAddress;
#pragma pack(pop)

int32_t RdxPortOpen(void);
int32_t RdxGetLocalAddress(RuntimeAddress* address);
int32_t RdxSyncWriteControlReq(RuntimeAddress* address, uint16_t runtimeState, uint16_t deviceState,
                               uint32_t dataLength, void* data);

#ifdef __cplusplus
}
#endif
