#include "reset_command_file.h"

#include "remote_command.h"
#include "win_files.h"
#include "win_kernel.h"

ResetOutcome ResetCommandFile(const CString& path) {
    HANDLE file =
        CreateFileW(path, GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, 0);
    if (file == INVALID_HANDLE_VALUE) return ResetNotOpened;

    // The line as every text file of the tool holds it: UTF-16LE code units, one line feed.
    CString line = CString(kStandbyKeyword) + TEXT("\n");
    BYTE bytes[2 * sizeof kStandbyKeyword];
    DWORD size = 0;
    for (int i = 0; i < line.GetLength(); ++i) {
        bytes[size++] = static_cast<BYTE>(line.GetAt(i) & 0xFF);
        bytes[size++] = static_cast<BYTE>(line.GetAt(i) >> 8);
    }
    DWORD written = 0;
    BOOL done = WriteFile(file, bytes, size, &written, nullptr) && SetEndOfFile(file) &&
                FlushFileBuffers(file);
    CloseHandle(file);
    return done ? ResetDone : ResetWriteFailed;
}
