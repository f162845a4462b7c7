// The window manager core's own contracts that the shell leans on: pop-up menu placement,
// the menu loop's end on a choice, the notification area's record keeping, refusal of malformed
// dialog templates, and the dialog font a presenter is told of.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "resource.h"
#include "shell_fixture.h"

namespace {

struct PlacementRow {
    const char* name;
    UINT flags;
    POINT at;
    RECT expected;  // for two items of 120 x 20 on a 640 x 480 screen
};

const PlacementRow kPlacements[] = {
    {"top_left", TPM_LEFTALIGN | TPM_TOPALIGN, {100, 100}, {100, 100, 220, 140}},
    {"bottom_left", TPM_BOTTOMALIGN, {100, 100}, {100, 60, 220, 100}},
    {"right", TPM_RIGHTALIGN, {300, 100}, {180, 100, 300, 140}},
    {"centre", TPM_CENTERALIGN | TPM_VCENTERALIGN, {300, 100}, {240, 80, 360, 120}},
    {"bottom_left_at_the_top_edge_moves_in", TPM_BOTTOMALIGN, {10, 5}, {10, 0, 130, 40}},
    {"past_the_right_edge_moves_in", TPM_LEFTALIGN, {600, 100}, {520, 100, 640, 140}},
    {"the_lowest_position_moves_in",
     TPM_RIGHTALIGN | TPM_BOTTOMALIGN,
     {INT_MIN, INT_MIN},
     {0, 0, 120, 40}},
    {"the_highest_position_moves_in", TPM_CENTERALIGN, {INT_MAX, INT_MAX}, {520, 440, 640, 480}},
};

class MenuPlacement : public ShellTest, public ::testing::WithParamInterface<PlacementRow> {};

TEST_P(MenuPlacement, FollowsTheAlignmentFlagsAndStaysOnTheScreen) {
    const PlacementRow& row = GetParam();
    HMENU menu = CreatePopupMenu();
    ASSERT_NE(menu, 0u);
    AppendMenuW(menu, MF_STRING, 1, u"One");
    AppendMenuW(menu, MF_STRING, 2, u"Two");
    EXPECT_TRUE(TrackPopupMenuEx(menu, row.flags, row.at.x, row.at.y, window, nullptr));
    ASSERT_EQ(orv_test::Record().menus.size(), 1u);
    const RECT& placed = orv_test::Record().menus[0].rect;
    EXPECT_EQ(placed.left, row.expected.left);
    EXPECT_EQ(placed.top, row.expected.top);
    EXPECT_EQ(placed.right, row.expected.right);
    EXPECT_EQ(placed.bottom, row.expected.bottom);
    DestroyMenu(menu);
}

INSTANTIATE_TEST_SUITE_P(Core, MenuPlacement, ::testing::ValuesIn(kPlacements),
                         [](const auto& row) { return std::string(row.param.name); });

// A presenter that shows the menu itself hands the choice in from its input, which the menu's
// loop may work off while it only looks for messages; the menu then ends with that choice and
// waits for no further input. A watchdog wakes the loop if it does wait, so that the fault
// fails the test rather than hanging it.
TEST_F(ShellTest, AMenuChoiceInTheInputWorkedOffByALookForMessagesEndsTheMenu) {
    HMENU menu = CreatePopupMenu();
    ASSERT_NE(menu, 0u);
    AppendMenuW(menu, MF_STRING, 7, u"Seven");
    orv_test::Record().menuAnswer = device::user::kMenuPending;
    orv_test::Script({[] { device::user::InputMenuChoice(7); }});
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    bool woken = false;
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        if (ended.wait_for(lock, std::chrono::seconds(5), [&] { return done; })) return;
        woken = true;
        PostMessageW(window, WM_NULL, 0, 0);
    });
    BOOL choice = TrackPopupMenuEx(menu, TPM_RETURNCMD, 10, 10, window, nullptr);
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    ended.notify_all();
    watchdog.join();
    EXPECT_EQ(choice, 7);
    EXPECT_FALSE(woken) << "the menu waited for input after its choice";
    DestroyMenu(menu);
}

TEST_F(ShellTest, NotificationAreaKeepsOneIconPerWindowAndId) {
    NOTIFYICONDATAW record{};
    record.cbSize = sizeof record;
    record.hWnd = window;
    record.uID = 7;
    record.uFlags = NIF_MESSAGE | NIF_TIP;
    record.uCallbackMessage = WM_APP + 1;
    std::memcpy(record.szTip, u"First", sizeof u"First");
    EXPECT_TRUE(Shell_NotifyIconW(NIM_ADD, &record));
    EXPECT_FALSE(Shell_NotifyIconW(NIM_ADD, &record)) << "a second add of the same icon";

    // A modification of the tip alone keeps the call-back message.
    record.uFlags = NIF_TIP;
    record.uCallbackMessage = 0;
    std::memcpy(record.szTip, u"Second", sizeof u"Second");
    EXPECT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &record));
    device::user::TrayIconState icon;
    ASSERT_TRUE(device::user::NotificationAreaFind(window, 7, &icon));
    EXPECT_EQ(device::Utf8FromWide(icon.tip), "Second");
    EXPECT_EQ(icon.callbackMessage, WM_APP + 1);

    // A tip without a terminator is cut to the field's 63 characters.
    for (WCHAR& c : record.szTip) c = u'x';
    EXPECT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &record));
    ASSERT_TRUE(device::user::NotificationAreaFind(window, 7, &icon));
    EXPECT_EQ(icon.tip.size(), 63u);

    EXPECT_TRUE(Shell_NotifyIconW(NIM_DELETE, &record));
    EXPECT_FALSE(Shell_NotifyIconW(NIM_DELETE, &record));
    EXPECT_FALSE(Shell_NotifyIconW(NIM_MODIFY, &record));

    record.cbSize = 88;  // a shorter record is not this platform's
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(Shell_NotifyIconW(NIM_ADD, &record));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    record.cbSize = sizeof record;
    record.hWnd = 0x7FFF0000u;
    EXPECT_FALSE(Shell_NotifyIconW(NIM_ADD, &record)) << "no such window";
}

TEST(WindowCore, MalformedTemplatesMakeNoWindow) {
    HRSRC found = FindResourceW(0, MAKEINTRESOURCEW(IDD_CONTROL), RT_DIALOG);
    const auto* bytes = static_cast<const BYTE*>(LockResource(LoadResource(0, found)));
    const DWORD size = SizeofResource(0, found);
    device::user::DialogTemplate parsed;
    // Every cut short of the whole template is refused, never read past.
    for (DWORD cut = 0; cut < size - 2; ++cut) {
        EXPECT_FALSE(device::user::ParseDialogTemplate(bytes, cut, &parsed)) << cut;
    }
    EXPECT_TRUE(device::user::ParseDialogTemplate(bytes, size, &parsed));
    SetLastError(0xdeadbeef);
    EXPECT_EQ(CreateDialogIndirectParamW(0, nullptr, 0, ControlDlgProc, 0), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

INT_PTR CALLBACK QuietDlgProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

const void* TemplateOf(int id) {
    return LockResource(LoadResource(0, FindResourceW(0, MAKEINTRESOURCEW(id), RT_DIALOG)));
}

// What a presenter that fills only WindowCreated is told; its other entries stay the null
// presenter's.
std::vector<device::user::WindowState>& Created() {
    static std::vector<device::user::WindowState> created;
    return created;
}

const device::user::Presenter& CreationRecorder() {
    static const device::user::Presenter presenter = [] {
        device::user::Presenter p;
        p.name = "creation recorder";
        p.WindowCreated = [](const device::user::WindowState& state) {
            Created().push_back(state);
        };
        return p;
    }();
    return presenter;
}

TEST(WindowCore, ADialogCarriesItsTemplateFontToThePresenter) {
    // A template without DS_SETFONT and without items: style, extended style, item count,
    // x, y, cx, cy, then no menu, the default class and an empty title.
    alignas(4)
        const WORD noFont[] = {LOWORD(WS_POPUP), HIWORD(WS_POPUP), 0, 0, 0, 0, 0, 40, 20, 0, 0, 0};
    struct Case {
        const char* what;
        const void* templateBytes;
        std::optional<std::string> face;
        int pointSize;
    } cases[] = {
        {"the control window", TemplateOf(IDD_CONTROL), "MS Shell Dlg", 8},
        {"the About box", TemplateOf(IDD_ABOUTBOX), "MS Sans Serif", 8},
        {"a template naming no font", noFont, std::nullopt, 0},
    };
    device::user::SetPresenter(&CreationRecorder());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Created().clear();
        HWND dialog = CreateDialogIndirectParamW(0, static_cast<LPCDLGTEMPLATEW>(c.templateBytes),
                                                 0, QuietDlgProc, 0);
        ASSERT_NE(dialog, 0u);
        ASSERT_FALSE(Created().empty());
        const device::user::WindowState& top = Created().front();
        EXPECT_EQ(top.window, dialog);
        ASSERT_EQ(top.font.has_value(), c.face.has_value());
        if (c.face) {
            EXPECT_EQ(device::Utf8FromWide(top.font->face), *c.face);
            EXPECT_EQ(top.font->pointSize, c.pointSize);
        }
        // The controls are drawn with their dialog's font and name none of their own.
        for (std::size_t i = 1; i < Created().size(); ++i) {
            EXPECT_EQ(Created()[i].parent, dialog);
            EXPECT_FALSE(Created()[i].font.has_value());
        }
        DestroyWindow(dialog);
    }
    device::user::SetPresenter(nullptr);
}

// A handle that names nothing fails each call the platform's way: the call's failure result
// and the code of the kind of handle; a lookup inside the layer never sets it itself.
TEST_F(ShellTest, AHandleThatNamesNothingFailsEachCallWithItsCode) {
    // A pop-up without items: style, extended style, item count, x, y, cx, cy, no menu, the
    // default class, an empty title.
    alignas(4) static const WORD kEmpty[] = {
        LOWORD(WS_POPUP), HIWORD(WS_POPUP), 0, 0, 0, 0, 0, 40, 20, 0, 0, 0};
    const auto* empty = reinterpret_cast<LPCDLGTEMPLATEW>(kEmpty);
    HWND gone = CreateDialogIndirectParamW(0, empty, 0, QuietDlgProc, 0);
    ASSERT_NE(gone, 0u);
    ASSERT_TRUE(DestroyWindow(gone));
    HMENU menu = CreatePopupMenu();
    ASSERT_TRUE(DestroyMenu(menu));
    HMENU live = CreatePopupMenu();
    AppendMenuW(live, MF_STRING, 1, u"One");
    ACCEL key{FVIRTKEY, 'A', 1};
    HACCEL table = CreateAcceleratorTableW(&key, 1);
    ASSERT_TRUE(DestroyAcceleratorTable(table));
    HACCEL kept = CreateAcceleratorTableW(&key, 1);
    MSG keyDown{gone, WM_KEYDOWN, 'A', 0, 0, {}};
    WCHAR text[8] = u"x";
    RECT rect{};
    struct Row {
        const char* call;
        std::function<bool()> failed;
        DWORD error;
    };
    const DWORD kWindow = ERROR_INVALID_WINDOW_HANDLE;
    const Row rows[] = {
        {"DestroyWindow", [&] { return !DestroyWindow(gone); }, kWindow},
        {"ShowWindow", [&] { return !ShowWindow(gone, SW_SHOW); }, kWindow},
        {"EnableWindow", [&] { return !EnableWindow(gone, TRUE); }, kWindow},
        {"GetParent", [&] { return GetParent(gone) == 0; }, kWindow},
        {"GetAncestor", [&] { return GetAncestor(gone, GA_ROOT) == 0; }, kWindow},
        {"GetWindow", [&] { return GetWindow(gone, GW_OWNER) == 0; }, kWindow},
        {"SetFocus", [&] { return SetFocus(gone) == 0; }, kWindow},
        {"SetForegroundWindow", [&] { return !SetForegroundWindow(gone); }, kWindow},
        {"SetWindowTextW", [&] { return !SetWindowTextW(gone, u"a"); }, kWindow},
        {"GetWindowTextW", [&] { return GetWindowTextW(gone, text, 8) == 0 && text[0] == 0; },
         kWindow},
        {"GetWindowTextLengthW", [&] { return GetWindowTextLengthW(gone) == 0; }, kWindow},
        {"GetWindowRect", [&] { return !GetWindowRect(gone, &rect); }, kWindow},
        {"GetClientRect", [&] { return !GetClientRect(gone, &rect); }, kWindow},
        {"GetWindowLongW", [&] { return GetWindowLongW(gone, GWL_STYLE) == 0; }, kWindow},
        {"PostMessageW", [&] { return !PostMessageW(gone, WM_NULL, 0, 0); }, kWindow},
        {"SendMessageW", [&] { return SendMessageW(gone, WM_NULL, 0, 0) == 0; }, kWindow},
        {"GetSystemMenu", [&] { return GetSystemMenu(gone, FALSE) == 0; }, kWindow},
        {"EndDialog", [&] { return !EndDialog(gone, IDOK); }, kWindow},
        {"GetDlgItem", [&] { return GetDlgItem(gone, IDOK) == 0; }, kWindow},
        {"GetDlgCtrlID", [&] { return GetDlgCtrlID(gone) == 0; }, kWindow},
        {"CreateDialogIndirectParamW, owner",
         [&] { return CreateDialogIndirectParamW(0, empty, gone, QuietDlgProc, 0) == 0; }, kWindow},
        {"DialogBoxIndirectParamW, owner",
         [&] { return DialogBoxIndirectParamW(0, empty, gone, QuietDlgProc, 0) == -1; }, kWindow},
        {"TrackPopupMenuEx, owner",
         [&] { return !TrackPopupMenuEx(live, TPM_RETURNCMD, 0, 0, gone, nullptr); }, kWindow},
        {"TranslateAcceleratorW, a matched key's window",
         [&] { return TranslateAcceleratorW(gone, kept, &keyDown) == 0; }, kWindow},
        {"InsertMenuW", [&] { return !InsertMenuW(menu, 0, MF_BYPOSITION, 1, u"a"); },
         ERROR_INVALID_MENU_HANDLE},
        {"GetMenuItemCount", [&] { return GetMenuItemCount(menu) == -1; },
         ERROR_INVALID_MENU_HANDLE},
        {"CopyAcceleratorTableW", [&] { return CopyAcceleratorTableW(table, nullptr, 0) == 0; },
         ERROR_INVALID_ACCEL_HANDLE},
        {"TranslateAcceleratorW",
         [&] { return TranslateAcceleratorW(window, table, &keyDown) == 0; },
         ERROR_INVALID_ACCEL_HANDLE},
    };
    for (const Row& row : rows) {
        SetLastError(0xdeadbeef);
        EXPECT_TRUE(row.failed()) << row.call;
        EXPECT_EQ(GetLastError(), row.error) << row.call;
    }
    DestroyAcceleratorTable(kept);
    DestroyMenu(live);
}

}  // namespace
