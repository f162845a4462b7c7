// orvlm-log: the service tool's event log as UTF-8 text, the last lines or following it.
#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "change_watch.h"
#include "device_locations.h"
#include "log_file.h"
#include "log_printer.h"
#include "support/wide_string.h"

namespace {

constexpr std::uint64_t kDefaultLines = 10;

constexpr char kHelp[] =
    "Usage: orvlm-log [-n N] [-f]\n"
    "Shows the last lines of OrvLmServiceTool's event log (UTF-16LE on storage) as UTF-8.\n"
    "\n"
    "  -n, --lines=N  the last N lines (default 10); 0 shows none\n"
    "  -f, --follow   then print each new line as the tool writes it, until interrupted\n"
    "      --help     show this help\n"
    "\n"
    "Only whole lines are printed while following, so no character is ever cut; reading the\n"
    "log costs the tool no line. The log is found below DEVICE_ROOT, else the root of a\n"
    "running OrvLmServiceTool of this user, else the system service's root where it exists.\n"
    "Exit status: 0, or 1 when the log cannot be read or the command line is wrong.\n";

void Complain(const std::string& text) { std::fprintf(stderr, "orvlm-log: %s\n", text.c_str()); }

int Usage(const std::string& problem) {
    Complain(problem);
    std::fputs("Try 'orvlm-log --help'.\n", stderr);
    return 1;
}

void Print(const std::u16string& line) {
    std::string text = device::Utf8TextFromWide(line) + "\n";
    std::fwrite(text.data(), 1, text.size(), stdout);
}

struct Options {
    std::uint64_t lines = kDefaultLines;
    bool follow = false;
};

int ReadOptions(int argc, char** argv, Options* options) {
    static const option kLong[] = {{"lines", required_argument, nullptr, 'n'},
                                   {"follow", no_argument, nullptr, 'f'},
                                   {"help", no_argument, nullptr, 'h'},
                                   {nullptr, 0, nullptr, 0}};
    opterr = 0;
    int option;
    while ((option = getopt_long(argc, argv, "n:f", kLong, nullptr)) != -1) {
        switch (option) {
            case 'h':
                std::fputs(kHelp, stdout);
                return 0;
            case 'f':
                options->follow = true;
                break;
            case 'n': {
                char* end = nullptr;
                errno = 0;
                unsigned long long count = std::strtoull(optarg, &end, 10);
                if (errno != 0 || end == optarg || *end != '\0' || optarg[0] == '-') {
                    return Usage(std::string("-n wants a number of lines, not \"") + optarg + "\"");
                }
                options->lines = count;
                break;
            }
            default:
                return Usage(std::string("unknown option or missing value: ") + argv[optind - 1]);
        }
    }
    if (optind != argc) return Usage(std::string("unexpected argument ") + argv[optind]);
    return -1;
}

int Follow(operator_tools::LogFollower& log, operator_tools::ChangeWatch& watch,
           const std::string& path) {
    bool toldMissing = false;
    for (;;) {
        std::string notice;
        for (const std::u16string& line : log.ReadNew(&notice)) Print(line);
        std::fflush(stdout);
        if (!notice.empty()) Complain(notice);
        // Only a log that is not there yet is waited for; one that cannot be read never
        // becomes readable by waiting.
        if (!log.Problem().empty()) {
            Complain(log.Problem());
            return 1;
        }
        if (!log.IsOpen() && !toldMissing) {
            Complain(path + ": " + std::strerror(errno) + "; waiting for it");
            toldMissing = true;
        }
        watch.Wait(-1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    int status = ReadOptions(argc, argv, &options);
    if (status >= 0) return status;

    operator_tools::DeviceLocations files = operator_tools::LocateDeviceFiles();
    // Watched before the first read, so that no change after it goes unseen.
    operator_tools::ChangeWatch watch;
    if (options.follow) watch.Add(files.logFile);
    operator_tools::LogFollower log(files.logFile);
    if (!log.Open()) {
        int cause = errno;
        std::string missing = operator_tools::FirstMissingFolder(files);
        if (!options.follow || cause != ENOENT) {
            Complain(cause != ENOENT
                         ? log.Problem()
                         : files.logFile + ": " + std::strerror(cause) +
                               (missing.empty() ? "" : " (" + missing + " does not exist)"));
            return 1;
        }
        log.StartAt(0);
        return Follow(log, watch, files.logFile);
    }
    // Printed as it is read, however many lines that is; while following, a last line not yet
    // ended is printed once it is.
    std::uint64_t start = operator_tools::StartOfLastLines(log.fd(), log.Size(), options.lines);
    operator_tools::PrintedLines printed =
        operator_tools::PrintLogLines(log.fd(), start, log.Size(), !options.follow, stdout);
    if (!printed.read) {
        int cause = errno;
        std::fflush(stdout);
        Complain(files.logFile + ": " + std::strerror(cause));
        return 1;
    }
    if (options.follow) {
        std::fflush(stdout);
        log.StartAt(printed.end);
        return Follow(log, watch, files.logFile);
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
