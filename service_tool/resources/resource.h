// Identifiers of the tool's resources, and the style values its script uses.
#pragma once

#define IDD_CONTROL 129
#define IDD_ABOUTBOX 103
#define IDI_ORVLMSERVICETOOL 101
#define IDC_ORVLMSERVICETOOL 2
#define IDS_APP_TITLE 1
#define IDS_APP_CLASS 2
#define IDS_TOOLS 104
#define IDM_ABOUT 40002

#ifdef RC_INVOKED
#define IDOK 1
#define IDCANCEL 2
#define IDC_STATIC -1
#define WS_POPUP 0x80000000L
#define WS_CAPTION 0x00C00000L
#define WS_SYSMENU 0x00080000L
#define WS_GROUP 0x00020000L
#define WS_VISIBLE 0x10000000L
#define WS_CHILD 0x40000000L
#define WS_EX_CAPTIONOKBTN 0x80000000L
#define DS_SETFONT 0x40L
#define DS_MODALFRAME 0x80L
#define DS_FIXEDSYS 0x0008L
#define SS_ICON 0x3L
#define SS_NOPREFIX 0x80L
#define VK_A 0x41
#define VK_Q 0x51
#define LANG_ENGLISH 0x09
#define SUBLANG_ENGLISH_US 0x01
#endif
