#!/usr/bin/env python3
"""The fault story: the real OrvLmServiceTool (no display) and StrellSim, and a client that
follows the command file's protocol (write a command, wait until the file reads "standby"
again, then write the next) for many commands, while the runtime answers, refuses, hangs and is
restarted, floods of other files arrive (some beyond the kernel's event queue), the storage
fills up and frees again, and end signals end the tool at random moments (some right after its
start) before it is started again, and once the storage is mounted anew over the device's
folders, which ends the tool with a status that is not 0, as its unit would see it, before it
is started again.

The device root is a small tmpfs of the story's own, so it needs root (status 77 otherwise).
The tool runs with its clock sped up by libfaketime, so that its one-second pauses cost little.

Each command carries a tag ("#0042"), so the log tells which command each processing read.
Counted: commands written, commands carried out, runtime requests, recorded resets. Checked:
every command whose processing no end signal (or full storage) touched was carried out exactly
once; one that an end signal touched at most once, and exactly once when it had been taken
("standby") before the end; no action is cut short by an end (every runtime request logs its
outcome, every reset line has its recorded reset); no log line is torn; every end by a signal
gave 0, the end after the remount not 0, with the watcher's final line last.

Usage: fault_story.py TOOL STRELLSIM
Environment: FAULT_STORY_COMMANDS (default 1000), FAULT_STORY_SEED (default random, printed),
FAULT_STORY_REWRITE_MENDS=0 to leave out what needs the rewrite that never leaves the command
file empty and the end signals held from the start: the full-storage phase, end signals right
after a start, and failing on a command file left empty (then counted instead).
"""
import glob
import os
import random
import re
import signal
import subprocess
import sys
import tempfile
import threading
import time

SKIP = 77
SPEED = 40  # the tool's clock runs this many times faster
ACTION_AFTER_TAKEN = 1.0  # seconds an action may still run after its command was taken
NUDGE_AFTER = 3.0  # seconds without "standby" before the client nudges the tool
STANDBY = "standby\n".encode("utf-16-le")
COMMAND_FILE = "LM40xxRemoteControl.dev"
COMMAND_PATH = "\\Hard Disk\\ORVANE\\LM40xxRemoteControl\\" + COMMAND_FILE

# Lines as a client may write them, with what the tool makes of each ("the action keyword
# tested last wins": restartce, then restartsl, then configsl).
FORMS = [
    ("restartsl{}", "restartsl", 30),
    ("restartce{}", "restartce", 20),
    ("configsl{}", "configsl", 10),
    ("please restartsl now{}", "restartsl", 5),
    ("restartsl restartce{}", "restartsl", 5),
    ("restartce configsl{}", "configsl", 5),
    ("\ufeffrestartce{}", "restartce", 5),
    ("restartsl{}\r", "restartsl", 5),
    ("standby{}", None, 5),
    ("RESTARTSL{}", None, 5),
]
ACTION_LINES = {
    "restartsl": "Starting Strell initiated.",
    "restartce": "Reboot WindowsCE initiated.",
    "configsl": "Reset config settings to Mode:Standby",
}
KNOWN_MESSAGES = [
    r"Watch dir has been changed\.",
    r"Entering ExecuteStateCommand \.\.\.",
    r"Error: Open file \(" + re.escape(COMMAND_PATH) + r"\)\.",
    r"Reading config file\.",
    r"Config string found! Mode:.*",
    r"Reset config settings to Mode:Standby",
    r"Reboot WindowsCE initiated\.",
    r"Starting Strell initiated\.",
    r"Error: Starting Strell (successful|failed)\.",
    r"Entering StartStopSL Function",
    r"Error: (RdxGetLocalAddress|RdxSyncWriteControlReq): Code -?[0-9]+",
    r"Error: .*",  # failures the tool may add, such as a failed rewrite
    r"ERROR: .*",  # the watcher's final line
]
LOG_LINE = re.compile(r"\(\d\d/\d\d/\d{4} \d\d:\d\d:\d\d\): (.*)")
STAMP = re.compile(r"\(\d\d/\d\d/\d{4} \d\d:\d\d:\d\d\)")


class StoryFailure(Exception):
    pass


def fail(message):
    raise StoryFailure(message)


def release_faketime(pid):
    """Removes the clock that libfaketime shares under the tool's pid. The tool ends with _exit,
    so the library's own clean-up never runs, and a later process with the same pid (the
    faketime wrapper of another test, say) would find the names taken and fail."""
    for name in ("faketime_shm_%d" % pid, "sem.faketime_sem_%d" % pid):
        try:
            os.unlink(os.path.join("/dev/shm", name))
        except FileNotFoundError:
            pass


def find_faketime():
    found = glob.glob("/usr/lib/*/faketime/libfaketimeMT.so.1")
    return found[0] if found else None


class Story:
    def __init__(self, tool, strellsim, work, rng, mends):
        self.tool_program, self.strellsim_program = tool, strellsim
        self.work, self.rng, self.mends = work, rng, mends
        self.root = os.path.join(work, "root")
        self.orvane = os.path.join(self.root, "Hard Disk", "ORVANE")
        self.commands = os.path.join(self.orvane, "LM40xxRemoteControl")
        self.command_file = os.path.join(self.commands, COMMAND_FILE)
        self.log = os.path.join(self.orvane, "OrvLm40xxRemoteControl.log")
        self.socket = os.path.join(work, "strell.sock")
        self.strell_record = os.path.join(work, "strell.record")
        self.power_record = os.path.join(work, "power.record")
        self.trace = os.path.join(work, "trace")
        self.tool = None
        self.tool_pids = []  # every tool started, whose shared clock is released at the end
        self.strell = None
        self.lock = threading.Lock()
        self.in_flight = None  # the tag being waited for
        self.last_taken = None  # (tag, when) of the command last seen taken
        self.touched = {}  # tag -> what touched its processing
        self.nudged = set()  # tags that were taken only after a nudge
        self.figures = {"end signals": 0, "runtime changes": 0, "floods": 0, "flood files": 0,
                        "storage full": 0, "command file left empty": 0, "nudges": 0,
                        "client write retries": 0,
                        "end signals at the start": 0, "end signals in an action": 0,
                        "end signals in a runtime request": 0}
        self.storage_full = False
        self.remounts = 0
        # Held by the environment for each disturbance, and by the remount for all of it.
        self.environment_lock = threading.Lock()
        self.done = False
        self.failure = None  # a failure met by the environment's thread

    # --- the parties -----------------------------------------------------------------------
    def environment(self):
        env = dict(os.environ)
        env.pop("DISPLAY", None)
        env.update(DEVICE_ROOT=self.root, DEVICE_TRACE=self.trace,
                   DEVICE_POWER="record:" + self.power_record, DEVICE_RUNTIME=self.socket,
                   DEVICE_RUNTIME_TIMEOUT_MS="2000", LD_PRELOAD=find_faketime(),
                   FAKETIME="+0 x%d" % SPEED)
        return env

    def start_tool(self, end_at_once=False):
        out = open(os.path.join(self.work, "tool.out"), "ab")
        if end_at_once:
            # An end signal within the first milliseconds also ends the tool in order, sent
            # as soon as the program holds it (before that the loader runs, not the program).
            signum = self.rng.choice([signal.SIGTERM, signal.SIGHUP, signal.SIGINT])
            self.tool = subprocess.Popen([self.tool_program], env=self.environment(),
                                         stdout=out, stderr=subprocess.STDOUT)
            self.tool_pids.append(self.tool.pid)
            wait_until_held(self.tool.pid, signum)
            self.end_tool(signum)
            self.figures["end signals at the start"] += 1
        self.tool = subprocess.Popen([self.tool_program], env=self.environment(), stdout=out,
                                     stderr=subprocess.STDOUT)
        self.tool_pids.append(self.tool.pid)
        wanted = ("%d files change notification 0x" % self.tool.pid).encode()
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            if os.path.exists(self.trace) and wanted in open(self.trace, "rb").read():
                return
            if self.tool.poll() is not None:
                fail("the tool ended at start with %s" % self.tool.returncode)
            time.sleep(0.01)
        fail("the tool's watcher did not start")

    def end_tool(self, signum):
        self.tool.send_signal(signum)
        try:
            status = self.tool.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.tool.kill()
            fail("the tool did not end on %s" % signal.Signals(signum).name)
        if status != 0:
            fail("the tool ended with %s after %s" % (status, signal.Signals(signum).name))

    def start_strell(self, options):
        if self.strell is not None:
            self.strell.terminate()
            self.strell.wait()
            self.strell = None
        if options is None:
            return  # no runtime at all
        self.strell = start_strellsim(self.strellsim_program, self.socket, self.strell_record,
                                      os.path.join(self.work, "strell.out"), options)

    # --- the client ------------------------------------------------------------------------
    def write_command(self, line):
        data = line.encode("utf-16-le") + "\n".encode("utf-16-le")
        while True:
            try:
                with open(self.command_file, "wb") as f:
                    f.write(data)
                return
            except OSError:
                # Full storage: the client knows its write failed and tries again.
                self.figures["client write retries"] += 1
                time.sleep(0.02)

    def file_reads(self):
        try:
            if os.stat(self.command_file).st_size not in (0, len(STANDBY)):
                return None
            with open(self.command_file, "rb") as f:
                return f.read()
        except OSError:
            return None

    def nudge(self, count):
        # Any write in the directory makes the tool look at the command file again; making an
        # empty file needs no room on the storage.
        try:
            open(os.path.join(self.commands, "nudge-%d" % count), "wb").close()
        except OSError:
            pass
        self.figures["nudges"] += 1

    def send(self, tag, line, kind):
        with self.lock:
            self.in_flight = tag
            if self.storage_full:
                self.mark(tag, "storage full")
        self.write_command(line)
        start = time.monotonic()
        # A command the tool lost is never taken without a nudge, however long the client
        # waits; the wait before the first nudge only has to outlast a loaded machine's delays
        # (one processing takes about 50 ms of real time at the story's clock).
        next_nudge = start + NUDGE_AFTER
        empty_since = None
        nudges = 0
        while True:
            if kind is None:
                # Nothing is rewritten for a line without an action keyword; the log says
                # when it was read.
                if ("Mode:" + line).encode("utf-16-le") in read_bytes(self.log):
                    break
            else:
                content = self.file_reads()
                if content == STANDBY:
                    break
                now = time.monotonic()
                empty_since = (empty_since or now) if content == b"" else None
                # Empty for an instant is a rewrite under way; for longer, the command is gone.
                if empty_since is not None and now - empty_since > 0.2:
                    with self.lock:
                        touched = self.touched.get(tag, "")
                    if self.mends:
                        fail("command %s (%r) was left as an empty file (%s)"
                             % (tag, line, touched or "nothing else happened"))
                    # The known faults of an end or full storage during the rewrite.
                    self.figures["command file left empty"] += 1
                    with self.lock:
                        self.mark(tag, "left empty")
                    self.write_command(line)
                    empty_since = None
            if self.failure is not None:
                raise self.failure
            now = time.monotonic()
            if now > start + 60:
                fail("command %s (%r) was never taken; the file holds %r"
                     % (tag, line, read_bytes(self.command_file)))
            if now > next_nudge:
                nudges += 1
                self.nudge(nudges)
                self.nudged.add(tag)
                next_nudge = now + NUDGE_AFTER
            time.sleep(0.003)
        with self.lock:
            if self.storage_full:
                self.mark(tag, "storage full")
            self.in_flight = None
            self.last_taken = (tag, time.monotonic())

    def mark(self, tag, what):
        previous = self.touched.get(tag)
        self.touched[tag] = what if previous is None else previous + ", " + what

    def touch(self, what):
        with self.lock:
            if self.in_flight is not None:
                self.mark(self.in_flight, what)
            # "standby" says a command was taken; its action (the storage sync and the reset,
            # or the runtime request) follows, and an end may still cut it short.
            if self.last_taken is not None:
                tag, taken_at = self.last_taken
                if time.monotonic() - taken_at < ACTION_AFTER_TAKEN:
                    self.mark(tag, what + " after it was taken")

    # --- the hostile environment -----------------------------------------------------------
    def flood(self, count):
        for i in range(count):
            open(os.path.join(self.commands, "flood-%d" % i), "wb").close()
        for i in range(count):
            os.unlink(os.path.join(self.commands, "flood-%d" % i))
        self.figures["floods"] += 1
        self.figures["flood files"] += count

    def fill_storage(self):
        # On the storage that holds the device's folders, also once new storage was mounted.
        filler = os.path.join(self.root, "Hard Disk", "filler")
        with self.lock:
            self.storage_full = True
        self.touch("storage full")
        fd = os.open(filler, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
        try:
            while True:
                os.write(fd, b"\0" * 4096)
        except OSError:
            pass
        finally:
            os.close(fd)
        self.figures["storage full"] += 1
        time.sleep(self.rng.uniform(0.2, 0.5))
        os.unlink(filler)
        with self.lock:
            self.storage_full = False
        self.touch("storage full")

    def environment_loop(self, queue_limit, total_commands, progress):
        try:
            self.disturb(queue_limit, total_commands, progress)
        except StoryFailure as failure:
            self.failure = failure
            self.done = True
        except Exception as error:  # pylint: disable=broad-except
            self.failure = StoryFailure("the environment failed: %r" % error)
            self.done = True

    def disturb(self, queue_limit, total_commands, progress):
        runtime_modes = [[], ["--fail-write", "-1793"], ["--hang"], None]
        big_floods_at = {total_commands // 3, 2 * total_commands // 3}
        while not self.done:
            time.sleep(self.rng.uniform(0.1, 0.6))
            if self.done:
                break
            with self.environment_lock:
                self.disturb_once(queue_limit, progress, runtime_modes, big_floods_at)

    def disturb_once(self, queue_limit, progress, runtime_modes, big_floods_at):
        if big_floods_at and min(big_floods_at) <= progress[0]:
            big_floods_at.discard(min(big_floods_at))
            self.flood(queue_limit + 2000)
            return
        event = self.rng.choices(["signal", "signal in an action", "runtime", "flood", "storage"],
                                 [3, 1, 3, 3, 1 if self.mends else 0])[0]
        if event.startswith("signal"):
            signum = self.rng.choice([signal.SIGTERM, signal.SIGHUP, signal.SIGINT])
            under_way = None
            if event == "signal in an action":
                # While a runtime request waits for its answer (a hanging runtime makes that
                # last), or a moment later when none comes.
                self.start_strell(["--hang"])
                under_way = self.wait_for_an_action(2.0)
                self.figures["end signals in an action"] += 1
            else:
                time.sleep(self.rng.uniform(0, 0.08))
            self.touch("end signal")
            self.end_tool(signum)
            if under_way is not None and self.mends:
                # The storage is never full here: the request's outcome was logged first.
                after = read_bytes(self.log)[under_way:].decode("utf-16-le", errors="replace")
                if "Error: Starting Strell " not in after:
                    fail("an end cut a runtime request short: %r" % after)
                self.figures["end signals in a runtime request"] += 1
            self.figures["end signals"] += 1
            self.touch("end signal")
            self.start_tool(end_at_once=self.mends and self.rng.random() < 0.3)
        elif event == "runtime":
            self.start_strell(self.rng.choice(runtime_modes))
            self.figures["runtime changes"] += 1
        elif event == "flood":
            self.flood(self.rng.randint(20, 400))
        else:
            self.fill_storage()

    def wait_for_an_action(self, seconds):
        """The log's length once a runtime request is under way, or None after the time.

        Only lines logged from now on tell: on full storage the tool loses log lines, so the
        log may end with a request's first lines long after that request has ended (with the
        storage freed again, the tool idle and nothing left to log)."""
        deadline = time.monotonic() + seconds
        under_way = ("Starting Strell initiated.\n".encode("utf-16-le"),
                     "Entering StartStopSL Function\n".encode("utf-16-le"))
        logged_before = len(read_bytes(self.log))
        while time.monotonic() < deadline:
            data = read_bytes(self.log)
            if len(data) > logged_before and data.endswith(under_way):
                return len(data)
            time.sleep(0.002)
        return None

    def remount(self):
        """Mounts new storage over the device's "Hard Disk" folder, with a copy of what it held,
        while the tool is idle: its watch is lost, and it must end by itself with a status that
        is not 0 and the watcher's final line last; then it is started again, as its unit
        would."""
        with self.environment_lock:
            time.sleep(ACTION_AFTER_TAKEN)  # the last action's own lines
            hard_disk = os.path.join(self.root, "Hard Disk")
            stage = os.path.join(self.work, "stage")
            os.makedirs(stage, exist_ok=True)
            if subprocess.call(["mount", "-t", "tmpfs", "-o", "size=8m,mode=0755", "tmpfs",
                                stage]) != 0:
                fail("cannot mount the new storage")
            subprocess.check_call(["cp", "-a", hard_disk + "/.", stage])
            if subprocess.call(["mount", "--bind", stage, hard_disk]) != 0:
                fail("cannot mount the new storage over the device's folder")
            try:
                status = self.tool.wait(timeout=30)
            except subprocess.TimeoutExpired:
                fail("the tool ran on after the storage was mounted over its folders")
            if status == 0:
                fail("the tool ended with 0 after its watch was lost")
            messages = log_messages(read_bytes(self.log))
            if not messages or not messages[-1].startswith("ERROR: "):
                fail("the watcher's final line is not last: %r" % messages[-3:])
            self.remounts += 1
            self.start_tool()


def start_strellsim(program, socket_path, record, out_path, options):
    """StrellSim on a fresh socket, recording every request, once it listens."""
    if os.path.exists(socket_path):
        os.unlink(socket_path)
    with open(out_path, "ab") as out:
        strell = subprocess.Popen([program, "--socket", socket_path, "--record", record] + options,
                                  stdout=out, stderr=subprocess.STDOUT)
    deadline = time.monotonic() + 30
    while not os.path.exists(socket_path):
        if time.monotonic() > deadline:
            fail("StrellSim did not start")
        time.sleep(0.005)
    return strell


def wait_until_held(pid, signum):
    """Returns once the process blocks or catches the signal."""
    bit = 1 << (signum - 1)
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        try:
            with open("/proc/%d/status" % pid) as status:
                fields = dict(line.split(":", 1) for line in status if ":" in line)
        except OSError:
            return
        if (int(fields["SigBlk"], 16) | int(fields["SigCgt"], 16)) & bit:
            return
    fail("the tool never held signal %d" % signum)


def read_bytes(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return b""


def log_messages(data):
    if len(data) % 2 != 0:
        fail("the log has an odd number of bytes")
    text = data.decode("utf-16-le")
    if text and not text.endswith("\n"):
        fail("the log's last line is torn: %r" % text[-200:])
    known = [re.compile(pattern + r"\Z", re.S) for pattern in KNOWN_MESSAGES]
    messages = []
    for line in text.split("\n")[:-1]:
        match = LOG_LINE.fullmatch(line)
        if match is None or STAMP.search(match.group(1)):
            fail("torn log line: %r" % line)
        if not any(k.match(match.group(1)) for k in known):
            fail("unknown log line: %r" % line)
        messages.append(match.group(1))
    return messages


def carried_out(messages, lines_by_tag):
    """For each tag, how many processings read its line and went on to its action."""
    counts = {tag: 0 for tag in lines_by_tag}
    tag_of_line = {line: tag for tag, (line, _) in lines_by_tag.items()}
    reading = None
    for message in messages:
        if message.startswith("Config string found! Mode:"):
            reading = tag_of_line.get(message[len("Config string found! Mode:"):])
        elif message in ("Entering ExecuteStateCommand ...", "Watch dir has been changed."):
            reading = None
        elif reading is not None:
            kind = lines_by_tag[reading][1]
            if kind is not None and message == ACTION_LINES[kind]:
                counts[reading] += 1
                reading = None
    return counts


def start_requests(messages):
    """Start requests the log shows reaching the runtime, and those cut off by an end."""
    reached = cut = 0
    for i, message in enumerate(messages):
        if message != "Entering StartStopSL Function":
            continue
        following = messages[i + 1] if i + 1 < len(messages) else ""
        if following == "Error: Starting Strell successful.":
            reached += 1
        elif following.startswith("Error: RdxSyncWriteControlReq: Code "):
            code = int(following.rsplit(" ", 1)[1])
            if code not in (-1, -4):  # no endpoint, or broken before sending
                reached += 1
        elif not following.startswith("Error: RdxGetLocalAddress: Code "):
            cut += 1
    return reached, cut


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    tool, strellsim = sys.argv[1:3]
    if os.geteuid() != 0:
        print("SKIP: the story mounts a small file system of its own and needs root")
        return SKIP
    if find_faketime() is None:
        print("SKIP: libfaketime (Debian package faketime) is not installed")
        return SKIP
    total = int(os.environ.get("FAULT_STORY_COMMANDS", "1000"))
    seed = int(os.environ.get("FAULT_STORY_SEED", str(random.randrange(1 << 31))))
    mends = os.environ.get("FAULT_STORY_REWRITE_MENDS", "1") == "1"
    print("fault story: %d commands, seed %d, rewrite mends %s" % (total, seed,
                                                                   "on" if mends else "off"))
    rng = random.Random(seed)
    work = tempfile.mkdtemp(prefix="orv-fault-story-")
    root = os.path.join(work, "root")
    os.mkdir(root)
    if subprocess.call(["mount", "-t", "tmpfs", "-o", "size=8m,mode=0755", "tmpfs", root]) != 0:
        print("SKIP: cannot mount a tmpfs here")
        return SKIP
    # The environment's thread draws from a generator of its own, so that the commands a
    # seed gives do not depend on the threads' timing.
    story = Story(tool, strellsim, work, random.Random(rng.randrange(1 << 31)), mends)
    try:
        return run(story, total, rng)
    except StoryFailure as failure:
        print("FAIL: %s (seed %d)" % (failure, seed), flush=True)
        for name in ("tool.out", "strell.out"):
            text = read_bytes(os.path.join(work, name)).decode(errors="replace")
            if text.strip():
                print("--- %s ---\n%s" % (name, text[-3000:]))
        return 1
    finally:
        story.done = True
        for process in (story.tool, story.strell):
            if process is not None and process.poll() is None:
                process.kill()
                process.wait()
        for pid in story.tool_pids:
            release_faketime(pid)
        subprocess.call(["umount", os.path.join(root, "Hard Disk")], stderr=subprocess.DEVNULL)
        subprocess.call(["umount", os.path.join(work, "stage")], stderr=subprocess.DEVNULL)
        subprocess.call(["umount", root])
        subprocess.call(["rm", "-rf", work])


def run(story, total, rng):
    os.makedirs(story.commands)
    story.write_command("standby")
    queue_limit = int(open("/proc/sys/fs/inotify/max_queued_events").read())
    story.start_strell([])
    story.start_tool()
    progress = [0]
    environment = threading.Thread(target=story.environment_loop,
                                   args=(queue_limit, total, progress), daemon=True)
    started = time.monotonic()
    environment.start()
    forms = [f for f in FORMS]
    weights = [f[2] for f in FORMS]
    lines_by_tag = {}
    for i in range(total):
        form, kind, _ = rng.choices(forms, weights)[0]
        tag = "#%04d" % i
        line = form.format(" " + tag)
        lines_by_tag[tag] = (line, kind)
        story.send(tag, line, kind)
        progress[0] = i + 1
        if i == total // 2:
            story.remount()
    story.done = True
    environment.join()
    time.sleep(0.5)  # the last action's own lines
    story.end_tool(signal.SIGTERM)
    elapsed = time.monotonic() - started

    messages = log_messages(read_bytes(story.log))
    counts = carried_out(messages, lines_by_tag)
    written = {}
    for line, kind in lines_by_tag.values():
        written[kind or "no action"] = written.get(kind or "no action", 0) + 1
    problems = []
    uncertain = 0
    for tag, (line, kind) in lines_by_tag.items():
        if kind is None:
            continue
        touched = story.touched.get(tag)
        n = counts[tag]
        if touched is None and n != 1:
            problems.append("%s %r carried out %d times" % (tag, line, n))
        elif touched is None and tag in story.nudged:
            problems.append("%s %r was taken only after a nudge" % (tag, line))
        elif touched is not None:
            uncertain += 1
            if "storage full" not in touched and n > 1:
                problems.append("%s %r carried out %d times (%s)" % (tag, line, n, touched))
            # Taken, then an end: the action is carried out before the tool ends.
            if story.mends and set(touched.split(", ")) == {"end signal after it was taken"} \
                    and n != 1:
                problems.append("%s %r taken before an end, carried out %d times"
                                % (tag, line, n))
    strell_record = read_bytes(story.strell_record).decode()
    runtime_writes = len(re.findall(r"^write .* state=5 ", strell_record, re.M))
    resets = read_bytes(story.power_record).decode().count("reset")
    reboot_lines = messages.count(ACTION_LINES["restartce"])
    processed = sum(counts.values())
    print("figures (%.0f s):" % elapsed)
    print("  commands written: %d (%s)" % (total, ", ".join(
        "%s %d" % item for item in sorted(written.items()))))
    print("  commands carried out (log): %d, touched by an end or full storage: %d"
          % (processed, uncertain))
    print("  runtime requests: %d start requests reached StrellSim (%d by the log, %d cut off "
          "by an end), %d start attempts logged"
          % (runtime_writes, start_requests(messages)[0], start_requests(messages)[1],
             messages.count("Entering StartStopSL Function")))
    print("  recorded resets: %d, reset lines in the log: %d" % (resets, reboot_lines))
    print("  " + ", ".join("%s: %d" % item for item in story.figures.items())
          + ", remounts: %d" % story.remounts)
    if story.figures["command file left empty"]:
        print("  NOTE: %d command(s) left as an empty file by an end during the rewrite "
              "(FAULT_STORY_REWRITE_MENDS=1 fails on it)"
              % story.figures["command file left empty"])
    final_lines = [m for m in messages if m.startswith("ERROR: ")]
    if len(final_lines) != story.remounts:
        problems.append("%d final lines of the watcher for %d remounts: %r"
                        % (len(final_lines), story.remounts, final_lines[:3]))
    # A reset line is logged before the storage sync and the request; an end may come between.
    dropped = story.figures["storage full"] > 0  # log lines may be lost on full storage
    ended = sum(1 for tag, (_, kind) in lines_by_tag.items()
                if kind == "restartce" and tag in story.touched)
    if (resets > reboot_lines and not dropped) or resets < reboot_lines - ended:
        problems.append("%d resets recorded for %d reset lines" % (resets, reboot_lines))
    # Full storage may cost log lines, never an action: every reset asked for is recorded,
    # except where an end came between the command and its reset.
    asked = sum(1 for tag, (_, kind) in lines_by_tag.items()
                if kind == "restartce" and not re.search(r"end signal|left empty",
                                                         story.touched.get(tag, "")))
    if resets < asked:
        problems.append("%d resets recorded for %d restartce commands that no end touched"
                        % (resets, asked))
    reached, cut = start_requests(messages)
    # Without lost log lines the log accounts for every request that reached StrellSim.
    if runtime_writes < reached or (runtime_writes > reached + cut and not dropped):
        problems.append("%d start requests reached StrellSim; the log shows %d, and %d cut off"
                        % (runtime_writes, reached, cut))
    # An end never cuts an action short: each request logs its outcome, each reset line
    # is followed by its reset.
    if story.mends and not dropped and (cut > 0 or resets != reboot_lines):
        problems.append("actions cut short by an end: %d start requests without an outcome, "
                        "%d resets recorded for %d reset lines" % (cut, resets, reboot_lines))
    if problems:
        for problem in problems[:20]:
            print("  problem:", problem)
        fail("%d problem(s)" % len(problems))
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
