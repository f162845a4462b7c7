// The command file as the processor reads it: any bytes in the file, read line by line through
// CStdioFile::ReadString, and the request the first line makes (RecognisedCommand).
//
// Each line is checked against the reading rule of mfc/stdio_file_read.cpp, computed here from
// the bytes: UTF-16LE code units (an odd last byte unused), the text up to the first line feed,
// cut at a zero unit, the position behind the line feed; and the request against the rule that
// the action keyword tested last wins wherever it stands in the first line.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "mfc_stdio_file.h"
#include "remote_command.h"

namespace {

std::string gFilePath;
const WCHAR kDevicePath[] = TEXT("\\command.dev");

struct ExpectedLine {
    std::u16string text;
    bool lineFeed = false;
    std::size_t next = 0;  // the byte position after this line
};

ExpectedLine LineAt(const std::uint8_t* data, std::size_t size, std::size_t position) {
    ExpectedLine line;
    std::size_t at = position;
    for (; at + 1 < size; at += 2) {
        auto unit = static_cast<char16_t>(data[at] | (data[at + 1] << 8));
        if (unit == u'\n') {
            line.lineFeed = true;
            break;
        }
        line.text += unit;
    }
    line.text.resize(std::min(line.text.size(), line.text.find(u'\0')));
    line.next = line.lineFeed ? position + 2 * (line.text.size() + 1) : size;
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

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("DEVICE_ROOT", fuzz::ScratchDirectory().c_str(), 1);
    gFilePath = fuzz::ScratchDirectory() + "/command.dev";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::WriteWholeFile(gFilePath, data, size);
    CStdioFile file;
    FUZZ_CHECK(file.Open(kDevicePath, CFile::modeRead | CFile::typeText));
    file.SeekToBegin();

    std::size_t position = 0;
    for (int lineNumber = 0;; ++lineNumber) {
        ExpectedLine expected = LineAt(data, size, position);
        CString text;
        BOOL got = file.ReadString(text);
        FUZZ_CHECK(TextOf(text) == expected.text);
        FUZZ_CHECK((got != FALSE) == !expected.text.empty());
        FUZZ_CHECK(file.GetPosition() == expected.next);
        if (lineNumber == 0) FUZZ_CHECK(RecognisedCommand(text) == ExpectedCommand(expected.text));
        if (!expected.lineFeed) break;
        position = expected.next;
    }
    file.Close();
    return 0;
}
