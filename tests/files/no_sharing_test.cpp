/*
 * Checks opens that share nothing or only reading against other openers of the same file, both
 * inside this process and in real child programs. The tests start a holder, try the opens, then
 * let the holder go and try again, so that a refusal can be put down to the holder. Further tests
 * cover links, pipes and folders, the error code of each refusal, and a user who may not take a
 * lease. Children are shell commands, so paths go through ShellQuoted before they join a command
 * line.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "file_holders.h"
#include "support/wide_string.h"
#include "win_files.h"
#include "win_kernel.h"

namespace {

using orv_test::FileHolder;
using orv_test::ReadBytes;
using orv_test::ShellQuoted;
using orv_test::TempDir;
using orv_test::WriteBytes;

std::u16string Wide(const std::string& path) { return device::WideFromUtf8(path); }

// Opens with share mode 0, so any other opener is a conflict, even one that only reads.
HANDLE OpenAlone(const std::string& path, DWORD access = GENERIC_READ,
                 DWORD disposition = OPEN_EXISTING) {
    return CreateFileW(Wide(path).c_str(), access, 0, nullptr, disposition, 0, 0);
}

// Asks for writing but lets others read: another reader is no conflict, another writer is.
// OPEN_ALWAYS leaves the content of an existing file alone.
HANDLE OpenAmongReaders(const std::string& path) {
    return CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                       OPEN_ALWAYS, 0, 0);
}

// Runs a command and returns its exit status.
int ExitStatusOf(const std::string& command) {
    int status = system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A way for another program to hold the file open. Each command uses exec, so the program that
// keeps the file open takes over the shell's process instead of running as its child.
struct Holder {
    const char* name;
    // Takes the path already quoted for the shell and pastes it in as it is.
    std::string (*command)(const std::string& quotedPath);
    // Whether the command opens the file for writing, which decides if OpenAmongReaders has to be
    // refused.
    bool writes;
};

const Holder kHolders[] = {
    {"sleep reading", [](const std::string& p) { return "exec sleep 30 <" + p; }, false},
    {"shell appending", [](const std::string& p) { return "exec 3>>" + p + "; exec sleep 30"; },
     true},
    {"python reading",
     [](const std::string& p) {
         // The path follows the script as an argument and is read from sys.argv, so it needs
         // quoting for the shell only and not for Python as well.
         return "exec python3 -c 'import sys,time; f=open(sys.argv[1],\"rb\"); time.sleep(30)' " +
                p;
     },
     false},
    {"python writing",
     [](const std::string& p) {
         return "exec python3 -c 'import sys,time; f=open(sys.argv[1],\"r+b\"); time.sleep(30)' " +
                p;
     },
     true},
    {"tail following", [](const std::string& p) { return "exec tail -f " + p + " >/dev/null"; },
     false},
};

TEST(NoSharingOpen, OtherProgramsThatTakeNoLocksHoldTheFile) {
    for (const Holder& holder : kHolders) {
        SCOPED_TRACE(holder.name);
        TempDir dir;
        std::string path = dir / "file.txt";
        WriteBytes(path, "content");
        FileHolder other(holder.command(ShellQuoted(path)), path);
        ASSERT_TRUE(other.Start());

        SetLastError(0xDEADBEEF);
        EXPECT_EQ(OpenAlone(path), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
        // Truncation waits for the sharing check: a refused open leaves the content alone.
        EXPECT_EQ(OpenAlone(path, GENERIC_WRITE, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
        // CREATE_ALWAYS would have emptied the file had it truncated before it was refused.
        EXPECT_EQ(ReadBytes(path), "content");

        HANDLE shared = OpenAmongReaders(path);
        // A holder that reads, such as tail, fits FILE_SHARE_READ and the open succeeds; one that
        // writes, such as the appending shell, makes it fail.
        EXPECT_EQ(shared != INVALID_HANDLE_VALUE, !holder.writes);
        if (shared != INVALID_HANDLE_VALUE) CloseHandle(shared);

        other.Stop();
        // With the holder stopped the same open succeeds, which shows that the refusals above came
        // from the holder and not from the file.
        HANDLE free = OpenAlone(path);
        EXPECT_NE(free, INVALID_HANDLE_VALUE);
        CloseHandle(free);
    }
}

TEST(NoSharingOpen, AHeldFileKeepsEveryoneElseOutUntilItIsClosed) {
    TempDir dir;
    std::string path = dir / "file.txt";
    WriteBytes(path, "content");
    // Shares nothing, so every attempt below conflicts with it until it is closed.
    HANDLE held = OpenAlone(path, GENERIC_READ | GENERIC_WRITE);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);

    // In this process and in another one that opens without blocking.
    EXPECT_EQ(OpenAlone(path), INVALID_HANDLE_VALUE);
    // Refused although this open would itself allow readers: the share mode of the handle already
    // held counts too.
    EXPECT_EQ(OpenAmongReaders(path), INVALID_HANDLE_VALUE);
    // os.open raises an exception when the open fails, and Python then exits with a status other
    // than 0. The same command is run again after the close, where it must exit with 0.
    std::string nonBlocking =
        "python3 -c 'import os,sys; os.open(sys.argv[1], os.O_RDONLY|os.O_NONBLOCK)' " +
        ShellQuoted(path) + " 2>/dev/null";
    EXPECT_NE(ExitStatusOf(nonBlocking), 0);

    // A program that opens the ordinary way waits; its attempt sends this process the
    // lease-break signal, which must not end it.
    std::string copy = dir / "copy.txt";
    // The shell creates copy.txt for the redirection before cat opens the held file, so the copy
    // exists and stays empty for as long as cat waits.
    FileHolder reader("cat " + ShellQuoted(path) + " >" + ShellQuoted(copy), copy);
    ASSERT_TRUE(reader.Start());
    // Gives cat time to reach its open; without the pause an empty copy could just mean that cat
    // had not got that far.
    orv_test::PauseMs(300);
    int status = 0;
    // With WNOHANG, 0 means that the child is still running, so cat has neither failed nor
    // finished.
    EXPECT_EQ(waitpid(reader.pid(), &status, WNOHANG), 0) << "the reader did not wait";
    EXPECT_EQ(ReadBytes(copy), "");

    CloseHandle(held);
    // Polls every 10 ms and gives up after 20000 ms of pauses, so a reader that is never woken
    // fails the test instead of hanging it.
    for (int waited = 0; ReadBytes(copy).empty() && waited < 20000; waited += 10) {
        orv_test::PauseMs(10);
    }
    EXPECT_EQ(ReadBytes(copy), "content");
    EXPECT_EQ(ExitStatusOf(nonBlocking), 0);
}

TEST(NoSharingOpen, RefusesSymbolicLinksAndFilesThatAreNotRegular) {
    TempDir dir;
    std::string target = dir / "target.txt";
    WriteBytes(target, "kept");
    std::string link = dir / "link.txt";
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    // Its target does not exist. An open that followed the link with CREATE_ALWAYS would create
    // the target, which is checked for below.
    std::string dangling = dir / "dangling.txt";
    ASSERT_EQ(symlink((dir / "nowhere").c_str(), dangling.c_str()), 0);
    std::string fifo = dir / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    EXPECT_EQ(OpenAlone(link), INVALID_HANDLE_VALUE);
    // Following this link would empty the target, so its content is compared after the attempts.
    EXPECT_EQ(OpenAlone(link, GENERIC_WRITE, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
    EXPECT_EQ(OpenAmongReaders(link), INVALID_HANDLE_VALUE);
    EXPECT_EQ(ReadBytes(target), "kept");
    EXPECT_EQ(OpenAlone(dangling, GENERIC_WRITE, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
    EXPECT_FALSE(std::filesystem::exists(dir / "nowhere"));

    SetLastError(0xDEADBEEF);
    EXPECT_EQ(OpenAlone(fifo), INVALID_HANDLE_VALUE);  // and does not wait for a writer
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // A folder is refused as well.
    EXPECT_EQ(OpenAlone(dir.path()), INVALID_HANDLE_VALUE);
}

// Each refusal says why in the last error, whatever the sharing; a success clears it.
TEST(NoSharingOpen, TheLastErrorSaysWhyAnOpenFailed) {
    TempDir dir;
    WriteBytes(dir / "file.txt", "content");
    ASSERT_EQ(symlink((dir / "file.txt").c_str(), (dir / "link.txt").c_str()), 0);
    ASSERT_EQ(symlink((dir / "nowhere").c_str(), (dir / "dangling.txt").c_str()), 0);
    // One open and the last error it must leave; ERROR_SUCCESS also means that a handle is
    // expected.
    struct Row {
        const char* name;
        DWORD access;
        DWORD disposition;
        DWORD error;
    };
    // A missing folder gives the same code as a missing file, while a path that runs through a
    // regular file gives ERROR_PATH_NOT_FOUND. Links give their own code whether or not their
    // target exists. No row truncates an existing regular file, so file.txt must still hold its
    // content at the end.
    const Row rows[] = {
        {"file.txt", GENERIC_READ, OPEN_EXISTING, ERROR_SUCCESS},
        {"file.txt", GENERIC_WRITE, OPEN_ALWAYS, ERROR_SUCCESS},
        {"file.txt", GENERIC_WRITE, CREATE_NEW, ERROR_FILE_EXISTS},
        {"missing.txt", GENERIC_READ, OPEN_EXISTING, ERROR_FILE_NOT_FOUND},
        {"missing.txt", GENERIC_WRITE, TRUNCATE_EXISTING, ERROR_FILE_NOT_FOUND},
        {"no folder/new.txt", GENERIC_WRITE, CREATE_ALWAYS, ERROR_FILE_NOT_FOUND},
        {"file.txt/inside", GENERIC_READ, OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
        {"link.txt", GENERIC_READ, OPEN_EXISTING, ERROR_CANT_RESOLVE_FILENAME},
        {"dangling.txt", GENERIC_WRITE, CREATE_ALWAYS, ERROR_CANT_RESOLVE_FILENAME},
        {".", GENERIC_READ, OPEN_EXISTING, ERROR_ACCESS_DENIED},
        {".", GENERIC_WRITE, OPEN_EXISTING, ERROR_ACCESS_DENIED},
    };
    // The 11 rows run under each of the three share modes, 33 opens in all, and the expected code
    // does not depend on the mode.
    for (DWORD share : {0u, static_cast<DWORD>(FILE_SHARE_READ),
                        static_cast<DWORD>(FILE_SHARE_READ | FILE_SHARE_WRITE)}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.name) + " share " + std::to_string(share) + " access " +
                         std::to_string(row.access) + " disposition " +
                         std::to_string(row.disposition));
            SetLastError(0xDEADBEEF);
            HANDLE file = CreateFileW(Wide(dir / row.name).c_str(), row.access, share, nullptr,
                                      row.disposition, 0, 0);
            EXPECT_EQ(GetLastError(), row.error);
            EXPECT_EQ(file != INVALID_HANDLE_VALUE, row.error == ERROR_SUCCESS);
            // Closed before the next row, because a handle left open on file.txt could turn later
            // results into sharing violations.
            if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
        }
    }
    EXPECT_EQ(ReadBytes(dir / "file.txt"), "content");
}

// A user that neither owns the file nor has CAP_LEASE cannot take a lease: the layer cannot see
// other openers, takes the file as free and says so in the trace.
TEST(NoSharingOpen, WithoutTheRightToLeaseTheFileCountsAsFree) {
    TempDir dir;
    std::string trace = dir / "trace";
    std::string path = dir / "foreign.txt";
    // Root makes a file of its own and opens it to everyone. The folder is opened up too, since
    // the child writes its trace there after giving up root.
    if (geteuid() == 0) {
        WriteBytes(path, "content");
        ASSERT_EQ(chmod(path.c_str(), 0666), 0);
        ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    } else {
        // Without root the test cannot make a file that belongs to someone else, so it borrows one
        // from the system and skips if that is missing or belongs to this user.
        path = "/etc/passwd";
        struct stat info {};
        if (stat(path.c_str(), &info) != 0 || info.st_uid == geteuid()) GTEST_SKIP();
    }
    // A real reader holds the file. With share mode 0 the open would be refused if the layer could
    // see it.
    FileHolder reader("exec sleep 30 <" + ShellQuoted(path), path);
    ASSERT_TRUE(reader.Start());

    // The rights are dropped in a child because a process that has given up root this way cannot
    // take it back, and the later tests run in the parent.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group goes first: after setuid the process may no longer change it. Exit status 10
        // means that the rights were not dropped, 11 that the open was refused and 0 that it
        // succeeded. _exit keeps the child from returning into the test and destroying its copies
        // of dir and reader.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(10);
        setenv("DEVICE_TRACE", trace.c_str(), 1);
        HANDLE file = OpenAlone(path);
        if (file == INVALID_HANDLE_VALUE) _exit(11);
        CloseHandle(file);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Success alone could also mean that the reader had gone, so the trace has to name the reason.
    EXPECT_NE(ReadBytes(trace).find("other openers cannot be seen: taken as free"),
              std::string::npos)
        << ReadBytes(trace);
}

}  // namespace
