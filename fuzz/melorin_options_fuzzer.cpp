// Melorin's command line: any arguments (the input split at zero bytes, each converted from
// UTF-8 as main converts Linux's arguments) through the option scan, the number reading and
// the range checks of volume and balance, then the stop event's name of the reference id.
//
// Checked: the scan names an argument that exists or none; the file name is one of the
// arguments themselves; every number reads as the decimal rule says (white space, a sign, the
// digits, the nearest end of the 32-bit range beyond it); levels leave the checks only inside
// their ranges and never both non-zero.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "melorin.h"
#include "support/wide_string.h"

namespace {

std::int64_t ExpectedNumber(const std::u16string& text) {
    std::size_t at = 0;
    while (at < text.size() && (text[at] == u' ' || (text[at] >= u'\t' && text[at] <= u'\r'))) {
        ++at;
    }
    bool negative = false;
    if (at < text.size() && (text[at] == u'+' || text[at] == u'-')) negative = text[at++] == u'-';
    std::int64_t magnitude = 0;
    for (; at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++at) {
        magnitude = std::min<std::int64_t>(magnitude * 10 + (text[at] - u'0'), 1LL << 32);
    }
    std::int64_t value = negative ? -magnitude : magnitude;
    return std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::u16string> texts{u"Melorin"};
    std::string bytes(reinterpret_cast<const char*>(data), size);
    for (std::size_t start = 0; start <= bytes.size();) {
        std::size_t end = std::min(bytes.find('\0', start), bytes.size());
        texts.push_back(device::WideFromUtf8(std::string_view(bytes).substr(start, end - start)));
        start = end + 1;
    }
    std::vector<WCHAR*> argv;
    for (std::u16string& text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(texts.size());

    for (const std::u16string& text : texts) {
        FUZZ_CHECK(ReadNumber(text.c_str()) == ExpectedNumber(text));
    }

    MelorinOptions options;
    int bad = ScanOptions(argc, argv.data(), &options);
    FUZZ_CHECK(bad >= 0 && bad < argc);
    if (bad != 0) return 0;
    const bool fileGiven = options.audioRequested || options.videoRequested;
    FUZZ_CHECK(!(options.audioRequested && options.videoRequested));
    if (fileGiven) {
        bool isArgument = false;
        for (int i = 1; i < argc; ++i) isArgument = isArgument || options.fileName == argv[i];
        FUZZ_CHECK(isArgument);
    } else {
        FUZZ_CHECK(options.fileName == nullptr);
    }

    LONG volumeLevel = 1;
    LONG balanceLevel = 1;
    if (CheckLevels(options, &volumeLevel, &balanceLevel) == nullptr) {
        FUZZ_CHECK(options.volume >= 0 && options.volume <= 100);
        FUZZ_CHECK(options.balance >= -100 && options.balance <= 100);
        FUZZ_CHECK(volumeLevel == (options.volume - 100) * 100);
        FUZZ_CHECK(balanceLevel == options.balance * 100);
        FUZZ_CHECK(volumeLevel == 0 || balanceLevel == 0);
    } else {
        FUZZ_CHECK(options.volume < 0 || options.volume > 100 || options.balance < -100 ||
                   options.balance > 100 || (options.volume != 100 && options.balance != 0));
    }

    WCHAR name[kStopEventNameLength];
    FormatStopEventName(name, options.referenceId);
    std::u16string expected = u"MelorinStop";
    for (char c : std::to_string(options.referenceId)) expected += static_cast<char16_t>(c);
    FUZZ_CHECK(name == expected);
    return 0;
}
