// orvlm-send: writes a keyword into the service tool's command file, waits until the tool has
// taken it and logged its outcome, and shows the log lines of that processing.
#include <fcntl.h>
#include <getopt.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "command_outcome.h"
#include "device_locations.h"
#include "log_file.h"
#include "log_lines.h"
#include "support/wide_string.h"

namespace {

using Clock = std::chrono::steady_clock;
using operator_tools::CommandOutcome;
using operator_tools::Utf16LeBytes;

// Five one-second probes, a runtime request of up to DEVICE_RUNTIME_TIMEOUT_MS (5 s by
// default), and room to spare.
constexpr double kDefaultTimeoutSeconds = 15;
// The tool reports its own rewrite of the file at once; this is only a bound.
constexpr auto kOwnReportWait = std::chrono::seconds(2);
constexpr auto kPollInterval = std::chrono::milliseconds(50);

enum ExitStatus { kCarried = 0, kFailed = 1, kNotTaken = 2, kUsage = 3 };

constexpr char kHelp[] =
    "Usage: orvlm-send [--timeout SECONDS] KEYWORD\n"
    "Asks a running OrvLmServiceTool for an action through its command file and waits for the\n"
    "outcome in its event log; the log lines of that processing are printed as they come.\n"
    "\n"
    "Keywords:\n"
    "  restartsl   start the PLC runtime\n"
    "  restartce   restart the device (with the tool's DEVICE_POWER backend)\n"
    "  configsl    nothing beyond resetting the command file to \"standby\"\n"
    "  standby     the idle state: the tool reads it and does nothing\n"
    "\n"
    "Options:\n"
    "  --timeout SECONDS  how long to wait for the tool (default 15)\n"
    "  --help             show this help\n"
    "\n"
    "Exit status: 0 the action was carried out, 1 it failed, 2 no tool took the command in\n"
    "time, 3 bad command line. A keyword that no tool took, or that the tool left in the\n"
    "file (it could not read or reset it), is withdrawn: the file reads \"standby\" again.\n"
    "The files are found below DEVICE_ROOT, as the tool finds them. See orvlm-send(1).\n";

void Complain(const std::string& text) { std::fprintf(stderr, "orvlm-send: %s\n", text.c_str()); }

int Usage(const std::string& problem) {
    Complain(problem);
    std::fputs("Try 'orvlm-send --help'.\n", stderr);
    return kUsage;
}

// The file as the tool reads it: the keyword as its first line, UTF-16LE, no byte-order mark.
bool WriteCommandFile(const std::string& path, std::u16string_view keyword, std::string* error) {
    std::string bytes = Utf16LeBytes(std::u16string(keyword) + u"\n");
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        *error = path + ": " + std::strerror(errno);
        return false;
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            *error = path + ": " + std::strerror(written < 0 ? errno : ENOSPC);
            close(fd);
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    // The close is what the tool's watcher reports; the file is free from here on.
    if (close(fd) != 0) {
        *error = path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

std::string FileBytes(const std::string& path) {
    std::string bytes;
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return bytes;
    char buffer[256];
    ssize_t got;
    while ((got = read(fd, buffer, sizeof buffer)) > 0 && bytes.size() < 4096) {
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    close(fd);
    return bytes;
}

struct Options {
    std::u16string keyword;
    RemoteCommand command = None;
    double timeoutSeconds = kDefaultTimeoutSeconds;
};

// A keyword left in the file would be carried out at some later change of the directory,
// after orvlm-send has ended: not at all as far as the operator knows, or a second time. The
// file is reset to "standby" while it still holds the keyword. Returns what to add to the
// message.
std::string Withdrawn(const operator_tools::DeviceLocations& files, const Options& options) {
    if (options.command == None ||
        FileBytes(files.commandFile) != Utf16LeBytes(options.keyword + u"\n")) {
        return {};
    }
    std::string error;
    if (!WriteCommandFile(files.commandFile, kStandbyKeyword, &error)) {
        return "; could not withdraw it (" + error +
               "): the next change of the command directory carries the action out";
    }
    return "; withdrawn: the command file reads standby again";
}

// Returns -1 to go on, else the exit status.
int ReadOptions(int argc, char** argv, Options* options) {
    static const option kLong[] = {{"timeout", required_argument, nullptr, 't'},
                                   {"help", no_argument, nullptr, 'h'},
                                   {nullptr, 0, nullptr, 0}};
    opterr = 0;
    int option;
    while ((option = getopt_long(argc, argv, "+t:h", kLong, nullptr)) != -1) {
        switch (option) {
            case 'h':
                std::fputs(kHelp, stdout);
                return 0;
            case 't': {
                char* end = nullptr;
                errno = 0;
                double seconds = std::strtod(optarg, &end);
                if (errno != 0 || end == optarg || *end != '\0' || !std::isfinite(seconds) ||
                    seconds <= 0 || seconds > 86400) {
                    return Usage(std::string("--timeout wants a number of seconds above 0 "
                                             "(at most 86400), not \"") +
                                 optarg + "\"");
                }
                options->timeoutSeconds = seconds;
                break;
            }
            default:
                return Usage(std::string("unknown option ") + argv[optind - 1]);
        }
    }
    if (optind + 1 != argc) return Usage("give exactly one keyword");
    options->keyword = device::WideFromUtf8(argv[optind]);
    if (!operator_tools::CommandOfKeyword(options->keyword, &options->command)) {
        return Usage(std::string("unknown keyword \"") + argv[optind] +
                     "\": restartsl, restartce, configsl or standby");
    }
    return -1;
}

void Print(const std::u16string& line) {
    std::string text = device::Utf8TextFromWide(line) + "\n";
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

// Follows the log until the outcome and the report of the tool's own rewrite are in, or the
// time is up.
void Follow(operator_tools::LogFollower& log, CommandOutcome& outcome, Clock::time_point deadline) {
    Clock::time_point ownReportDeadline{};
    for (;;) {
        std::string notice;
        for (const std::u16string& line : log.ReadNew(&notice)) {
            Print(line);
            bool known = outcome.OutcomeKnown();
            outcome.Take(operator_tools::MessageOf(line));
            if (!known && outcome.OutcomeKnown()) ownReportDeadline = Clock::now() + kOwnReportWait;
        }
        if (!notice.empty()) Complain(notice);
        if (outcome.Finished()) return;
        Clock::time_point now = Clock::now();
        if (outcome.OutcomeKnown() ? now >= ownReportDeadline : now >= deadline) return;
        std::this_thread::sleep_for(kPollInterval);
    }
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    int status = ReadOptions(argc, argv, &options);
    if (status >= 0) return status;
    std::string keyword = device::Utf8FromWide(options.keyword);

    operator_tools::DeviceLocations files = operator_tools::LocateDeviceFiles();
    std::string missing = operator_tools::FirstMissingFolder(files);
    if (!missing.empty()) {
        Complain(missing + " does not exist (DEVICE_ROOT=" + files.root +
                 "): no tool can take a command there");
        return kFailed;
    }

    // Only lines written after the command count.
    operator_tools::LogFollower log(files.logFile);
    log.Open();
    log.StartAtEnd();
    std::string error;
    if (!WriteCommandFile(files.commandFile, options.keyword, &error)) {
        Complain("cannot write the command file " + error);
        return kFailed;
    }
    auto timeout = std::chrono::duration<double>(options.timeoutSeconds);
    Clock::time_point deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(timeout);

    CommandOutcome outcome(options.command);
    Follow(log, outcome, deadline);

    if (!outcome.Taken()) {
        Complain("no tool took " + keyword + " within " +
                 std::to_string(static_cast<long>(std::ceil(options.timeoutSeconds))) +
                 " s (is OrvLmServiceTool running with DEVICE_ROOT=" + files.root + "?)" +
                 Withdrawn(files, options));
        return kNotTaken;
    }
    if (!outcome.OutcomeKnown()) {
        Complain("the tool took " + keyword + " but logged no outcome within " +
                 std::to_string(static_cast<long>(std::ceil(options.timeoutSeconds))) + " s");
        return kNotTaken;
    }
    bool carried = outcome.result() == CommandOutcome::Result::Carried;
    if (!outcome.Note().empty()) {
        Complain(outcome.Note() + (outcome.KeywordLeftInFile() ? Withdrawn(files, options) : ""));
    }
    if (!carried) Complain(keyword + " failed");
    return carried ? kCarried : kFailed;
}
