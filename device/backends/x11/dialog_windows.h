// The X windows that show the core's dialogs and their controls.
#pragma once

#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>

#include <string>
#include <vector>

#include "user/presenter.h"

namespace device::x11 {

struct ShownWindow {
    HWND hwnd = 0;
    Window xid = 0;
    HWND parent = 0;  // 0 for a top-level window
    HWND owner = 0;
    device::user::WindowKind kind = device::user::WindowKind::Other;
    DWORD style = 0;
    DWORD exStyle = 0;
    int id = 0;
    RECT rect{};  // as the core has it: client area on the screen, or within the parent
    std::u16string text;
    bool visible = false;
    bool enabled = true;
    XftFont* font = nullptr;

    bool mapped = false;         // the server has it viewable (MapNotify seen)
    bool activateOnMap = false;  // the core made it the foreground window before it was mapped
    bool withdrawn = true;       // we unmapped it, or it has not been shown yet
    bool fitted = false;         // the stand-in font's text widths have been allowed for
    int extraWidth = 0;          // pixels beyond the core's client width, for wider text
    int extraHeight = 0;         // pixels below the client area, for the caption OK stand-in
    int drawnWidth = 0;          // a static text's width as widened for the stand-in font

    bool hover = false;
    bool pressed = false;

    bool hasBigIcon = false;
    bool hasSmallIcon = false;
    device::user::IconImage bigIcon;  // also the picture of a static icon control
    device::user::IconImage smallIcon;
    std::vector<device::user::IconImage> iconSizes;  // every size of the icons' group

    Window okButton = 0;  // the caption OK button's stand-in (WS_EX_CAPTIONOKBTN)
    RECT okRect{};
    bool okHover = false;
    bool okPressed = false;
};

ShownWindow* FindShown(HWND hwnd);
ShownWindow* FindShownByXid(Window xid);
// The dialog whose caption OK stand-in this X window is, or null.
ShownWindow* FindByOkButton(Window xid);

// Presenter entries.
void OnWindowCreated(const device::user::WindowState& state);
void OnWindowDestroyed(HWND window);
void OnWindowShown(HWND window, bool visible);
void OnWindowMoved(HWND window, const RECT& rect);
void OnWindowEnabled(HWND window, bool enabled);
void OnTextChanged(HWND window, const std::u16string& text);
void OnFocusChanged(HWND from, HWND to);
void OnActivated(HWND window);
void OnIconSet(HWND window, int which, const device::user::IconImage* image,
               const std::vector<device::user::IconImage>& sizes);

// Painting (control_painting.cpp).
void PaintWindow(const ShownWindow& window);
void PaintOkButton(const ShownWindow& dialog);
void Repaint(HWND window);

}  // namespace device::x11
