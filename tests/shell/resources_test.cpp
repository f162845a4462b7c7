// The tool's compiled resources read back through the platform calls: the two dialog
// templates, the icon group, the accelerator table and the strings, all in language 1033.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <vector>

#include "resource.h"
#include "resources/module_resources.h"
#include "support/wide_string.h"
#include "user/dialog_template.h"
#include "user/icon_image.h"
#include "windows.h"

namespace {

using device::user::DialogTemplate;

DialogTemplate ParsedDialog(int id) {
    HRSRC found = FindResourceW(0, MAKEINTRESOURCEW(id), RT_DIALOG);
    EXPECT_NE(found, 0u);
    EXPECT_EQ(FindResourceExW(0, RT_DIALOG, MAKEINTRESOURCEW(id), 1033), found);
    const void* bytes = LockResource(LoadResource(0, found));
    DialogTemplate parsed;
    EXPECT_TRUE(device::user::ParseDialogTemplate(bytes, SizeofResource(0, found), &parsed));
    return parsed;
}

struct ItemRow {
    int id;
    WORD windowClass;
    const char* text;  // nullptr: the title is the icon's ordinal 101
    DWORD style;
    short x, y, cx, cy;
};

void ExpectItems(const DialogTemplate& dialog, const std::vector<ItemRow>& rows) {
    ASSERT_EQ(dialog.items.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& item = dialog.items[i];
        const ItemRow& row = rows[i];
        EXPECT_EQ(item.id, row.id);
        // The class is an ordinal, or its name (as the resource compiler writes a CONTROL).
        if (item.windowClass.isOrdinal) {
            EXPECT_EQ(item.windowClass.ordinal, row.windowClass);
        } else {
            std::string name;
            for (char16_t c : item.windowClass.text)
                name.push_back(static_cast<char>(std::tolower(c)));
            EXPECT_EQ(name, row.windowClass == 0x80 ? "button" : "static");
        }
        if (row.text != nullptr) {
            EXPECT_EQ(device::Utf8FromWide(item.title.text), row.text);
        } else {
            EXPECT_TRUE(item.title.isOrdinal);
            EXPECT_EQ(item.title.ordinal, IDI_ORVLMSERVICETOOL);
        }
        EXPECT_EQ(item.style, row.style);
        EXPECT_EQ(item.exStyle, 0u);
        EXPECT_EQ(item.x, row.x);
        EXPECT_EQ(item.y, row.y);
        EXPECT_EQ(item.cx, row.cx);
        EXPECT_EQ(item.cy, row.cy);
    }
}

TEST(Resources, ControlWindowTemplate) {
    DialogTemplate dialog = ParsedDialog(IDD_CONTROL);
    EXPECT_EQ(dialog.style, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT | DS_FIXEDSYS);
    EXPECT_EQ(dialog.exStyle, 0u);
    EXPECT_EQ(dialog.x, 0);
    EXPECT_EQ(dialog.y, 0);
    EXPECT_EQ(dialog.cx, 212);
    EXPECT_EQ(dialog.cy, 49);
    EXPECT_EQ(device::Utf8FromWide(dialog.title), "Orvane LM Service Tool");
    EXPECT_EQ(dialog.pointSize, 8);
    EXPECT_EQ(device::Utf8FromWide(dialog.font), "MS Shell Dlg");
    EXPECT_TRUE(dialog.menu.Empty());
    EXPECT_TRUE(dialog.windowClass.Empty());
    const DWORD button = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
    ExpectItems(dialog, {{IDOK, 0x80, "Hide", button | BS_DEFPUSHBUTTON, 101, 28, 50, 14},
                         {IDCANCEL, 0x80, "Exit", button | BS_PUSHBUTTON, 155, 28, 50, 14}});
}

TEST(Resources, AboutBoxTemplate) {
    DialogTemplate dialog = ParsedDialog(IDD_ABOUTBOX);
    EXPECT_EQ(dialog.style, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT);
    EXPECT_EQ(dialog.exStyle, WS_EX_CAPTIONOKBTN);
    EXPECT_EQ(dialog.x, 0);
    EXPECT_EQ(dialog.y, 0);
    EXPECT_EQ(dialog.cx, 125);
    EXPECT_EQ(dialog.cy, 55);
    EXPECT_EQ(device::Utf8FromWide(dialog.title), "About OrvLmServiceTool");
    EXPECT_EQ(dialog.pointSize, 8);
    EXPECT_EQ(device::Utf8FromWide(dialog.font), "MS Sans Serif");
    const DWORD text = WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT;
    ExpectItems(dialog,
                {{-1, 0x82, nullptr, WS_CHILD | WS_VISIBLE | SS_ICON, 11, 17, 20, 20},
                 {-1, 0x82, "OrvLmServiceTool Version 1.0", text | SS_NOPREFIX, 38, 10, 70, 8},
                 {-1, 0x82, "(C) 2026 Orvane", text, 38, 25, 70, 8}});
}

TEST(Resources, IconGroupHoldsTheEightImagesInOrder) {
    HRSRC found = FindResourceW(0, MAKEINTRESOURCEW(IDI_ORVLMSERVICETOOL), RT_GROUP_ICON);
    ASSERT_NE(found, 0u);
    std::vector<device::user::IconGroupEntry> entries;
    ASSERT_TRUE(
        device::user::ParseIconGroup(static_cast<const BYTE*>(LockResource(LoadResource(0, found))),
                                     SizeofResource(0, found), &entries));
    const int expected[8][2] = {{32, 4}, {16, 4},  {48, 8},  {32, 8},
                                {16, 8}, {48, 32}, {32, 32}, {16, 32}};
    ASSERT_EQ(entries.size(), 8u);
    for (std::size_t i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(entries[i].width, expected[i][0]);
        EXPECT_EQ(entries[i].height, expected[i][0]);
        EXPECT_EQ(entries[i].bitCount, expected[i][1]);
        EXPECT_EQ(entries[i].imageId, i + 1);
        // Every image decodes, with a transparent corner and an opaque centre.
        HRSRC image = FindResourceW(0, MAKEINTRESOURCEW(entries[i].imageId), RT_ICON);
        device::user::IconImage pixels;
        ASSERT_TRUE(device::user::DecodeIconBitmap(
            static_cast<const BYTE*>(LockResource(LoadResource(0, image))),
            SizeofResource(0, image), &pixels));
        EXPECT_EQ(pixels.width, expected[i][0]);
        EXPECT_EQ(pixels.pixels[0] >> 24, 0u);
        int centre = pixels.width / 2;
        EXPECT_EQ(pixels.pixels[static_cast<std::size_t>(centre * pixels.width + centre)] >> 24,
                  0xFFu);
    }
    // The best image for a size: exact size in the most colours, else the nearest larger.
    struct Pick {
        int size;
        int entry;
    };
    for (Pick pick : {Pick{16, 7}, Pick{32, 6}, Pick{48, 5}, Pick{20, 6}, Pick{64, 5}}) {
        EXPECT_EQ(device::user::BestIconEntry(entries, pick.size, pick.size), pick.entry)
            << pick.size;
    }
}

TEST(Resources, LoadImageAndDestroyIcon) {
    HICON icon = static_cast<HICON>(
        LoadImageW(0, MAKEINTRESOURCEW(IDI_ORVLMSERVICETOOL), IMAGE_ICON, 16, 16, 0));
    ASSERT_NE(icon, 0u);
    device::user::IconImage image;
    ASSERT_TRUE(device::user::QueryIcon(icon, &image));
    EXPECT_EQ(image.width, 16);
    EXPECT_TRUE(DestroyIcon(icon));
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(DestroyIcon(icon));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_CURSOR_HANDLE);
    SetLastError(0xdeadbeef);
    EXPECT_EQ(LoadImageW(0, MAKEINTRESOURCEW(999), IMAGE_ICON, 16, 16, 0), 0u);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
}

// An icon's image at the size asked is the group's best image for it, decoded from its own
// entry and scaled, whether the icon is the group's first one alive or loaded beside others
// (which share the group's decoded sizes).
TEST(Resources, AnIconHasTheImageOfItsSizeAloneOrBesideOthersOfItsGroup) {
    HRSRC group = FindResourceW(0, MAKEINTRESOURCEW(IDI_ORVLMSERVICETOOL), RT_GROUP_ICON);
    std::vector<device::user::IconGroupEntry> entries;
    ASSERT_TRUE(
        device::user::ParseIconGroup(static_cast<const BYTE*>(LockResource(LoadResource(0, group))),
                                     SizeofResource(0, group), &entries));
    auto expected = [&](int size) {
        const auto& entry =
            entries[static_cast<std::size_t>(device::user::BestIconEntry(entries, size, size))];
        HRSRC found = FindResourceW(0, MAKEINTRESOURCEW(entry.imageId), RT_ICON);
        device::user::IconImage decoded;
        EXPECT_TRUE(device::user::DecodeIconBitmap(
            static_cast<const BYTE*>(LockResource(LoadResource(0, found))),
            SizeofResource(0, found), &decoded));
        return device::user::ScaleIcon(decoded, size, size);
    };
    auto load = [](int size) {
        return static_cast<HICON>(
            LoadImageW(0, MAKEINTRESOURCEW(IDI_ORVLMSERVICETOOL), IMAGE_ICON, size, size, 0));
    };
    std::vector<device::user::IconImage> groupSizes;
    for (bool besideOthers : {false, true}) {
        HICON held = besideOthers ? load(48) : 0;
        for (int size : {16, 32, 48, 20, 64}) {
            HICON icon = load(size);
            ASSERT_NE(icon, 0u) << size;
            device::user::IconImage image;
            std::vector<device::user::IconImage> sizes;
            ASSERT_TRUE(device::user::QueryIcon(icon, &image));
            ASSERT_TRUE(device::user::QueryIconSizes(icon, &sizes));
            device::user::IconImage want = expected(size);
            EXPECT_EQ(image.width, size);
            EXPECT_EQ(image.height, size);
            EXPECT_EQ(image.pixels, want.pixels) << size << (besideOthers ? " beside" : " alone");
            if (groupSizes.empty()) groupSizes = sizes;
            ASSERT_EQ(sizes.size(), groupSizes.size());
            for (std::size_t i = 0; i < sizes.size(); ++i) {
                EXPECT_EQ(sizes[i].width, groupSizes[i].width);
                EXPECT_EQ(sizes[i].pixels, groupSizes[i].pixels);
            }
            EXPECT_TRUE(DestroyIcon(icon));
        }
        if (held != 0) {
            EXPECT_TRUE(DestroyIcon(held));
        }
    }
    ASSERT_EQ(groupSizes.size(), 3u);
    EXPECT_EQ(groupSizes[0].pixels, expected(16).pixels);
    EXPECT_EQ(groupSizes[2].pixels, expected(48).pixels);
}

// A .res image of ordinal-named entries in language 1033, as the resource compiler lays it out.
struct ResEntry {
    WORD type;
    WORD name;
    std::vector<BYTE> data;
};

std::vector<BYTE> ResImage(const std::vector<ResEntry>& entries) {
    std::vector<BYTE> image;
    auto put = [&image](std::uint32_t value, std::size_t bytes) {
        for (std::size_t i = 0; i < bytes; ++i)
            image.push_back(static_cast<BYTE>(value >> (8 * i)));
    };
    for (const ResEntry& entry : entries) {
        put(static_cast<std::uint32_t>(entry.data.size()), 4);
        put(32, 4);  // the header's size
        put(0xFFFF, 2);
        put(entry.type, 2);
        put(0xFFFF, 2);
        put(entry.name, 2);
        put(0, 4);     // data version
        put(0, 2);     // memory flags
        put(1033, 2);  // language
        put(0, 4);     // version
        put(0, 4);     // characteristics
        image.insert(image.end(), entry.data.begin(), entry.data.end());
        while (image.size() % 4 != 0) image.push_back(0);
    }
    return image;
}

// The tool's 32 by 32 image in 32 bits (the seventh of its group).
std::vector<BYTE> ToolImage32() {
    HRSRC found = FindResourceW(0, MAKEINTRESOURCEW(7), RT_ICON);
    const auto* bytes = static_cast<const BYTE*>(LockResource(LoadResource(0, found)));
    return std::vector<BYTE>(bytes, bytes + SizeofResource(0, found));
}

// An icon whose group names a 16 by 16 image its module lacks still loads at 32, without
// that size; looking for the missing image is the layer's own business, and leaves the
// caller's last error alone.
TEST(Resources, AnIconGroupWithAMissingSizeLoadsTheOthersAndLeavesTheLastError) {
    std::vector<BYTE> group{0, 0, 1, 0, 2, 0};
    for (auto [size, id] : {std::pair<BYTE, BYTE>{32, 1}, {16, 2}}) {
        const BYTE entry[14] = {size, size, 0, 0, 1, 0, 32, 0, 0, 0, 0, 0, id, 0};
        group.insert(group.end(), entry, entry + 14);
    }
    static const std::vector<BYTE> image = ResImage({{3, 1, ToolImage32()}, {14, 5, group}});
    HMODULE module = device::resources::RegisterModuleResources(image.data(), image.size());
    ASSERT_NE(module, 0u);

    SetLastError(0xdeadbeef);
    HICON icon = static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(5), IMAGE_ICON, 32, 32, 0));
    ASSERT_NE(icon, 0u);
    EXPECT_EQ(GetLastError(), 0xdeadbeefu);
    std::vector<device::user::IconImage> sizes;
    ASSERT_TRUE(device::user::QueryIconSizes(icon, &sizes));
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0].width, 32);
    EXPECT_TRUE(DestroyIcon(icon));

    // Asked for the missing size itself, the call fails and says so.
    SetLastError(0xdeadbeef);
    EXPECT_EQ(LoadImageW(module, MAKEINTRESOURCEW(5), IMAGE_ICON, 16, 16, 0), 0u);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_DATA_NOT_FOUND);
}

TEST(Resources, AcceleratorTable) {
    HACCEL table = LoadAcceleratorsW(0, MAKEINTRESOURCEW(IDC_ORVLMSERVICETOOL));
    ASSERT_NE(table, 0u);
    ACCEL entries[4]{};
    ASSERT_EQ(CopyAcceleratorTableW(table, entries, 4), 2);
    EXPECT_EQ(entries[0].fVirt, FVIRTKEY | FCONTROL | FNOINVERT);
    EXPECT_EQ(entries[0].key, 0x41);
    EXPECT_EQ(entries[0].cmd, 40002);
    EXPECT_EQ(entries[1].fVirt, FVIRTKEY | FCONTROL | FNOINVERT);
    EXPECT_EQ(entries[1].key, 0x51);
    EXPECT_EQ(entries[1].cmd, 1);
}

TEST(Resources, StringTable) {
    struct Row {
        UINT id;
        const char* text;
    };
    for (Row row :
         {Row{1, "OrvLmServiceTool"}, Row{2, "ORVLMSERVICETOOL"}, Row{104, "Tools"}, Row{3, ""}}) {
        WCHAR buffer[64];
        int length = LoadStringW(0, row.id, buffer, 64);
        EXPECT_EQ(device::Utf8FromWide(std::u16string(buffer, static_cast<std::size_t>(length))),
                  row.text)
            << row.id;
    }
    WCHAR cut[4];
    EXPECT_EQ(LoadStringW(0, 1, cut, 4), 3);
    EXPECT_EQ(device::Utf8FromWide(cut), "Orv");
}

}  // namespace
