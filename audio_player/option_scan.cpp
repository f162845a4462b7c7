#include <string_view>

#include "melorin.h"

namespace {

bool Is(LPCWSTR argument, std::u16string_view option) { return argument == option; }

}  // namespace

int ScanOptions(int argc, WCHAR* argv[], MelorinOptions* options) {
    int i = 1;
    while (i < argc) {
        if (i == argc - 1) {
            // Only a flag can stand last: every other option needs the argument after it.
            if (!Is(argv[i], u"--endless")) return i;
            options->endless = true;
            i += 1;
            continue;
        }
        const bool fileGiven = options->videoRequested || options->audioRequested;
        if (!fileGiven && Is(argv[i], u"--video")) {
            options->videoRequested = true;
            options->fileName = argv[i + 1];
            i += 2;
        } else if (!fileGiven && Is(argv[i], u"--audio")) {
            options->audioRequested = true;
            options->fileName = argv[i + 1];
            i += 2;
        } else if (Is(argv[i], u"--volume")) {
            options->volume = ReadNumber(argv[i + 1]);
            i += 2;
        } else if (Is(argv[i], u"--refid")) {
            options->referenceId = ReadNumber(argv[i + 1]);
            i += 2;
        } else if (Is(argv[i], u"--balance")) {
            options->balance = ReadNumber(argv[i + 1]);
            i += 2;
        } else if (Is(argv[i], u"--endless")) {
            options->endless = true;
            i += 1;
        } else {
            return i;
        }
    }
    return 0;
}
