// Directory change notification: FindFirstChangeNotificationW and its companions.
//
// A change notification is a waitable handle. It becomes signalled when a change of the
// filtered kind happens in the directory; a wait that returns for it takes every change queued
// so far, and changes that happen afterwards, also before FindNextChangeNotification re-arms
// it, make the next wait return at once. Nothing is lost between a report and the re-arming.
//
// A write is reported once the writer has closed the file; an open for writing that wrote
// nothing (for instance one refused for sharing) is no change. More changes than the system can
// queue are still a change, never a failure. When the watched directory is deleted or moved
// away, or its storage is unmounted, the handle fails: a wait returns WAIT_FAILED, or the
// re-arm returns FALSE, and GetLastError says why (ERROR_PATH_NOT_FOUND for a deleted or moved
// directory, ERROR_NOT_READY for unmounted storage). So it does once its path names another
// directory or none: a parent renamed or deleted (ERROR_PATH_NOT_FOUND), storage mounted over
// the directory (ERROR_NOT_READY) or over a parent. Changes seen before the failure are still
// reported first.
#pragma once

#include "win_error.h"
#include "win_types.h"

#define FILE_NOTIFY_CHANGE_FILE_NAME 0x00000001u
#define FILE_NOTIFY_CHANGE_DIR_NAME 0x00000002u
#define FILE_NOTIFY_CHANGE_ATTRIBUTES 0x00000004u
#define FILE_NOTIFY_CHANGE_SIZE 0x00000008u
#define FILE_NOTIFY_CHANGE_LAST_WRITE 0x00000010u
#define FILE_NOTIFY_CHANGE_LAST_ACCESS 0x00000020u
#define FILE_NOTIFY_CHANGE_CREATION 0x00000040u
#define FILE_NOTIFY_CHANGE_SECURITY 0x00000100u

// Watches the directory (a device path or a Linux path). Only the directory itself is
// watched: watchSubtree must be FALSE. Returns INVALID_HANDLE_VALUE on failure, with the
// last error set (ERROR_FILE_NOT_FOUND or ERROR_PATH_NOT_FOUND for a missing directory).
HANDLE FindFirstChangeNotificationW(LPCWSTR pathName, BOOL watchSubtree, DWORD notifyFilter);
// Re-arms the notification after a report; FALSE once the notification has failed.
BOOL FindNextChangeNotification(HANDLE changeHandle);
BOOL FindCloseChangeNotification(HANDLE changeHandle);

// Where the changes of the last report (the last wait the handle satisfied) came from. This
// call is the layer's own: the device's notification is only a signalled state and cannot
// tell. The layer can, because it closes the handles of this process itself; a program that
// rewrites a file in the directory it watches uses it to tell the report of its own rewrite
// from one that also holds another party's write.
#define CHANGE_ORIGIN_NONE 0u          // no report yet
#define CHANGE_ORIGIN_THIS_PROCESS 1u  // only files that this process wrote through its handles
#define CHANGE_ORIGIN_ELSEWHERE 2u     // at least one change by another party, or unknown
BOOL GetChangeNotificationOrigin(HANDLE changeHandle, LPDWORD origin);
