// The X11 presenter on a display of the test's own (Xvfb): what it tells the server about the
// tray icon's window, and the work area it reads back. Skipped where Xvfb is not installed.

// GoogleTest before Xlib, whose None would stand for one of its names.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// clang-format on
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "child_process.h"
#include "win_shell.h"
#include "x11/connection.h"
#include "x11/tray_icons.h"
#include "x11/work_area.h"

namespace {

constexpr const char* kXvfb = "/usr/bin/Xvfb";

class PresenterDisplay : public ::testing::Test {
  protected:
    void SetUp() override {
        if (access(kXvfb, X_OK) != 0) GTEST_SKIP() << "Xvfb is not installed";
        xvfb_ = std::make_unique<orv_test::ChildProcess>(
            std::vector<std::string>{kXvfb, "-displayfd", "1", "-screen", "0", "800x600x24",
                                     "-nolisten", "tcp", "-noreset"},
            std::vector<std::string>{});
        ASSERT_TRUE(xvfb_->WaitForOutput("\n", 30000)) << "Xvfb names no display";
        std::string number = xvfb_->OutputSoFar();
        number.erase(number.find('\n'));
        display_ = ":" + number;
        setenv("DISPLAY", display_.c_str(), 1);
        ASSERT_TRUE(device::x11::OpenConnection());
        peer_ = XOpenDisplay(display_.c_str());
        ASSERT_NE(peer_, nullptr);
    }
    void TearDown() override {
        if (peer_ != nullptr) XCloseDisplay(peer_);
    }

    // The window of the test's tray icon, found the way a tray finds it: by _XEMBED_INFO.
    Window IconWindow() {
        XSync(device::x11::Conn().display, False);
        Atom info = XInternAtom(peer_, "_XEMBED_INFO", False);
        Window root = 0, parent = 0, found = 0;
        Window* children = nullptr;
        unsigned count = 0;
        XQueryTree(peer_, DefaultRootWindow(peer_), &root, &parent, &children, &count);
        for (unsigned i = 0; i < count; ++i) {
            int properties = 0;
            Atom* names = XListProperties(peer_, children[i], &properties);
            for (int p = 0; p < properties; ++p) {
                if (names[p] == info) found = children[i];
            }
            if (names != nullptr) XFree(names);
        }
        if (children != nullptr) XFree(children);
        return found;
    }

    // WM_NAME decoded from whichever encoding it is in, and _NET_WM_NAME, both as UTF-8.
    std::string WmName(Window window) {
        // The presenter's requests are handled before the test's own that come after them.
        XSync(device::x11::Conn().display, False);
        XTextProperty text{};
        if (!XGetWMName(peer_, window, &text)) return "(none)";
        char** list = nullptr;
        int count = 0;
        std::string name = "(undecodable)";
        if (Xutf8TextPropertyToTextList(peer_, &text, &list, &count) >= Success && count > 0) {
            name = list[0];
        }
        if (list != nullptr) XFreeStringList(list);
        XFree(text.value);
        return name;
    }
    std::string NetWmName(Window window) {
        XSync(device::x11::Conn().display, False);
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(peer_, window, XInternAtom(peer_, "_NET_WM_NAME", False), 0, 1024, False,
                           XInternAtom(peer_, "UTF8_STRING", False), &type, &format, &count, &after,
                           &data);
        std::string name =
            data != nullptr ? std::string(reinterpret_cast<char*>(data), count) : "(none)";
        if (data != nullptr) XFree(data);
        return name;
    }

    std::unique_ptr<orv_test::ChildProcess> xvfb_;
    std::string display_;
    Display* peer_ = nullptr;
};

device::user::TrayIconState Icon(const std::u16string& tip) {
    device::user::TrayIconState icon;
    icon.window = 0x10;
    icon.id = 1;
    icon.flags = NIF_MESSAGE | NIF_TIP;
    icon.tip = tip;
    return icon;
}

TEST_F(PresenterDisplay, TheIconWindowIsNamedByTheTipAndFollowsIt) {
    const std::string program = program_invocation_short_name;
    struct Step {
        const char* what;
        std::u16string tip;
        std::string name;
    } steps[] = {
        {"the first tip", u"Orvane LM Tool", "Orvane LM Tool"},
        {"a new tip", u"Orvane LM Tool: runtime started", "Orvane LM Tool: runtime started"},
        {"a tip beyond Latin-1", u"Ger\u00e4t \u8a2d\u5099",
         "Ger\xc3\xa4t \xe8\xa8\xad\xe5\x82\x99"},
        {"no tip", u"", program},
    };
    ASSERT_TRUE(device::x11::OnTrayIconAdded(Icon(steps[0].tip)));
    Window window = IconWindow();
    ASSERT_NE(window, 0u);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        ASSERT_TRUE(device::x11::OnTrayIconModified(Icon(step.tip)));
        EXPECT_EQ(WmName(window), step.name);
        EXPECT_EQ(NetWmName(window), step.name);
    }
    XClassHint hint{};
    ASSERT_TRUE(XGetClassHint(peer_, window, &hint));
    EXPECT_STREQ(hint.res_name, program.c_str());  // the program, whatever its tip
    XFree(hint.res_name);
    XFree(hint.res_class);
    device::x11::OnTrayIconDeleted(0x10, 1);
}

TEST_F(PresenterDisplay, TheWorkAreaIsTheManagersLessTheStrutsOfMappedDocks) {
    Window root = DefaultRootWindow(peer_);
    EXPECT_EQ(device::x11::WorkArea().top, 0) << "no manager, no dock: the whole screen";

    long area[8] = {0, 0, 800, 600, 0, 27, 800, 573};  // two desktops, the second current
    long current = 1;
    XChangeProperty(peer_, root, XInternAtom(peer_, "_NET_WORKAREA", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(area), 8);
    XChangeProperty(peer_, root, XInternAtom(peer_, "_NET_CURRENT_DESKTOP", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(&current), 1);
    Window dock = XCreateSimpleWindow(peer_, root, 0, 576, 800, 24, 0, 0, 0);
    long strut[12] = {0, 0, 0, 24, 0, 0, 0, 0, 0, 0, 0, 799};
    XChangeProperty(peer_, dock, XInternAtom(peer_, "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL,
                    32, PropModeReplace, reinterpret_cast<unsigned char*>(strut), 12);
    XSync(peer_, False);
    RECT unmapped = device::x11::WorkArea();
    EXPECT_EQ(unmapped.top, 27);
    EXPECT_EQ(unmapped.bottom, 600) << "an unmapped dock reserves nothing";

    XMapWindow(peer_, dock);
    XSync(peer_, False);
    RECT mapped = device::x11::WorkArea();
    EXPECT_EQ(mapped.left, 0);
    EXPECT_EQ(mapped.top, 27);
    EXPECT_EQ(mapped.right, 800);
    EXPECT_EQ(mapped.bottom, 576);
}

}  // namespace
