// The command file as the processor reads it: any bytes in the file, read line by line through
// CStdioFile::ReadString, piece by piece through its buffer form, and as the processor's
// first line (ReadCommandFileLine: its start for the log and the request it makes).
//
// Everything is checked against the reading rules of device/core/mfc/stdio_file_read.cpp, computed
// here from the bytes: UTF-16LE code units (an odd last byte unused), a line up to its line
// feed, cut at a zero unit; and the request against the rule that the action keyword tested
// last wins wherever it stands in the first line.
//
// An input that begins with "PAD:" and a byte n has 4064 + n % 64 units 'x' put before the rest,
// so that keywords come to lie across the processor's first piece of 4096 units.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "event_log.h"
#include "fuzz_support.h"
#include "mfc_stdio_file.h"
#include "read_command_file_line.h"
#include "remote_command.h"

namespace {

constexpr int kMostLinesChecked = 64;
std::string gFilePath;
const WCHAR kDevicePath[] = TEXT("\\command.dev");

struct ExpectedLine {
    std::u16string text;
    bool lineFeed = false;
    std::size_t next = 0;  // the byte position after this line
};

ExpectedLine LineAt(const std::string& bytes, std::size_t position) {
    ExpectedLine line;
    std::size_t at = position;
    for (; at + 1 < bytes.size(); at += 2) {
        auto unit = static_cast<char16_t>(static_cast<unsigned char>(bytes[at]) |
                                          (static_cast<unsigned char>(bytes[at + 1]) << 8));
        if (unit == u'\n') {
            line.lineFeed = true;
            break;
        }
        line.text += unit;
    }
    line.text.resize(std::min(line.text.size(), line.text.find(u'\0')));
    line.next = line.lineFeed ? position + 2 * (line.text.size() + 1) : bytes.size();
    return line;
}

RemoteCommand ExpectedCommand(const std::u16string& line) {
    RemoteCommand command = None;
    if (line.find(u"restartce") != std::u16string::npos) command = RestartDevice;
    if (line.find(u"restartsl") != std::u16string::npos) command = RestartRuntime;
    if (line.find(u"configsl") != std::u16string::npos) command = ConfigureRuntime;
    return command;
}

std::u16string TextOf(const CString& text) {
    return std::u16string(text.GetString(), static_cast<std::size_t>(text.GetLength()));
}

std::string FileBytes(const std::uint8_t* data, std::size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    if (size >= 5 && std::memcmp(data, "PAD:", 4) == 0) {
        std::size_t units = 4064 + data[4] % 64;
        std::string padding;
        for (std::size_t i = 0; i < units; ++i) padding.append("x\0", 2);
        bytes = padding + bytes.substr(5);
    }
    return bytes;
}

void CheckLines(CStdioFile& file, const std::string& bytes) {
    file.SeekToBegin();
    std::size_t position = 0;
    for (int lineNumber = 0; lineNumber < kMostLinesChecked; ++lineNumber) {
        ExpectedLine expected = LineAt(bytes, position);
        CString text;
        BOOL got = file.ReadString(text);
        FUZZ_CHECK(TextOf(text) == expected.text);
        FUZZ_CHECK((got != FALSE) == !expected.text.empty());
        FUZZ_CHECK(file.GetPosition() == expected.next);
        if (!expected.lineFeed) break;
        position = expected.next;
    }
}

// The buffer form hands out every unit of the file once, in order, with a line feed ending a
// piece and never more units than the buffer holds.
void CheckPieces(CStdioFile& file, const std::string& bytes, UINT bufferUnits) {
    file.SeekToBegin();
    std::u16string all;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        all += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                     (static_cast<unsigned char>(bytes[i + 1]) << 8));
    }
    std::vector<WCHAR> buffer(bufferUnits);
    std::size_t taken = 0;
    for (int piece = 0; piece < kMostLinesChecked; ++piece) {
        LPWSTR result = file.ReadString(buffer.data(), bufferUnits);
        if (result == nullptr) {
            FUZZ_CHECK(taken == all.size() || bufferUnits == 1);
            return;
        }
        FUZZ_CHECK(result == buffer.data());
        std::size_t length = std::find(buffer.begin(), buffer.end(), 0) - buffer.begin();
        FUZZ_CHECK(length <= bufferUnits - 1);
        // A zero unit in the file ends what a caller sees of the piece.
        std::u16string expected = all.substr(taken, bufferUnits - 1);
        std::size_t lineFeed = expected.find(u'\n');
        if (lineFeed != std::u16string::npos) expected.resize(lineFeed + 1);
        std::size_t pieceUnits = expected.size();
        expected.resize(std::min(expected.size(), expected.find(u'\0')));
        FUZZ_CHECK(std::u16string(buffer.data(), length) == expected);
        taken += pieceUnits;
        FUZZ_CHECK(file.GetPosition() == 2 * taken);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("DEVICE_ROOT", fuzz::ScratchDirectory().c_str(), 1);
    gFilePath = fuzz::ScratchDirectory() + "/command.dev";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string bytes = FileBytes(data, size);
    fuzz::WriteWholeFile(gFilePath, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                         bytes.size());
    CStdioFile file;
    FUZZ_CHECK(file.Open(kDevicePath, CFile::modeRead | CFile::typeText));

    CheckLines(file, bytes);

    file.SeekToBegin();
    CommandFileLine line = ReadCommandFileLine(file);
    std::u16string first = LineAt(bytes, 0).text;
    FUZZ_CHECK(line.command == ExpectedCommand(first));
    FUZZ_CHECK(TextOf(line.start) == first.substr(0, kMaxLogMessageLength));

    CheckPieces(file, bytes, 1 + static_cast<UINT>(size % 300));
    file.Close();
    return 0;
}
