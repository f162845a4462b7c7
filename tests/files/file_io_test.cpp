/*
 * Checks how the handle-based file calls report failure and success through the last error. The
 * first test sends six calls through a table of lambdas, so that each one meets the same three
 * unusable handles. The second opens a real file and looks at the two calls whose return value
 * alone is ambiguous. Both plant 0xDEADBEEF before a call, so a last error that the call did not
 * set cannot pass for one that it did.
 */
#include <gtest/gtest.h>

#include <string>

#include "file_bytes.h"
#include "support/wide_string.h"
#include "temp_dir.h"
#include "win_event.h"
#include "win_files.h"
#include "win_kernel.h"

namespace {

// Every file call refuses a handle that is no open file, with ERROR_INVALID_HANDLE.
TEST(FileIo, RefusesHandlesThatAreNoFile) {
    // A live handle of another kind: the calls must look at what the handle stands for, not only
    // at whether it is known.
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(event, static_cast<HANDLE>(0));
    for (HANDLE handle : {static_cast<HANDLE>(0x1234), INVALID_HANDLE_VALUE, event}) {
        char buffer[4] = {};
        DWORD done = 7;
        LONG high = 0;
        DWORD sizeHigh = 0;
        struct Call {
            const char* name;
            bool (*failed)(HANDLE, char*, DWORD*, LONG*, DWORD*);
        } calls[] = {
            {"ReadFile", [](HANDLE h, char* b, DWORD* d, LONG*,
                            DWORD*) { return ReadFile(h, b, 4, d, nullptr) == FALSE && *d == 0; }},
            {"WriteFile",
             [](HANDLE h, char* b, DWORD* d, LONG*, DWORD*) {
                 // The count must come back as zero as well; done starts at 7, so a call that
                 // leaves it alone fails here.
                 return WriteFile(h, b, 4, d, nullptr) == FALSE && *d == 0;
             }},
            {"SetFilePointer",
             [](HANDLE h, char*, DWORD*, LONG* position, DWORD*) {
                 return SetFilePointer(h, 0, position, FILE_BEGIN) == INVALID_SET_FILE_POINTER;
             }},
            {"SetEndOfFile",
             [](HANDLE h, char*, DWORD*, LONG*, DWORD*) { return SetEndOfFile(h) == FALSE; }},
            {"FlushFileBuffers",
             [](HANDLE h, char*, DWORD*, LONG*, DWORD*) { return FlushFileBuffers(h) == FALSE; }},
            {"GetFileSize", [](HANDLE h, char*, DWORD*, LONG*,
                               DWORD* size) { return GetFileSize(h, size) == INVALID_FILE_SIZE; }},
        };
        for (const Call& call : calls) {
            SCOPED_TRACE(std::string(call.name) + " on handle " + std::to_string(handle));
            // Set again for each call, since the ReadFile row leaves zero behind and would hide a
            // WriteFile that writes no count.
            done = 7;
            SetLastError(0xDEADBEEF);
            EXPECT_TRUE(call.failed(handle, buffer, &done, &high, &sizeHigh));
            EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        }
    }
    CloseHandle(event);
}

// The calls whose result cannot tell failure from a value clear the last error on success.
TEST(FileIo, PositionAndSizeClearTheLastErrorOnSuccess) {
    orv_test::TempDir dir;
    orv_test::WriteBytes(dir / "file.txt", "content");
    HANDLE file = CreateFileW(device::WideFromUtf8(dir / "file.txt").c_str(), GENERIC_READ, 0,
                              nullptr, OPEN_EXISTING, 0, 0);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    SetLastError(0xDEADBEEF);
    // The content is 7 bytes long, so moving 0 bytes from the end gives position 7.
    EXPECT_EQ(SetFilePointer(file, 0, nullptr, FILE_END), 7u);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    SetLastError(0xDEADBEEF);
    // Starts at 9 so that the zero expected below must have been written by the call.
    DWORD high = 9;
    EXPECT_EQ(GetFileSize(file, &high), 7u);
    EXPECT_EQ(high, 0u);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    SetLastError(0xDEADBEEF);
    // Here 7 is the move method, which is none of FILE_BEGIN, FILE_CURRENT and FILE_END. The same
    // return value that could be a position is told apart as a failure by the last error.
    EXPECT_EQ(SetFilePointer(file, 0, nullptr, 7), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    CloseHandle(file);
}

}  // namespace
