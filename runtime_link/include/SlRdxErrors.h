// The runtime library's own error codes. 0 is success; the negative values below are the
// library's transport failures. Any other non-zero value is the runtime endpoint's refusal code,
// passed through unchanged (an endpoint may also refuse with a negative code).
#pragma once

#define RDX_OK 0
// Nothing listens at the endpoint's socket path: it is missing, not a socket, or refused; over
// TCP, the address refuses the connection or cannot be reached.
#define RDX_E_NO_ENDPOINT (-1)
// The endpoint did not answer completely within the time-out (DEVICE_RUNTIME_TIMEOUT_MS).
#define RDX_E_TIMEOUT (-2)
// The endpoint's answer is not one the protocol allows, or it closed without one.
#define RDX_E_PROTOCOL (-3)
// The connection failed otherwise: the socket could not be made, or it broke while sending.
#define RDX_E_TRANSPORT (-4)
// A call's arguments are unusable: no address record, data length without data, too much data.
#define RDX_E_INVALID_ARGUMENT (-5)
// The socket path is empty or longer than a Unix socket address can hold, or a tcp: address
// names no usable host and port.
#define RDX_E_SOCKET_PATH (-6)
// The socket exists but this user may not connect to it.
#define RDX_E_ACCESS_DENIED (-7)
