/*
 * Collects written lines as bytes in pending_ and hands them to the file in one WriteFile before a
 * read, seek, flush or close. Open turns the CFile flags into the arguments of CreateFileW. The
 * first failed write sets failed_, and from then on WriteString drops its text until the file is
 * closed or opened again.
 */
#include "file_position.h"
#include "mfc_stdio_file.h"
#include "win_files.h"
#include "win_kernel.h"

namespace {

DWORD AccessOf(UINT flags) {
    switch (flags & 0x3) {
        case CFile::modeWrite:
            return GENERIC_WRITE;
        case CFile::modeReadWrite:
            return GENERIC_READ | GENERIC_WRITE;
        default:
            return GENERIC_READ;
    }
}

DWORD ShareOf(UINT flags) {
    switch (flags & 0x70) {
        case CFile::shareDenyWrite:
            return FILE_SHARE_READ;
        case CFile::shareDenyRead:
            return FILE_SHARE_WRITE;
        case CFile::shareDenyNone:
            return FILE_SHARE_READ | FILE_SHARE_WRITE;
        default:
            return 0;
    }
}

// modeNoTruncate counts only together with modeCreate; alone it still needs an existing file.
DWORD DispositionOf(UINT flags) {
    if ((flags & CFile::modeCreate) == 0) return OPEN_EXISTING;
    return (flags & CFile::modeNoTruncate) != 0 ? OPEN_ALWAYS : CREATE_ALWAYS;
}

std::uint64_t Size(HANDLE file) {
    DWORD high = 0;
    DWORD low = GetFileSize(file, &high);
    return (static_cast<std::uint64_t>(high) << 32) | low;
}

}  // namespace

CStdioFile::~CStdioFile() { Close(); }

BOOL CStdioFile::Open(LPCWSTR fileName, UINT openFlags) {
    // Lines pending for the file opened before are written while its handle is still there.
    Close();
    handle_ = CreateFileW(fileName, AccessOf(openFlags), ShareOf(openFlags), nullptr,
                          DispositionOf(openFlags), FILE_ATTRIBUTE_NORMAL, 0);
    failed_ = false;
    return handle_ != INVALID_HANDLE_VALUE ? TRUE : FALSE;
}

// Returns false once a write has failed, even with nothing pending, so Flush then skips
// FlushFileBuffers.
bool CStdioFile::WritePending() {
    if (pending_.empty() || !IsOpen()) return !failed_;
    DWORD written = 0;
    auto size = static_cast<DWORD>(pending_.size());
    if (!failed_ && !WriteFile(handle_, pending_.data(), size, &written, nullptr)) {
        failed_ = true;
        // A part that reached the end of the file would glue itself to the next line written
        // there; take it back.
        std::uint64_t end = device::Position(handle_);
        // For example, 10 of 40 bytes reach a file of 100: position and size are both 110, so the
        // file is cut back to 100. In the middle of a file the part stays, since cutting there
        // would lose what follows.
        if (written > 0 && end == Size(handle_) && end >= written) {
            device::MoveTo(handle_, end - written);
            SetEndOfFile(handle_);
        }
    }
    pending_.clear();
    return !failed_;
}

std::uint64_t CStdioFile::SeekToEnd() {
    if (!IsOpen()) return 0;
    // The pending bytes belong at the old position, and the end must be measured with them in the
    // file.
    WritePending();
    LONG high = 0;
    DWORD low = SetFilePointer(handle_, 0, &high, FILE_END);
    return (static_cast<std::uint64_t>(static_cast<DWORD>(high)) << 32) | low;
}

std::uint64_t CStdioFile::GetPosition() const {
    if (!IsOpen()) return 0;
    // Pending bytes count as written, so the caller sees the position the next line will get.
    return device::Position(handle_) + pending_.size();
}

void CStdioFile::SeekToBegin() {
    if (!IsOpen()) return;
    WritePending();
    device::MoveTo(handle_, 0);
}

void CStdioFile::WriteString(LPCWSTR text) {
    if (!IsOpen() || failed_) return;
    for (const WCHAR* p = text != nullptr ? text : TEXT(""); *p != 0; ++p) {
        // Low byte first: "A" with its line feed becomes 41 00 0A 00. A null text writes an empty
        // line.
        pending_.push_back(static_cast<char>(*p & 0xFF));
        pending_.push_back(static_cast<char>(*p >> 8));
    }
    pending_.push_back('\n');
    pending_.push_back('\0');
}

void CStdioFile::Flush() {
    if (!IsOpen()) return;
    if (WritePending()) FlushFileBuffers(handle_);
}

void CStdioFile::Close() {
    if (!IsOpen()) return;
    WritePending();
    CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    failed_ = false;
}
