// Files, attributes and change notification of the device's file system.
#pragma once

#include "win_error.h"
#include "win_types.h"

#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_HIDDEN 0x00000002u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu

DWORD GetFileAttributesW(LPCWSTR fileName);

// Opening, reading and writing files.
//
// The share mode decides who else may have the file open, in this or any other process:
//   0                  nobody: the open fails with ERROR_SHARING_VIOLATION while any other
//                      handle or descriptor of the file is open, and while the handle is held
//                      every other open fails (or, for a program that does not open
//                      non-blocking, waits until the handle is closed)
//   FILE_SHARE_READ    others may hold it open for reading: the open fails only while some
//                      other party holds it open for writing. Writes through such a handle go
//                      to the end of the file, so that two writers never overwrite each
//                      other's bytes
//   with FILE_SHARE_WRITE  nothing is checked
// The last component of the path is never followed when it is a symbolic link, and only
// regular files open; anything else fails as ERROR_ACCESS_DENIED. See files/no_sharing_open.h.
#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u

#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u

#define CREATE_NEW 1u
#define CREATE_ALWAYS 2u
#define OPEN_EXISTING 3u
#define OPEN_ALWAYS 4u
#define TRUNCATE_EXISTING 5u

#define FILE_BEGIN 0u
#define FILE_CURRENT 1u
#define FILE_END 2u
#define INVALID_SET_FILE_POINTER 0xFFFFFFFFu
#define INVALID_FILE_SIZE 0xFFFFFFFFu

HANDLE CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode,
                   LPSECURITY_ATTRIBUTES security, DWORD creationDisposition,
                   DWORD flagsAndAttributes, HANDLE templateFile);
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead, LPVOID overlapped);
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten,
               LPVOID overlapped);
// Moves the position; the high part of the distance and of the result go through
// *distanceHigh when it is given.
DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD moveMethod);
BOOL SetEndOfFile(HANDLE file);
// Forces everything written through the handle to storage.
BOOL FlushFileBuffers(HANDLE file);
DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh);
