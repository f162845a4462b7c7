// One notification-area icon as a status notifier item: what its item object and its menu
// object share.
#pragma once

#include <gio/gio.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "user/presenter.h"

namespace device::sni {

// A host's menu call that waits for the program to build its menu.
struct WaitingCall {
    GDBusMethodInvocation* invocation;
    enum Kind { Layout, AboutToShow, AboutToShowGroup } kind;
    int parent = 0;
    int depth = -1;
    std::vector<std::string> names;
};

struct Item {
    GDBusConnection* bus = nullptr;
    device::user::TrayIconState state;
    int serial = 0;
    std::string itemPath;
    std::string menuPath;
    guint itemObject = 0;
    guint menuObject = 0;

    std::vector<device::user::MenuItem> menu;  // the program's menu as it built it last
    bool menuBuilt = false;
    guint32 revision = 1;
    bool asking = false;  // the right-button message is on its way to the program
    UINT choice = 0;      // the command to end the program's next tracking with (0: none)
    guint waitSource = 0;
    std::vector<WaitingCall> waiting;
    // The right button went to the program since the item asked; it is known to have built
    // no menu once the program's queue has been worked off with the item still asking.
    bool buttonQueued = false;
};

// Sends a signal of one of the item's objects; a failure is traced.
void Emit(const Item& item, const char* interface, const char* path, const char* signal,
          GVariant* arguments);
// Gives the program the mouse messages the XEmbed icon gives it for the same act.
void SendMouse(const Item& item, std::initializer_list<UINT> messages);
// Has QueueWorkedOff called for each item that asks, once the program has handled every
// message queued so far (its message loop polls the item's sources only with its queue empty).
void WatchProgramQueue();

}  // namespace device::sni
