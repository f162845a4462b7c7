#!/usr/bin/env python3
"""The service tool's start and idle, and the operator's tools, side by side with their floors
in one run:

    bench/operator_tools/tools_bench.py [BUILD_DIR] [--rounds R] [--idle S] [--log-mib M]
                                        [--only start,idle,send,log] [--cpu N]

BUILD_DIR (default: build) holds bin/OrvLmServiceTool, bin/StrellSim, bin/orvlm-send,
bin/orvlm-log, bin/write_log_probe and bin/inotify_client. The figures, each the median over
R rounds (default 15) taken in turns with the floor:

  start -> watch     from starting OrvLmServiceTool (no display) to its watcher's report that the
                     command directory is watched (its trace line, read from a FIFO the
                     benchmark holds open), beside `inotifywait -m` on the same directory to its
                     "Watches established."; also the median of each round's own ratio
  idle wake-ups      the context switches of all the tool's threads in S seconds (default 5) of
                     idle, headless, on an X display (Xvfb) and on a private session bus (no
                     host), beside `inotifywait -m` and `orvlm-log -f` beside `tail -f`
  orvlm-send         its time above the tool's own 1 s pause for configsl and restartsl (with
                     StrellSim), beside inotify_client, which writes the keyword and waits for
                     the same number of log lines by change notification
  orvlm-log -n N     time and peak memory on a log of M MiB (default 100) for N of 1000 and
                     all its lines, beside `tail -n` on the same log (its line feeds
                     are the byte 0A too); peak memory by GNU time
  copy-and-truncate  lines lost by `orvlm-log -f` (and `tail -F` beside it) over ten rounds of:
                     the follower held (SIGSTOP), ten lines written, the log copied beside
                     itself and emptied, one line written, the follower let go

--cpu N pins the start figure's two programs, the tool and `inotifywait`, to CPU N (each
inherits it from the benchmark, which holds it only for the moment of the start and otherwise
runs on the other CPUs), so that neither is moved between CPUs or shares one with the
benchmark; pick an idle CPU.

The figures are measurements, never pass or fail.
"""
import argparse
import os
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

GNU_TIME = "/usr/bin/time"


def median(values):
    return statistics.median(values) if values else float("nan")


def clean_env(extra):
    env = {k: v for k, v in os.environ.items()
           if not k.startswith("DEVICE_") and k not in
           ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR")}
    env.update(extra)
    return env


def wake_ups(pid):
    """The context switches of all threads of a process so far."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/status") as status:
                for line in status:
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


def idle_wake_ups(pid, seconds):
    before = wake_ups(pid)
    time.sleep(seconds)
    return wake_ups(pid) - before


def stop(process):
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


class Pinned:
    """While in effect, the process runs on the CPU given, and so do the programs it starts;
    None leaves the affinity as it is."""

    def __init__(self, cpu):
        self.cpu = cpu
        self.others = None

    def __enter__(self):
        if self.cpu is not None:
            self.others = os.sched_getaffinity(0)
            os.sched_setaffinity(0, {self.cpu})
        return self

    def __exit__(self, *_):
        if self.cpu is not None:
            os.sched_setaffinity(0, self.others)


class Bench:
    def __init__(self, build, work, cpu=None):
        self.bin = os.path.abspath(os.path.join(build, "bin"))
        self.work = work
        self.root = os.path.join(work, "root")
        self.orvane = os.path.join(self.root, "Hard Disk", "ORVANE")
        self.commands = os.path.join(self.orvane, "LM40xxRemoteControl")
        self.command_file = os.path.join(self.commands, "LM40xxRemoteControl.dev")
        self.log = os.path.join(self.orvane, "OrvLm40xxRemoteControl.log")
        os.makedirs(self.commands, exist_ok=True)
        self.trace = os.path.join(work, "trace")
        self.socket = os.path.join(work, "strell.sock")
        self.cpu = cpu
        if cpu is not None:
            # The benchmark keeps off the CPU its programs run on.
            rest = os.sched_getaffinity(0) - {cpu}
            if rest:
                os.sched_setaffinity(0, rest)

    def tool_env(self, extra=None):
        env = clean_env({"DEVICE_ROOT": self.root, "DEVICE_TRACE": self.trace,
                         "DEVICE_POWER": "record:" + os.path.join(self.work, "power"),
                         "DEVICE_RUNTIME": self.socket})
        env.update(extra or {})
        return env

    def program(self, name):
        return os.path.join(self.bin, name)

    # start -> watch
    def tool_start(self):
        """Milliseconds from the start of the tool to its watcher's trace line."""
        fifo = os.path.join(self.work, "trace.fifo")
        if not os.path.exists(fifo):
            os.mkfifo(fifo)
        reader = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
        keeper = os.open(fifo, os.O_WRONLY)  # no reader ever sees an end of file
        env = self.tool_env({"DEVICE_TRACE": fifo})
        with Pinned(self.cpu):
            started = time.perf_counter()
            tool = subprocess.Popen([self.program("OrvLmServiceTool")], env=env,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        text = b""
        watched = None
        while watched is None:
            select.select([reader], [], [], 5)
            text += os.read(reader, 65536)
            if b"files change notification" in text:
                watched = time.perf_counter()
        stop(tool)
        os.close(keeper)
        os.close(reader)
        return (watched - started) * 1000

    def inotifywait_start(self):
        with Pinned(self.cpu):
            started = time.perf_counter()
            floor = subprocess.Popen(["inotifywait", "-m", self.commands],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        text = b""
        while b"Watches established." not in text:
            text += os.read(floor.stderr.fileno(), 4096)
        watched = time.perf_counter()
        stop(floor)
        floor.stderr.close()
        return (watched - started) * 1000

    def start_to_watch(self, rounds):
        tool, floor = [], []
        for _ in range(rounds):
            tool.append(self.tool_start())
            floor.append(self.inotifywait_start())
        t, f = median(tool), median(floor)
        # Each round's two starts follow each other, so the median of the rounds' own ratios
        # moves less with the machine's load than the ratio of the two medians.
        paired = median([a / b for a, b in zip(tool, floor)])
        print(f"start -> watch: OrvLmServiceTool {t:.2f} ms, inotifywait -m {f:.2f} ms, "
              f"{t / f:.2f}x (spread {min(tool):.2f}-{max(tool):.2f} ms; "
              f"{paired:.2f}x round by round)")

    # idle wake-ups
    def tool_idle(self, env, seconds, ready):
        tool = subprocess.Popen([self.program("OrvLmServiceTool")], env=env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.time() + 10
        while time.time() < deadline:
            try:
                with open(self.trace) as trace:
                    if ready in trace.read():
                        break
            except OSError:
                pass
            time.sleep(0.05)
        time.sleep(0.5)
        count = idle_wake_ups(tool.pid, seconds)
        stop(tool)
        return count

    def idle(self, seconds):
        print(f"idle wake-ups in {seconds} s:")
        figures = []
        if os.path.exists(self.trace):
            os.remove(self.trace)
        figures.append(("the tool, headless",
                        self.tool_idle(self.tool_env(), seconds, "files change notification")))
        if shutil.which("Xvfb"):
            display = f":{200 + os.getpid() % 500}"
            xvfb = subprocess.Popen(["Xvfb", display, "-nolisten", "tcp"],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(1)
            os.remove(self.trace)
            figures.append(("the tool on Xvfb", self.tool_idle(
                self.tool_env({"DISPLAY": display}), seconds, "files change notification")))
            stop(xvfb)
        if shutil.which("dbus-daemon"):
            bus = subprocess.Popen(["dbus-daemon", "--session", "--print-address", "--nofork"],
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            address = bus.stdout.readline().decode().strip()
            os.remove(self.trace)
            figures.append(("the tool on a session bus", self.tool_idle(
                self.tool_env({"DBUS_SESSION_BUS_ADDRESS": address}), seconds,
                "files change notification")))
            stop(bus)
        if shutil.which("inotifywait"):
            floor = subprocess.Popen(["inotifywait", "-m", self.commands],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(0.5)
            figures.append(("inotifywait -m", idle_wake_ups(floor.pid, seconds)))
            stop(floor)
        self.write_utf16(self.log, "(01/01/2027 10:00:00): a line\n", "w")
        for name, command in (("orvlm-log -f", [self.program("orvlm-log"), "-f"]),
                              ("tail -f", ["tail", "-f", self.log])):
            follower = subprocess.Popen(command, env=self.tool_env(), stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
            time.sleep(0.5)
            figures.append((name, idle_wake_ups(follower.pid, seconds)))
            stop(follower)
        for name, count in figures:
            print(f"  {name}: {count}")

    # orvlm-send
    @staticmethod
    def write_utf16(path, text, mode="a"):
        with open(path, mode + "b") as out:
            out.write(text.encode("utf-16-le"))

    def log_lines(self):
        try:
            with open(self.log, "rb") as log:
                return log.read().decode("utf-16-le", "replace").count("\n")
        except OSError:
            return 0

    def wait_quiet(self, seconds=0.3):
        """Until the log has not grown for a while: the tool is done with the last command."""
        last, since = self.log_lines(), time.time()
        while time.time() - since < seconds:
            time.sleep(0.05)
            now = self.log_lines()
            if now != last:
                last, since = now, time.time()

    def send(self, rounds):
        strell = subprocess.Popen([self.program("StrellSim"), "--socket", self.socket],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        while not os.path.exists(self.socket):
            time.sleep(0.01)
        if os.path.exists(self.trace):
            os.remove(self.trace)
        tool = subprocess.Popen([self.program("OrvLmServiceTool")], env=self.tool_env(),
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        while not (os.path.exists(self.trace) and
                   "files change notification" in open(self.trace).read()):
            time.sleep(0.01)
        env = self.tool_env()
        for keyword in ("configsl", "restartsl"):
            self.wait_quiet()
            before = self.log_lines()
            subprocess.run([self.program("orvlm-send"), keyword], env=env,
                           stdout=subprocess.DEVNULL, check=False)
            self.wait_quiet()
            lines = self.log_lines() - before
            send, floor = [], []
            for _ in range(rounds):
                self.wait_quiet()
                started = time.perf_counter()
                subprocess.run([self.program("orvlm-send"), keyword], env=env,
                               stdout=subprocess.DEVNULL, check=False)
                send.append((time.perf_counter() - started) * 1000 - 1000)
                self.wait_quiet()
                started = time.perf_counter()
                subprocess.run([self.program("inotify_client"), self.command_file, keyword,
                                self.log, str(lines)], check=False)
                floor.append((time.perf_counter() - started) * 1000 - 1000)
            s, f = median(send), median(floor)
            print(f"orvlm-send {keyword} above the 1 s pause: {s:.1f} ms, inotify_client "
                  f"{f:.1f} ms ({lines} lines), {s / f:.2f}x")
        stop(tool)
        stop(strell)

    # orvlm-log
    @staticmethod
    def timed(command, env=None):
        """Seconds of a command whose output goes to /dev/null."""
        started = time.perf_counter()
        subprocess.run(command, env=env, stdout=subprocess.DEVNULL, check=False)
        return time.perf_counter() - started

    def peak_kib(self, command, env=None):
        """The peak resident memory of a command, by GNU time."""
        report = os.path.join(self.work, "peak")
        subprocess.run([GNU_TIME, "-f", "%M", "-o", report] + command, env=env,
                       stdout=subprocess.DEVNULL, check=False)
        with open(report) as peak:
            return int(peak.read().split()[-1])

    def last_lines(self, rounds, mib):
        line = "(05/03/2024 14:07:09): Watch dir has been changed. %07d\n"
        with open(self.log, "wb") as log:
            size, i, batch = 0, 0, []
            while size < mib * 1024 * 1024:
                batch.append(line % i)
                size += 2 * len(batch[-1])
                i += 1
                if len(batch) == 10000:
                    chunk = "".join(batch)
                    log.write(chunk.encode("utf-16-le"))
                    batch = []
            log.write("".join(batch).encode("utf-16-le"))
        env = self.tool_env()
        for count in (1000, i):
            ours = [self.timed([self.program("orvlm-log"), "-n", str(count)], env)
                    for _ in range(rounds)]
            tails = [self.timed(["tail", "-n", str(count), self.log]) for _ in range(rounds)]
            t, tt = median(ours), median(tails)
            m = self.peak_kib([self.program("orvlm-log"), "-n", str(count)], env)
            tm = self.peak_kib(["tail", "-n", str(count), self.log])
            print(f"orvlm-log -n {count} ({mib} MiB): {t * 1000:.1f} ms {m / 1024:.1f} MiB peak, "
                  f"tail {tt * 1000:.1f} ms {tm / 1024:.1f} MiB, {t / tt:.2f}x the time")

    def copy_truncate(self):
        """Ten rounds: the follower is held (SIGSTOP, as a busy machine holds it) while ten
        lines are written, the log is copied beside itself and emptied, and one more line is
        written; then it goes on."""
        results = []
        for name, command in (("orvlm-log -f", [self.program("orvlm-log"), "-n", "0", "-f"]),
                              ("tail -F", ["tail", "-n", "0", "-F", self.log])):
            # A log with a line in it, as a log that is followed has.
            self.write_utf16(self.log, "(01/01/2027 09:59:59): before\n", "w")
            out = open(os.path.join(self.work, "follow.out"), "w+b")
            follower = subprocess.Popen(command, env=self.tool_env(), stdout=out,
                                        stderr=subprocess.DEVNULL)
            time.sleep(0.3)
            written = 0
            for _ in range(10):
                follower.send_signal(signal.SIGSTOP)
                for _ in range(10):
                    self.write_utf16(self.log, f"(01/01/2027 10:00:00): line {written:03d}\n")
                    written += 1
                shutil.copyfile(self.log, self.log + ".1")
                os.truncate(self.log, 0)
                self.write_utf16(self.log, f"(01/01/2027 10:00:00): line {written:03d}\n")
                written += 1
                follower.send_signal(signal.SIGCONT)
                time.sleep(0.1)
            time.sleep(0.5)
            stop(follower)
            out.seek(0)
            printed = out.read().decode("utf-16-le" if name == "tail -F" else "utf-8", "replace")
            seen = sum(1 for i in range(written) if f"line {i:03d}" in printed)
            results.append(f"{name} lost {written - seen} of {written}")
            out.close()
        print("copy-and-truncate with the follower held: " + ", ".join(results))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--rounds", type=int, default=15)
    parser.add_argument("--idle", type=float, default=5)
    parser.add_argument("--log-mib", type=int, default=100)
    parser.add_argument("--only", default="start,idle,send,log")
    parser.add_argument("--cpu", type=int, default=None,
                        help="pin the start figure's programs to this CPU")
    options = parser.parse_args()
    parts = options.only.split(",")
    with tempfile.TemporaryDirectory(prefix="tools-bench-") as work:
        bench = Bench(options.build, work, options.cpu)
        if "start" in parts and shutil.which("inotifywait"):
            bench.start_to_watch(options.rounds)
        elif "start" in parts:
            print("start -> watch: no inotifywait (Debian's package inotify-tools)")
        if "idle" in parts:
            bench.idle(options.idle)
        if "send" in parts:
            bench.send(max(3, options.rounds // 3))
        if "log" in parts:
            bench.last_lines(max(3, options.rounds // 3), options.log_mib)
            bench.copy_truncate()
    return 0


if __name__ == "__main__":
    sys.exit(main())
