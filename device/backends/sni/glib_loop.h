// The status notifier presenter's GLib main context, run by the window-owning thread's
// message loop: its descriptors are polled with the loop's own, its time-outs through a timer
// descriptor, and its sources (D-Bus method calls, replies, signals) are dispatched on that
// thread only. GDBus reads and writes the socket on a worker thread of its own, which touches
// nothing but the context: it hands each message over by waking it.
#pragma once

#include <glib.h>

namespace device::sni {

// The context, made on the first call and not yet anybody's: the thread that connects to the
// bus makes it its default while it does, so that what the connection itself reports later
// (its closing) comes to the context. Nothing else may use it before AttachMainContext.
GMainContext* MakeMainContext();

// Creates the context unless MakeMainContext did, makes it the thread's default (GDBus objects
// registered from here on dispatch on it) and joins it to the message loop. Call it on the
// window-owning thread.
bool AttachMainContext();
GMainContext* MainContext();
// Undoes AttachMainContext (the presenter found no bus to use): the message loop no longer
// polls for the context, which is no longer the thread's default.
void DetachMainContext();

// Dispatches what is ready and polls afresh; call it after adding a source from outside a
// dispatch (a time-out, an asynchronous call), so that its time is watched.
void RunMainContext();

}  // namespace device::sni
