#!/usr/bin/env python3
"""The deployment story: the real OrvLmServiceTool (no display), StrellSim and orvlm-send, as a
deployment meets them. Three phases, each on a device root of its own:

stops    The tool is ended by SIGTERM, SIGINT or SIGHUP at random moments and started again
         after a random pause, its reset backend refusing in some runs and StrellSim refusing
         or hanging at times, while orvlm-send calls send restartsl, configsl and restartce
         one after another. Every exit status is checked against what was carried out,
         counted before and after each call in StrellSim's record and in the power record: 0
         means exactly its action happened, once; 1 that it failed as the log says; 2 that
         nothing happened and the file does not hold its keyword; 4 (outcome unknown) is never
         right here, as the log can always be read. Nothing happens that no call accounts
         for, every end by a signal gives 0, and the command file is never left empty. The
         phase opens with the first command of fresh devices, whose log is made during the
         call, while the runtime hangs.
buses    The tool started with a session bus and an X server that accept connections and never
         answer: it still takes commands, and SIGTERM ends it with 0 in a bounded time.
remount  Storage mounted over the log folder, or the command directory renamed and made again,
         after the start: the tool logs its final "ERROR: " line and ends with a non-zero
         status; orvlm-send meanwhile ends with 2 and leaves no keyword behind; started again,
         the tool takes commands in the new directory.

The story runs in mount and network namespaces of its own (unshare), so that its file systems,
its X socket and its bus sockets are seen by nobody else; it needs root (status 77 otherwise).
In the stops phase the tool's clock is sped up by libfaketime, so its one-second pauses cost
little; the other phases run on the real clock, as their bounds are real time.

Usage: deployment_story.py TOOL STRELLSIM ORVLM_SEND
Environment: DEPLOYMENT_STORY_CALLS (orvlm-send calls of the stops phase, default 120),
DEPLOYMENT_STORY_SECONDS (the most time those calls may take, default 180),
DEPLOYMENT_STORY_SEED (default random, printed), DEPLOYMENT_STORY_PHASES (a comma-separated
choice of stops, buses, remount; default all three).
"""
import json
import os
import random
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

from fault_story import (SKIP, StoryFailure, fail, find_faketime, read_bytes, release_faketime,
                         start_strellsim)

PHASES = ("stops", "buses", "remount")
SPEED = 40  # the tool's clock in the stops phase runs this many times faster
KEYWORDS = {"restartsl": 4, "configsl": 3, "restartce": 3}  # with their weights
TIMEOUTS = [1, 2, 3]  # orvlm-send --timeout, real seconds
END_BOUND = 10.0  # seconds an end signal may take to end the tool
WATCHER_BOUND = 20.0  # seconds from the start until the watcher runs
DEAD_WATCH_BOUND = 15.0  # seconds from the remount until the tool has ended
COMMAND_FILE = "LM40xxRemoteControl.dev"
LOG_FILE = "OrvLm40xxRemoteControl.log"
NAMESPACE_MARK = "DEPLOYMENT_STORY_OUTER_NAMESPACES"
LOG_LINE = re.compile(r"\(\d\d/\d\d/\d{4} \d\d:\d\d:\d\d\): (.*)")

# What the log shows for a command carried out, and the lines that say one failed.
CARRIED_LINES = {
    "restartsl": "Error: Starting Strell successful.",
    "restartce": "Reboot WindowsCE initiated.",
    "configsl": "Reset config settings to Mode:Standby",
}
FAILURE_LINES = {
    "restartsl": ("Error: Starting Strell failed.", "Error: Open file ("),
    "restartce": ("Error: Reboot WindowsCE failed: Code ",
                  "Error: Reboot WindowsCE not initiated, config file keeps the command.",
                  "Error: Open file ("),
    "configsl": ("Error: Open file (", "Error: Write file ("),
}
# StrellSim as the stops phase changes it: answering, refusing, or never answering (the tool's
# request then ends with its time-out, and an end signal meanwhile waits for it).
RUNTIME_MODES = [[], [], ["--fail-write", "-1793"], ["--hang"]]
# What each call's action adds to the counts (runtime requests, resets).
ACTION_COUNTS = {"restartsl": (1, 0), "restartce": (0, 1), "configsl": (0, 0)}


def utf16_line(text):
    return (text + "\n").encode("utf-16-le")


def log_messages(data):
    """The messages of a log's complete lines, without their time stamps."""
    text = data[:len(data) - len(data) % 2].decode("utf-16-le", errors="replace")
    messages = []
    for line in text.split("\n")[:-1]:
        match = LOG_LINE.fullmatch(line)
        messages.append(match.group(1) if match else line)
    return messages


class Device:
    """One device root with its tool, StrellSim and the records that count what was done."""

    def __init__(self, work, name, programs):
        self.tool_program, self.strellsim_program, self.send_program = programs
        self.work = os.path.join(work, name)
        os.makedirs(self.work)
        self.root = os.path.join(self.work, "root")
        self.orvane = os.path.join(self.root, "Hard Disk", "ORVANE")
        self.commands = os.path.join(self.orvane, "LM40xxRemoteControl")
        self.command_file = os.path.join(self.commands, COMMAND_FILE)
        self.log = os.path.join(self.orvane, LOG_FILE)
        self.socket = os.path.join(self.work, "strell.sock")
        self.strell_record = os.path.join(self.work, "strell.record")
        self.power_record = os.path.join(self.work, "power.record")
        # A record in a folder that does not exist: the reset backend refuses every reset.
        self.refusing_power_record = os.path.join(self.work, "no-such-folder", "power.record")
        self.trace = os.path.join(self.work, "trace")
        self.output = os.path.join(self.work, "tool.out")
        self.tool = None
        self.tool_pids = []
        self.strell = None
        self.mounts = []
        os.makedirs(self.commands)
        self.write_command_file("standby")

    # --- files and records -----------------------------------------------------------------
    def write_command_file(self, text):
        with open(self.command_file, "wb") as f:
            f.write(utf16_line(text))

    def counts(self):
        """(runtime start requests StrellSim received, resets recorded)."""
        record = read_bytes(self.strell_record).decode(errors="replace")
        return (len(re.findall(r"^write .* state=5 ", record, re.M)),
                read_bytes(self.power_record).decode(errors="replace").count("reset"))

    def messages(self):
        return log_messages(read_bytes(self.log))

    # --- the parties -----------------------------------------------------------------------
    def environment(self, faketime=False, refuse_resets=False, extra=None):
        env = dict(os.environ)
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", NAMESPACE_MARK):
            env.pop(name, None)
        record = self.refusing_power_record if refuse_resets else self.power_record
        env.update(DEVICE_ROOT=self.root, DEVICE_TRACE=self.trace,
                   DEVICE_POWER="record:" + record, DEVICE_RUNTIME=self.socket,
                   DEVICE_RUNTIME_TIMEOUT_MS="20000", XDG_RUNTIME_DIR=self.work)
        if faketime:
            env.update(LD_PRELOAD=find_faketime(), FAKETIME="+0 x%d" % SPEED)
        env.update(extra or {})
        return env

    def start_tool(self, **options):
        out = open(self.output, "ab")
        self.tool = subprocess.Popen([self.tool_program], env=self.environment(**options),
                                     stdout=out, stderr=subprocess.STDOUT)
        out.close()
        self.tool_pids.append(self.tool.pid)
        wanted = ("%d files change notification 0x" % self.tool.pid).encode()
        deadline = time.monotonic() + WATCHER_BOUND
        while time.monotonic() < deadline:
            if wanted in read_bytes(self.trace):
                return
            if self.tool.poll() is not None:
                fail("the tool ended at its start with %s" % self.tool.returncode)
            time.sleep(0.01)
        fail("the tool's watcher was not running %.0f s after the start" % WATCHER_BOUND)

    def end_tool(self, signum=signal.SIGTERM):
        """Ends the tool with the signal; returns its status, or fails past the bound."""
        self.tool.send_signal(signum)
        return self.wait_tool(END_BOUND, "on %s" % signal.Signals(signum).name)

    def wait_tool(self, bound, what):
        try:
            return self.tool.wait(timeout=bound)
        except subprocess.TimeoutExpired:
            self.tool.kill()
            self.tool.wait()
            fail("the tool did not end within %.0f s %s" % (bound, what))

    def start_strell(self, options):
        self.stop_strell()
        self.strell = start_strellsim(self.strellsim_program, self.socket, self.strell_record,
                                      os.path.join(self.work, "strell.out"), options)

    def stop_strell(self):
        if self.strell is not None:
            self.strell.terminate()
            self.strell.wait()
            self.strell = None

    def send(self, keyword, timeout=None, as_json=False):
        """Runs orvlm-send; returns (status, standard output, standard error)."""
        command = [self.send_program]
        if timeout is not None:
            command += ["--timeout", str(timeout)]
        if as_json:
            command.append("--json")
        env = self.environment()
        try:
            done = subprocess.run(command + [keyword], env=env, capture_output=True,
                                  timeout=(timeout or 15) + 30)
        except subprocess.TimeoutExpired:
            fail("orvlm-send %s did not end" % keyword)
        return (done.returncode, done.stdout.decode(errors="replace"),
                done.stderr.decode(errors="replace"))

    def mount_tmpfs(self, path):
        if subprocess.call(["mount", "-t", "tmpfs", "-o", "size=8m,mode=0755", "tmpfs",
                            path]) != 0:
            fail("cannot mount a tmpfs on %s" % path)
        self.mounts.append(path)

    def close(self):
        for process in (self.tool, self.strell):
            if process is not None and process.poll() is None:
                process.kill()
                process.wait()
        for pid in self.tool_pids:
            release_faketime(pid)
        for path in reversed(self.mounts):
            subprocess.call(["umount", "-l", path])

    def tail(self):
        text = read_bytes(self.output).decode(errors="replace").strip()
        return "--- tool output ---\n%s\n" % text[-3000:] if text else ""


# --- stops and starts ----------------------------------------------------------------------
def judge(keyword, status, before, after, messages, out):
    """What is wrong with one call's exit status, given what it did and what the log
    says; empty when nothing is."""
    done = (after[0] - before[0], after[1] - before[1])
    nothing = (0, 0)
    if status == 0:
        if done != ACTION_COUNTS[keyword]:
            return ["ended 0, but %d runtime requests and %d resets were carried out "
                    "(log: %s)" % (done + (messages[-12:],))]
        if CARRIED_LINES[keyword] not in messages:
            return ["ended 0, but the log does not say %r" % CARRIED_LINES[keyword]]
        if any(m.startswith("Error: Reboot WindowsCE") for m in messages):
            return ["ended 0 although the log says the reset failed"]
    elif status == 1:
        if done[1] != 0 or done[0] > (1 if keyword == "restartsl" else 0):
            return ["ended 1, but %d runtime requests and %d resets were carried out"
                    % done]
        if not any(m.startswith(FAILURE_LINES[keyword]) for m in messages):
            return ["ended 1, but the log says no failure: %s" % messages[-12:]]
    elif status == 2:
        if done != nothing:
            return ["ended 2, but %d runtime requests and %d resets were carried out "
                    "(log: %s)" % (done + (messages[-12:],))]
    elif status == 4:
        return ["ended 4 (outcome unknown) although the log could be read; %d runtime "
                "requests and %d resets were carried out" % done]
    else:
        return ["ended with %d" % status]
    if out is not None:
        try:
            answer = json.loads(out)
        except ValueError:
            return ["--json gave no JSON: %r" % out[:300]]
        if answer.get("status") != status or answer.get("keyword") != keyword:
            return ["--json says %r for %s, the exit status is %d"
                    % (answer.get("status"), answer.get("keyword"), status)]
    return []


class StopsAndStarts:
    def __init__(self, device, rng, json_supported, seconds):
        self.device = device
        self.seconds = seconds  # a bound on the calls' time, whatever their number
        self.rng = rng  # the client's
        self.environment_rng = random.Random(rng.randrange(1 << 31))
        self.json_supported = json_supported
        self.done = threading.Event()
        self.call_started = threading.Event()
        self.failure = None
        self.figures = {"ends by a signal": 0, "runtime changes": 0, "runs refusing resets": 0}
        self.statuses = {}  # (keyword, status) -> calls

    def start_tool(self):
        refusing = self.environment_rng.random() < 0.25
        self.figures["runs refusing resets"] += refusing
        self.device.start_tool(faketime=True, refuse_resets=refusing)

    def wait_for_moment(self):
        """Waits for the moment of the next end: mostly just after a call has written its
        command, where the processing's pause and the action are, else at any time. False
        once the story is done."""
        rng = self.environment_rng
        if rng.random() < 0.4:
            return not self.done.wait(rng.uniform(0.3, 2.0))
        self.call_started.clear()
        while not self.call_started.wait(0.1):
            if self.done.is_set():
                return False
        time.sleep(rng.uniform(0, 0.15))
        return not self.done.is_set()

    def disturb(self):
        rng = self.environment_rng
        try:
            while not self.done.is_set():
                if not self.wait_for_moment():
                    break
                signum = rng.choice([signal.SIGTERM, signal.SIGINT, signal.SIGHUP])
                status = self.device.end_tool(signum)
                self.figures["ends by a signal"] += 1
                if status != 0:
                    fail("the tool ended with %s on %s" % (status, signal.Signals(signum).name))
                if rng.random() < 0.3:
                    self.device.start_strell(rng.choice(RUNTIME_MODES))
                    self.figures["runtime changes"] += 1
                time.sleep(rng.uniform(0, 0.5))
                self.start_tool()
        except StoryFailure as failure:
            self.failure = failure
        except Exception as error:  # pylint: disable=broad-except
            self.failure = StoryFailure("the environment failed: %r" % error)

    def settle(self, expected):
        """The counts once the call's action, where one is expected, is in the records."""
        deadline = time.monotonic() + 2
        counts = self.device.counts()
        while counts != expected and time.monotonic() < deadline:
            time.sleep(0.02)
            counts = self.device.counts()
        time.sleep(0.05)
        return self.device.counts()

    def file_problems(self, keyword):
        """A command file left empty, or still holding the keyword of a call that ended."""
        for _ in range(10):  # an empty file for an instant is a rewrite under way
            content = read_bytes(self.device.command_file)
            if content:
                break
            time.sleep(0.02)
        if not content:
            return ["the command file was left empty"]
        if keyword.encode("utf-16-le") in content:
            return ["the command file still holds %r" % content.decode("utf-16-le", "replace")]
        return []

    def run(self, calls):
        device = self.device
        device.start_strell([])
        self.start_tool()
        environment = threading.Thread(target=self.disturb, daemon=True)
        environment.start()
        problems = []
        started = time.monotonic()
        last = device.counts()
        try:
            for i in range(calls):
                if time.monotonic() - started > self.seconds:
                    print("stops: time is up after %d calls" % i)
                    calls = i
                    break
                keyword = self.rng.choices(list(KEYWORDS), list(KEYWORDS.values()))[0]
                timeout = self.rng.choice(TIMEOUTS)
                as_json = self.json_supported and self.rng.random() < 0.3
                before = device.counts()
                if before != last:
                    problems.append("before call %d: %d runtime requests and %d resets that no "
                                    "call accounts for" % (i, before[0] - last[0],
                                                           before[1] - last[1]))
                log_start = len(read_bytes(device.log))
                self.call_started.set()
                status, out, err = device.send(keyword, timeout, as_json)
                wanted = ACTION_COUNTS[keyword] if status == 0 else (0, 0)
                after = self.settle((before[0] + wanted[0], before[1] + wanted[1]))
                messages = log_messages(read_bytes(device.log)[log_start:])
                found = judge(keyword, status, before, after, messages,
                              out if as_json else None) + self.file_problems(keyword)
                problems += ["call %d, %s --timeout %d%s: %s (stderr: %s)"
                             % (i, keyword, timeout, " --json" if as_json else "", p,
                                err.strip()[-300:]) for p in found]
                key = (keyword, status)
                self.statuses[key] = self.statuses.get(key, 0) + 1
                last = after
                if self.failure is not None:
                    raise self.failure
        finally:
            self.done.set()
            environment.join()
        if self.failure is not None:
            raise self.failure
        problems += self.final_checks(last)
        self.report(calls, time.monotonic() - started)
        return problems

    def final_checks(self, last):
        """With the tool running, changes in the directory carry out nothing that is left, and
        the last end gives 0."""
        device = self.device
        if device.tool.poll() is not None:
            self.start_tool()
        for i in range(4):
            open(os.path.join(device.commands, "unrelated-%d" % i), "wb").close()
            time.sleep(0.3)
        problems = []
        now = device.counts()
        if now != last:
            problems.append("after the last call, unrelated changes carried out %d runtime "
                            "requests and %d resets" % (now[0] - last[0], now[1] - last[1]))
        status = device.end_tool(signal.SIGTERM)
        if status != 0:
            problems.append("the last end gave %d" % status)
        if not read_bytes(device.command_file):
            problems.append("the command file was left empty at the end")
        if any(m.startswith("ERROR: ") for m in device.messages()):
            problems.append("the watcher ended: %s"
                            % next(m for m in device.messages() if m.startswith("ERROR: ")))
        return problems

    def report(self, calls, elapsed):
        runtime, resets = self.device.counts()
        messages = self.device.messages()
        print("stops: %d calls in %.0f s; %d runtime requests, %d resets; %s; log: %d "
              "commands left whole by an end, %d refused resets"
              % (calls, elapsed, runtime, resets,
                 ", ".join("%s %d" % item for item in self.figures.items()),
                 messages.count("Error: Tool ending, config file left unchanged."),
                 sum(m.startswith("Error: Reboot WindowsCE failed: Code ") for m in messages)))
        for keyword in KEYWORDS:
            print("  %-9s %s" % (keyword, ", ".join(
                "exit %d: %d" % (status, n) for (k, status), n in sorted(self.statuses.items())
                if k == keyword)))


FIRST_COMMANDS = 16  # fresh devices: orvlm-send meets the tool's hold of a new log only at times


def first_commands(work, programs):
    """The first command of a device whose log is not made yet, while the runtime hangs: the
    log appears during the call, held by the tool for each line it writes, which is no log that
    cannot be read; the outcome (the request's time-out) is read as on any other log."""
    problems = []
    statuses = []
    for n in range(FIRST_COMMANDS):
        device = Device(work, "first-%d" % n, programs)
        try:
            device.start_strell(["--hang"])
            device.start_tool(faketime=True)
            before = device.counts()
            status, _, err = device.send("restartsl")
            statuses.append(status)
            problems += ["first command of a device: restartsl: %s (stderr: %s)"
                         % (p, err.strip()[-300:])
                         for p in judge("restartsl", status, before, device.counts(),
                                        device.messages(), None)]
            device.end_tool(signal.SIGTERM)
        finally:
            device.close()
    print("stops: first commands of %d devices with a hanging runtime ended %s"
          % (FIRST_COMMANDS, statuses))
    return problems


def stops_and_starts(work, programs, rng, calls, seconds):
    problems = first_commands(work, programs)
    device = Device(work, "stops", programs)
    try:
        help_text = subprocess.run([programs[2], "--help"], capture_output=True).stdout
        story = StopsAndStarts(device, rng, b"--json" in help_text, seconds)
        return problems + story.run(calls)
    except StoryFailure as failure:
        raise StoryFailure("%s\n%s" % (failure, device.tail())) from None
    finally:
        device.close()


# --- stalled buses -------------------------------------------------------------------------
class SilentPeer:
    """A listening socket that accepts every connection and never answers."""

    def __init__(self, path):
        self.path = path
        self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.listener.bind(path)
        self.listener.listen(16)
        self.connections = []
        threading.Thread(target=self.accept, daemon=True).start()

    def accept(self):
        while True:
            try:
                connection, _ = self.listener.accept()
            except OSError:
                return
            self.connections.append(connection)  # held open, never read or written


def x_socket():
    """An X socket of the story's own, on a tmpfs over the X socket folder in the story's mount
    namespace: real displays are neither seen nor disturbed. In the story's network namespace
    no abstract X socket exists, so a client goes on to this one."""
    folder = "/tmp/.X11-unix"
    os.makedirs(folder, mode=0o1777, exist_ok=True)
    if subprocess.call(["mount", "-t", "tmpfs", "-o", "size=1m,mode=1777", "tmpfs", folder]):
        fail("cannot mount a tmpfs on the X socket folder")
    return ":0", os.path.join(folder, "X0")


STALLS = [
    ("a session bus that never answers", True, False),
    ("an X server that never answers", False, True),
    ("both", True, True),
]


def stalled_buses(work, programs):
    problems = []
    display, x_path = x_socket()
    x_server = SilentPeer(x_path)
    bus = SilentPeer(os.path.join(work, "bus.sock"))
    for n, (name, with_bus, with_x) in enumerate(STALLS):
        device = Device(work, "buses-%d" % n, programs)
        extra = {}
        if with_bus:
            extra["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + bus.path
        if with_x:
            extra["DISPLAY"] = display
        peers = [p for p, used in ((bus, with_bus), (x_server, with_x)) if used]
        before = [len(p.connections) for p in peers]
        try:
            device.start_strell([])
            device.start_tool(extra=extra)
            status, _, err = device.send("restartsl")
            if status != 0 or device.counts() != (1, 0):
                problems.append("%s: restartsl ended %d with %d runtime requests (%s)"
                                % (name, status, device.counts()[0], err.strip()))
            if any(len(p.connections) == count for p, count in zip(peers, before)):
                problems.append("%s: the tool never connected, so nothing was stalled" % name)
            started = time.monotonic()
            status = device.end_tool(signal.SIGTERM)
            if status != 0:
                problems.append("%s: SIGTERM ended the tool with %d" % (name, status))
            print("buses: %s: restartsl taken, SIGTERM ended the tool in %.1f s"
                  % (name, time.monotonic() - started))
        except StoryFailure as failure:
            problems.append("%s: %s\n%s" % (name, failure, device.tail()))
        finally:
            device.close()
    return problems


# --- a remount -----------------------------------------------------------------------------
def mount_over_log_folder(device):
    """storage mounted over the log folder"""
    old = os.open(device.orvane, os.O_RDONLY | os.O_DIRECTORY)
    device.mount_tmpfs(device.orvane)
    return old


def rename_and_make_again(device):
    """the command directory renamed and made again"""
    old = os.open(device.orvane, os.O_RDONLY | os.O_DIRECTORY)
    os.rename(device.commands, device.commands + ".old")
    return old


DEAD_WATCHES = [mount_over_log_folder, rename_and_make_again]


def remount(work, programs):
    problems = []
    for n, kill_watch in enumerate(DEAD_WATCHES):
        name = kill_watch.__doc__
        device = Device(work, "remount-%d" % n, programs)
        try:
            problems += ["%s: %s" % (name, p) for p in dead_watch(device, kill_watch)]
        except StoryFailure as failure:
            problems.append("%s: %s\n%s" % (name, failure, device.tail()))
        finally:
            device.close()
    return problems


def dead_watch(device, kill_watch):
    problems = []
    device.start_strell([])
    device.start_tool()
    status, _, err = device.send("restartsl")
    if status != 0:
        fail("before the fault, restartsl ended %d (%s)" % (status, err.strip()))
    old_folder = kill_watch(device)
    killed_at = time.monotonic()
    ended_at = []
    waiter = threading.Thread(target=lambda: ended_at.append(device.tool.wait()) or
                              ended_at.append(time.monotonic()), daemon=True)
    waiter.start()
    os.makedirs(device.commands, exist_ok=True)
    device.write_command_file("standby")
    counts = device.counts()
    status, _, err = device.send("restartsl", timeout=3)
    during = status
    if status != 2:
        problems.append("orvlm-send during the dead watch ended %d (%s)" % (status, err.strip()))
    if "restartsl".encode("utf-16-le") in read_bytes(device.command_file):
        problems.append("orvlm-send during the dead watch left its keyword in the file")
    try:
        ended = device.tool.wait(timeout=max(0.1, DEAD_WATCH_BOUND -
                                             (time.monotonic() - killed_at)))
    except subprocess.TimeoutExpired:
        ended = None
        problems.append("the tool ran on with a dead watch for %.0f s" % DEAD_WATCH_BOUND)
        device.end_tool(signal.SIGKILL)
    waiter.join()
    if ended == 0:
        problems.append("the tool ended with 0 after its watch died")
    # The final line goes to the log as its path names it now, or, where the tool wrote it
    # before it noticed the new folder, to the old one.
    old_log = log_messages(read_bytes("/proc/self/fd/%d/%s" % (old_folder, LOG_FILE)))
    os.close(old_folder)
    finals = [log[-1] for log in (device.messages(), old_log) if log]
    if not any(line.startswith("ERROR: ") for line in finals):
        problems.append("no final \"ERROR: \" line; the logs end with %s" % finals)
    if device.counts() != counts:
        problems.append("the dead watch carried out a command")
    device.start_tool()
    status, _, err = device.send("restartsl")
    if status != 0 or device.counts() != (counts[0] + 1, counts[1]):
        problems.append("started again, restartsl in the new directory ended %d with %d "
                        "runtime requests (%s)" % (status, device.counts()[0] - counts[0],
                                                   err.strip()))
    status = device.end_tool(signal.SIGTERM)
    if status != 0:
        problems.append("started again, SIGTERM ended the tool with %d" % status)
    print("remount: %s: the tool ended with %s %.1f s after the fault (orvlm-send meanwhile "
          "ended %d)" % (kill_watch.__doc__, ended, ended_at[1] - killed_at, during))
    return problems


# --- the story -----------------------------------------------------------------------------
def enter_namespaces():
    """Runs the story again in mount and network namespaces of its own; returns its status."""
    if subprocess.call(["unshare", "--mount", "--net", "true"]) != 0:
        print("SKIP: cannot make mount and network namespaces here")
        return SKIP
    env = dict(os.environ)
    env[NAMESPACE_MARK] = "%s %s" % (os.readlink("/proc/self/ns/mnt"),
                                     os.readlink("/proc/self/ns/net"))
    return subprocess.call(["unshare", "--mount", "--net", "--propagation", "private",
                            sys.executable] + sys.argv, env=env)


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    if os.geteuid() != 0:
        print("SKIP: the story mounts file systems of its own and needs root")
        return SKIP
    outer = os.environ.get(NAMESPACE_MARK)
    if outer is None:
        return enter_namespaces()
    if set(outer.split()) & {os.readlink("/proc/self/ns/mnt"), os.readlink("/proc/self/ns/net")}:
        print("FAIL: the story is not in namespaces of its own")
        return 1
    programs = sys.argv[1:4]
    calls = int(os.environ.get("DEPLOYMENT_STORY_CALLS", "120"))
    seconds = float(os.environ.get("DEPLOYMENT_STORY_SECONDS", "180"))
    seed = int(os.environ.get("DEPLOYMENT_STORY_SEED", str(random.randrange(1 << 31))))
    phases = os.environ.get("DEPLOYMENT_STORY_PHASES", ",".join(PHASES)).split(",")
    if set(phases) - set(PHASES):
        print("DEPLOYMENT_STORY_PHASES: choose from %s" % ", ".join(PHASES))
        return 2
    if "stops" in phases and find_faketime() is None:
        print("SKIP: libfaketime (Debian package faketime) is not installed")
        return SKIP
    print("deployment story: seed %d, phases %s" % (seed, ",".join(phases)), flush=True)
    rng = random.Random(seed)
    # The device roots lie on the disk, as deployed: a write there takes longer than on a
    # tmpfs, and a client meets the tool's hold of a file more often.
    work = tempfile.mkdtemp(prefix="orv-deployment-story-")
    problems = []
    try:
        if "stops" in phases:
            problems += ["stops: " + p for p in stops_and_starts(work, programs, rng, calls,
                                                                  seconds)]
        if "buses" in phases:
            problems += ["buses: " + p for p in stalled_buses(work, programs)]
        if "remount" in phases:
            problems += ["remount: " + p for p in remount(work, programs)]
    except StoryFailure as failure:
        problems.append(str(failure))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if problems:
        for problem in problems[:30]:
            print("  problem:", problem)
        print("FAIL: %d problem(s) (seed %d)" % (len(problems), seed))
        return 1
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
