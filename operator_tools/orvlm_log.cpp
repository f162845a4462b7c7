// orvlm-log: the service tool's event log as UTF-8 text, the last lines or following it.
#include <getopt.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "device_locations.h"
#include "log_file.h"
#include "support/wide_string.h"

namespace {

constexpr std::uint64_t kDefaultLines = 10;
constexpr int kRecheckMs = 1000;  // also catches what inotify cannot see (the log replaced)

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

// Waits until the log has changed, or a while has passed.
void WaitForChange(int watch) {
    pollfd ready{watch, POLLIN, 0};
    if (watch < 0 || poll(&ready, 1, kRecheckMs) <= 0) {
        if (watch < 0) usleep(kRecheckMs * 1000 / 2);
        return;
    }
    alignas(inotify_event) char events[4096];
    while (read(watch, events, sizeof events) > 0) {
    }
}

int Follow(operator_tools::LogFollower& log, const std::string& path) {
    int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    bool watching = false;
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
        if (log.IsOpen() && !watching && watch >= 0) {
            // A watch, not an open: it costs the tool nothing either.
            watching =
                inotify_add_watch(watch, path.c_str(),
                                  IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF) >= 0;
        }
        WaitForChange(watching ? watch : -1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    int status = ReadOptions(argc, argv, &options);
    if (status >= 0) return status;

    operator_tools::DeviceLocations files = operator_tools::LocateDeviceFiles();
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
    } else {
        log.StartAt(operator_tools::StartOfLastLines(log.fd(), log.Size(), options.lines));
    }
    if (options.follow) return Follow(log, files.logFile);

    std::string notice;
    for (const std::u16string& line : log.ReadNew(&notice)) Print(line);
    if (!log.Problem().empty()) {
        std::fflush(stdout);
        Complain(log.Problem());
        return 1;
    }
    std::u16string rest = log.Rest();
    if (!rest.empty() && options.lines > 0) Print(rest);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
