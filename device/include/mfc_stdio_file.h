// CStdioFile: the text files of the programs, in UTF-16LE code units without any translation.
//
//   - WriteString writes the text's code units and one line feed (0x000A), nothing else: no
//     byte-order mark, no carriage return. Written bytes are held until the next seek, read,
//     Flush or Close, and then go to the file in one write.
//   - ReadString reads the line at the current position in pieces of 128 code units (see
//     mfc/stdio_file_read.cpp); its result is true when the text is non-empty. Into a buffer
//     of n units it reads at most n - 1 units of the line, with its line feed, and ends them
//     with a zero: a line of any length can be read piece by piece in bounded memory.
//   - Flush forces everything written to storage.
//   - Open reports a failure by its result only. A failure after a successful open (storage
//     full, an input/output error) drops the bytes not yet written, also a part of them that
//     reached the end of the file, and makes the object ignore further writes until it is
//     closed; nothing is raised.
// The open flags are the platform's: access in the two low bits, the sharing bits 0x70 (0 and
// shareExclusive: no sharing; shareDenyWrite: others may read), modeCreate, modeNoTruncate.
#pragma once

#include <cstdint>
#include <vector>

#include "mfc_string.h"
#include "win_types.h"

class CFile {
  public:
    enum OpenFlags : UINT {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareCompat = 0x0000,
        shareExclusive = 0x0010,
        shareDenyWrite = 0x0020,
        shareDenyRead = 0x0030,
        shareDenyNone = 0x0040,
        modeNoInherit = 0x0080,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
        typeText = 0x4000,
        typeBinary = 0x8000,
    };
};

class CStdioFile : public CFile {
  public:
    CStdioFile() = default;
    ~CStdioFile();
    CStdioFile(const CStdioFile&) = delete;
    CStdioFile& operator=(const CStdioFile&) = delete;

    BOOL Open(LPCWSTR fileName, UINT openFlags);
    std::uint64_t SeekToEnd();
    void SeekToBegin();
    std::uint64_t GetPosition() const;
    void WriteString(LPCWSTR text);
    BOOL ReadString(CString& text);
    LPWSTR ReadString(LPWSTR text, UINT maxUnits);
    void Flush();
    void Close();
    bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }

  private:
    bool WritePending();

    HANDLE handle_ = INVALID_HANDLE_VALUE;
    std::vector<char> pending_;
    bool failed_ = false;
};
