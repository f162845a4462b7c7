/* The least an operator's client can do to send a command and see it through: write the
 * keyword into the command file, then wait by change notification until the event log has
 * grown by the given number of lines. The floor of orvlm-send in tools_bench.py.
 *
 *   inotify_client COMMAND_FILE KEYWORD LOG LINES
 */
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/inotify.h>
#include <unistd.h>

/* The line feeds in the log from `offset` on, counted as UTF-16LE units; `offset` moves on. */
static long NewLines(int log, off_t* offset) {
    char buffer[65536];
    long lines = 0;
    ssize_t got;
    while ((got = pread(log, buffer, sizeof buffer, *offset)) > 1) {
        got &= ~(ssize_t)1;
        for (ssize_t at = 0; at < got; at += 2) {
            if (buffer[at] == '\n' && buffer[at + 1] == '\0') ++lines;
        }
        *offset += got;
    }
    return lines;
}

int main(int argc, char** argv) {
    if (argc != 5) {
        fputs("usage: inotify_client COMMAND_FILE KEYWORD LOG LINES\n", stderr);
        return 2;
    }
    long wanted = strtol(argv[4], NULL, 10);
    int watch = inotify_init1(IN_CLOEXEC);
    int log = open(argv[3], O_RDONLY | O_CLOEXEC);
    if (watch < 0 || log < 0 || inotify_add_watch(watch, argv[3], IN_MODIFY) < 0) {
        perror("inotify_client: the log");
        return 1;
    }
    off_t offset = lseek(log, 0, SEEK_END) & ~(off_t)1;

    char text[256];
    size_t units = 0;
    for (const char* c = argv[2]; *c != '\0' && units + 2 < sizeof text / 2; ++c) {
        text[2 * units] = *c;
        text[2 * units + 1] = '\0';
        ++units;
    }
    text[2 * units] = '\n';
    text[2 * units + 1] = '\0';
    ++units;
    int command = open(argv[1], O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (command < 0 || write(command, text, 2 * units) != (ssize_t)(2 * units) ||
        close(command) != 0) {
        perror("inotify_client: the command file");
        return 1;
    }

    long seen = 0;
    char events[4096];
    while (seen < wanted) {
        seen += NewLines(log, &offset);
        if (seen >= wanted) break;
        if (read(watch, events, sizeof events) < 0) {
            perror("inotify_client: the watch");
            return 1;
        }
    }
    return 0;
}
