// A pop-up menu as an override-redirect window that holds the pointer and the keyboard while
// it is open: chosen by a click or by keys, dismissed by Escape or a click outside.
#pragma once

#include <X11/Xlib.h>

#include <vector>

#include "user/presenter.h"

namespace device::x11 {

class PopupMenu {
  public:
    enum class Outcome { Open, Chosen, Cancelled };

    PopupMenu(std::vector<device::user::MenuItem> items, POINT anchor, UINT flags);
    ~PopupMenu();
    PopupMenu(const PopupMenu&) = delete;
    PopupMenu& operator=(const PopupMenu&) = delete;

    // Maps the menu and takes the pointer and keyboard; false if it cannot be shown.
    bool Open();
    // Whether the event belongs to the menu (while open, every pointer and key event does).
    bool Owns(const XEvent& event) const { return event.xany.window == window_; }
    Outcome Handle(XEvent& event);
    UINT Choice() const { return choice_; }
    Window XWindow() const { return window_; }

  private:
    struct Row {
        int top = 0;
        int height = 0;
    };
    bool Selectable(int index) const;
    int ItemAt(int x, int y) const;
    void Highlight(int index);
    void Step(int direction);
    void Paint();
    Outcome Choose(int index);

    std::vector<device::user::MenuItem> items_;
    std::vector<Row> rows_;
    int width_ = 0;
    int height_ = 0;
    int highlighted_ = -1;
    UINT choice_ = 0;
    Window window_ = 0;
    bool grabbed_ = false;
};

// Where a menu of this size goes for the anchor and the TPM_ alignment flags, kept inside the
// area (the screen's work area: flipped to the other side of the anchor where it would not fit,
// then moved in). The anchor may lie outside the area, in a panel.
POINT PlaceMenu(POINT anchor, UINT flags, int width, int height, const RECT& area);

// Item layout of menus, for the core's placement.
void MenuItemMetrics(int* width, int* height);

}  // namespace device::x11
