#!/usr/bin/env python3
"""The same programs as Win32 programs under Wine, beside the Linux build, compared byte for byte.

    wine_story.py SOURCE_DIR BUILD_DIR RUNTIME_CODES

Builds the Win32 configuration (win32/, MinGW-w64) in BUILD_DIR/win32-build, a build of its
own, boots a Wine prefix of the story's own and maps its drive q: to a device root. Then:

  - the tool: the same command sequence goes to OrvLmServiceTool on Linux and to
    OrvLmServiceTool.exe under Wine, each in a device root of its own with StrellSim as the
    runtime (a Unix socket on Linux, TCP under Wine) and the reset only recorded. The event
    logs (time stamps masked), the power records, the runtime records and the final command
    files must be the same bytes, and both tools end with 0 on a close request. Under Wine the
    icon docks in trayer (when installed), and Wine takes the icon record as it is meant.
    One difference is known and named, never masked: Wine drops the changes made between a
    report and FindNextChangeNotification, so the report of the tool's own rewrite of the
    command file never comes (Windows documents that such changes are kept, and the layer
    keeps them). The Wine log lacks exactly those "Watch dir has been changed." lines, one per
    command that rewrote the file; the comparison removes exactly those from the Linux log and
    counts them.
  - the runtime link: the same state change through the Linux library and through
    SlRdxDllCe.dll (Winsock) against StrellSim on TCP, accepted, refused, unanswered, with
    nobody listening and to an unusable address, gives the same codes (RUNTIME_CODES is the
    Linux client; the story builds the same file for Win32).
  - Melorin: its text cases give the same bytes and statuses as Melorin.exe.
  - one played file: its level at --volume 90 within 0.1 dB, the Linux build's at its sink
    against Wine's at a PulseAudio null sink (Wine plays only a part of the file there; the
    part played is measured), and an endless playback under Wine ended by a second
    Melorin.exe --refid. Without PulseAudio, what Wine does is only reported.

Skips with 77 where wine64, the MinGW-w64 compilers or Xvfb are missing.
"""
import array
import math
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import wave

SOURCE, BUILD, RUNTIME_CODES = sys.argv[1], sys.argv[2], sys.argv[3]
LINUX_BIN = os.path.join(BUILD, "bin")
WIN32_BUILD = os.path.join(BUILD, "win32-build")
WINE_DIRS = ["/usr/lib/wine", "/usr/bin"]

COMMAND_DIR = os.path.join("Hard Disk", "ORVANE", "LM40xxRemoteControl")
COMMAND_FILE = os.path.join(COMMAND_DIR, "LM40xxRemoteControl.dev")
LOG_FILE = os.path.join("Hard Disk", "ORVANE", "OrvLm40xxRemoteControl.log")
WATCH_LINE = "Watch dir has been changed."

# Each command, the log line that ends its processing, and whether the tool rewrites the file.
SEQUENCE = [
    ("restartsl", "Error: Starting Strell successful.", True),
    ("configsl", "Reset config settings to Mode:Standby", True),
    ("nothing to do here", "Config string found! Mode:nothing to do here", False),
    ("restartce", "Reboot WindowsCE initiated.", True),
    ("a restartsl again", "Error: Starting Strell successful.", True),
]
REWRITING_COMMANDS = sum(1 for _, _, rewrites in SEQUENCE if rewrites)

started = time.monotonic()
processes = []
failures = []


def say(text):
    print(f"[{time.monotonic() - started:5.1f} s] {text}", flush=True)


def fail(text):
    failures.append(text)
    print(f"FAIL: {text}", flush=True)


def which(program):
    for folder in WINE_DIRS + os.environ.get("PATH", "").split(":"):
        candidate = os.path.join(folder, program)
        if os.access(candidate, os.X_OK):
            return candidate
    return None


def utf16(text):
    return text.encode("utf-16-le")


def log_lines(root):
    try:
        with open(os.path.join(root, LOG_FILE), "rb") as log:
            return log.read().decode("utf-16-le").split("\n")[:-1]
    except FileNotFoundError:
        return []


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return b"(missing)"


STAMP = re.compile(r"^\(\d\d/\d\d/\d{4} \d\d:\d\d:\d\d\): ")


def masked(lines):
    return [STAMP.sub("(TIME): ", line) for line in lines]


def message(line):
    """The line without its time stamp, masked or not."""
    return re.sub(r"^\((TIME|[0-9/: ]+)\): ", "", line)


def wait_until(what, condition, seconds=30):
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            raise TimeoutError(f"timed out waiting for {what}")
        time.sleep(0.05)


def start(arguments, **options):
    process = subprocess.Popen(arguments, **options)
    processes.append(process)
    return process


class Platform:
    """One side of the comparison: a device root, its StrellSim, its tool."""

    def __init__(self, name, work, reports_own_rewrite):
        self.name = name
        self.reports_own_rewrite = reports_own_rewrite
        self.root = os.path.join(work, f"root-{name}")
        os.makedirs(os.path.join(self.root, COMMAND_DIR), exist_ok=True)
        self.write_command("standby")
        self.runtime_record = os.path.join(work, f"runtime-{name}.record")

    def write_command(self, keyword):
        with open(os.path.join(self.root, COMMAND_FILE), "wb") as f:
            f.write(utf16(keyword + "\n"))

    def start_sim(self, endpoint):
        err = open(os.path.join(self.root, "..", f"strellsim-{self.name}.err"), "w+")
        start([os.path.join(LINUX_BIN, "StrellSim"), "--socket", endpoint, "--record",
               self.runtime_record], stderr=err)
        found = []

        def listening():
            err.seek(0)
            found[:] = re.findall(r"listening on (\S+) ", err.read())
            return bool(found)
        wait_until(f"StrellSim of {self.name}", listening)
        return found[0]

    def drive(self):
        """The command sequence: each command once the last one's processing is over."""
        for keyword, last_line, rewrites in SEQUENCE:
            before = len(log_lines(self.root))
            self.write_command(keyword)

            def processed():
                lines = list(map(message, log_lines(self.root)[before:]))
                if last_line not in lines:
                    return False
                # Where the changes made before the re-arm are kept, the report of the tool's
                # own rewrite follows.
                own_report = self.reports_own_rewrite and rewrites
                return not own_report or WATCH_LINE in lines[lines.index(last_line):]
            wait_until(f"'{last_line}' on {self.name}", processed)
            # Quiet for a while: a report of the tool's own rewrite has come by then.
            quiet_since, seen = time.monotonic(), len(log_lines(self.root))
            while time.monotonic() - quiet_since < 0.8:
                time.sleep(0.05)
                now = len(log_lines(self.root))
                if now != seen:
                    quiet_since, seen = time.monotonic(), now

    def outcome(self):
        return {
            "log": masked(log_lines(self.root)),
            "power record": read(self.power_record),
            "runtime record": read(self.runtime_record),
            "command file": read(os.path.join(self.root, COMMAND_FILE)),
        }


def build_win32(folder, toolchain_name, errors):
    toolchain = os.path.join(SOURCE, "win32", toolchain_name)
    configure = ["cmake", "-S", os.path.join(SOURCE, "win32"), "-B", folder, "-G", "Ninja",
                 "-DORV_WERROR=ON", f"-DCMAKE_TOOLCHAIN_FILE={toolchain}"]
    for step in (configure, ["cmake", "--build", folder]):
        result = subprocess.run(step, capture_output=True, text=True)
        if result.returncode != 0:
            errors.append(f"{' '.join(step)}\n{result.stdout}{result.stderr}")
            return


def build_programs():
    """The 64-bit build runs under wine64; the 32-bit one, the device's word size, is built
    alongside so that it keeps building (running it would take a 32-bit Wine)."""
    errors = []
    builds = [threading.Thread(target=build_win32,
                               args=(WIN32_BUILD, "mingw-w64-x86_64.cmake", errors)),
              threading.Thread(target=build_win32,
                               args=(WIN32_BUILD + "-i686", "mingw-w64-i686.cmake", errors))]
    for build in builds:
        build.start()
    for build in builds:
        build.join()
    if errors:
        raise SystemExit("FAIL: the Win32 build:\n" + "\n".join(errors))
    helpers = os.path.join(SOURCE, "tests", "win32")
    compiler = ["x86_64-w64-mingw32-g++-posix", "-static", "-O1"]
    subprocess.run(compiler + ["-municode", "-o",
                               os.path.join(WIN32_BUILD, "bin", "close_tool_window.exe"),
                               os.path.join(helpers, "close_tool_window.cpp")], check=True)
    subprocess.run(compiler + ["-I", os.path.join(SOURCE, "runtime_link", "include"), "-o",
                               os.path.join(WIN32_BUILD, "bin", "runtime_codes.exe"),
                               os.path.join(helpers, "runtime_codes.cpp"),
                               os.path.join(WIN32_BUILD, "bin", "SlRdxDllCe.dll")], check=True)


def linux_log_without_own_reports(lines):
    """The Linux log less the reports of the tool's own rewrites, which Wine drops: a report
    that starts no processing (no "Entering ExecuteStateCommand ..." after it)."""
    kept, dropped = [], 0
    for i, line in enumerate(lines):
        following = message(lines[i + 1]) if i + 1 < len(lines) else None
        if message(line) == WATCH_LINE and following != "Entering ExecuteStateCommand ...":
            dropped += 1
            continue
        kept.append(line)
    return kept, dropped


def tool_story(work, wine):
    linux, windows = Platform("linux", work, True), Platform("wine", work, False)
    wine.map_drive(windows.root)
    for name in ("OrvLmServiceTool.exe", "SlRdxDllCe.dll", "close_tool_window.exe"):
        shutil.copy(os.path.join(WIN32_BUILD, "bin", name), windows.root)
    linux.power_record = os.path.join(work, "power-linux.record")
    windows.power_record = os.path.join(windows.root, "power.record")
    linux_endpoint = linux.start_sim(os.path.join(work, "strell.sock"))
    wine_endpoint = windows.start_sim("tcp:127.0.0.1:0")

    env = dict(os.environ, TZ="UTC", DEVICE_ROOT=linux.root, DEVICE_RUNTIME=linux_endpoint,
               DEVICE_POWER=f"record:{linux.power_record}")
    env.pop("DISPLAY", None)
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    linux_tool = start([os.path.join(LINUX_BIN, "OrvLmServiceTool")], env=env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    # Wine's notification area says so when a record's size names no form of it.
    wine_err = os.path.join(work, "wine-tool.err")
    with open(wine_err, "w") as errors:
        wine_tool = start(wine.command("OrvLmServiceTool.exe"), cwd=windows.root,
                          env=dict(wine.env, DEVICE_RUNTIME=wine_endpoint,
                                   DEVICE_POWER="record:\\power.record",
                                   WINEDEBUG="-all,warn+systray"),
                          stdout=subprocess.DEVNULL, stderr=errors)
    # Ready once the watch is set: the inotify descriptor on Linux, the control window (made
    # just before the watcher starts) under Wine.
    wait_until("the Linux tool's watch", lambda: any(
        os.readlink(f"/proc/{linux_tool.pid}/fd/{fd}") == "anon_inode:inotify"
        for fd in os.listdir(f"/proc/{linux_tool.pid}/fd")))
    wait_until("the Wine tool's window", lambda: wine.run("close_tool_window.exe", "--find",
                                                          cwd=windows.root).returncode == 0)
    time.sleep(1)
    if wine.tray is not None:
        wait_until("the Wine tool's icon in the tray", wine.icon_docked)
        say("the Wine tool's icon docks in trayer")
    say("both tools run; the command sequence goes to both")

    errors = []

    def drive(platform):
        try:
            platform.drive()
        except TimeoutError as error:
            errors.append(str(error))
    drivers = [threading.Thread(target=drive, args=(p,)) for p in (linux, windows)]
    for driver in drivers:
        driver.start()
    for driver in drivers:
        driver.join()
    for error in errors:
        fail(error)

    linux_tool.send_signal(signal.SIGTERM)
    wine.run("close_tool_window.exe", cwd=windows.root)
    statuses = {"linux": linux_tool.wait(30), "wine": wine_tool.wait(30)}
    for name, status in statuses.items():
        if status != 0:
            fail(f"the {name} tool ended with {status}, not 0")
    if "cbSize" in read(wine_err).decode(errors="replace"):
        fail("Wine took the icon record for another form: "
             + read(wine_err).decode(errors="replace"))

    failed_before = len(failures)
    expected, actual = linux.outcome(), windows.outcome()
    expected["log"], dropped = linux_log_without_own_reports(expected["log"])
    if dropped != REWRITING_COMMANDS:
        fail(f"the Linux log has {dropped} reports of the tool's own rewrite, "
             f"not {REWRITING_COMMANDS}")
    for what in expected:
        if expected[what] != actual[what]:
            fail(f"{what} differs:\n  linux: {expected[what]!r}\n  wine:  {actual[what]!r}")
    if len(failures) == failed_before:
        say(f"tool: event log ({len(actual['log'])} lines; the Linux log's {dropped} reports of "
            "the own rewrite that Wine drops left out), power record, runtime record and "
            "command file the same bytes; both ended with 0")


def start_tcp_sim(work, name, options):
    """StrellSim on TCP at a port of the system's choosing; its address."""
    err = os.path.join(work, f"strellsim-{name}.err")
    with open(err, "w") as errors:
        start([os.path.join(LINUX_BIN, "StrellSim"), "--socket", "tcp:127.0.0.1:0", *options],
              stderr=errors)
    found = []

    def listening():
        found[:] = re.findall(r"listening on (\S+) ", read(err).decode(errors="replace"))
        return bool(found)
    wait_until(f"StrellSim {name}", listening)
    return found[0]


def closed_port():
    import socket
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def runtime_story(work, wine):
    root = os.path.join(work, "root-runtime")
    os.makedirs(root)
    for name in ("runtime_codes.exe", "SlRdxDllCe.dll"):
        shutil.copy(os.path.join(WIN32_BUILD, "bin", name), root)
    wine.map_drive(root)
    cases = [
        ("accepted", [], "20000", "open 0 address 0 write 0"),
        ("write refused", ["--fail-write", "-1793"], "20000", "open 0 address 0 write -1793"),
        ("address refused", ["--fail-address", "77"], "20000", "open 0 address 77 write -"),
        ("never answers", ["--hang"], "300", "open 0 address -2 write -"),
        ("nobody listens", None, "20000", "open -1 address -1 write -"),
        ("no port", "tcp:127.0.0.1", "20000", "open -6 address -6 write -"),
    ]
    failed_before = len(failures)
    for number, (name, options, timeout, expected) in enumerate(cases):
        if isinstance(options, list):
            endpoint = start_tcp_sim(work, f"runtime-{number}", options)
        elif options is None:
            endpoint = f"tcp:127.0.0.1:{closed_port()}"
        else:
            endpoint = options
        linux = subprocess.run([RUNTIME_CODES], capture_output=True, text=True,
                               env=dict(os.environ, DEVICE_RUNTIME=endpoint,
                                        DEVICE_RUNTIME_TIMEOUT_MS=timeout))
        windows = wine.run("runtime_codes.exe", cwd=root, DEVICE_RUNTIME=endpoint,
                           DEVICE_RUNTIME_TIMEOUT_MS=timeout)
        got = (linux.stdout.strip(), windows.stdout.decode().strip())
        if got != (expected, expected):
            fail(f"runtime, {name}: linux '{got[0]}', win32 '{got[1]}', expected '{expected}'")
    if len(failures) == failed_before:
        say(f"runtime link: {len(cases)} cases the same codes from the Linux library and "
            "SlRdxDllCe.dll over Winsock")


MELORIN_CASES = [
    [],
    ["--bogus"],
    ["--audio"],
    ["--audio", "\\Hard Disk\\tone.wav", "--video", "\\Hard Disk\\tone.wav"],
    ["--audio", "\\Hard Disk\\tone.wav", "--volume", "101"],
    ["--audio", "\\Hard Disk\\tone.wav", "--balance", "-101"],
    ["--audio", "\\Hard Disk\\tone.wav", "--volume", "90", "--balance", "10"],
    ["--audio", "\\Hard Disk\\missing.wav"],
    ["--video", "\\Hard Disk\\tone.wav"],
    ["--refid", "4711"],
    ["--endless"],
    ["--refid", "12", "--f\u00fcr", "x"],
]


def prepare_melorin(work):
    """Melorin's device root with a one-second tone."""
    root = os.path.join(work, "root-melorin")
    os.makedirs(os.path.join(root, "Hard Disk"))
    tone = os.path.join(root, "Hard Disk", "tone.wav")
    subprocess.run(["sox", "-n", "-r", "44100", "-c", "2", "-b", "16", tone, "synth", "1",
                    "sine", "440", "vol", "0.5"], check=True)
    shutil.copy(os.path.join(WIN32_BUILD, "bin", "Melorin.exe"), root)
    return root


def melorin_story(work, wine):
    root = prepare_melorin(work)
    wine.map_drive(root)
    results = {}

    def run(key, arguments):
        if key[0] == "linux":
            done = subprocess.run([os.path.join(LINUX_BIN, "Melorin")] + arguments,
                                  capture_output=True, cwd=root,
                                  env=dict(os.environ, DEVICE_ROOT=root,
                                           DEVICE_AUDIO_SINK="fakesink sync=true"))
        else:
            done = wine.run("Melorin.exe", *arguments, cwd=root)
        results[key] = (done.returncode, done.stdout)

    threads = [threading.Thread(target=run, args=((side, i), case))
               for i, case in enumerate(MELORIN_CASES) for side in ("linux", "wine")]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    failed_before = len(failures)
    for i, case in enumerate(MELORIN_CASES):
        if results[("linux", i)] != results[("wine", i)]:
            fail(f"Melorin {case}: linux {results[('linux', i)]!r}, wine {results[('wine', i)]!r}")
    if len(failures) == failed_before:
        say(f"Melorin: {len(MELORIN_CASES)} text cases the same bytes and statuses")

    level_story(work, wine, root)


def level(path):
    """The level of a 16-bit capture in dBFS, over the stretch from its first to its last
    sample that is not near silence, and that stretch's length in seconds."""
    with wave.open(path) as capture:
        samples = array.array("h", capture.readframes(capture.getnframes()))
        channels, rate = capture.getnchannels(), capture.getframerate()
    loud = [i for i, sample in enumerate(samples) if abs(sample) > 300]
    if not loud:
        return None, 0.0
    part = samples[loud[0]:loud[-1] + 1]
    rms = math.sqrt(sum(sample * sample for sample in part) / len(part)) / 32768
    return 20 * math.log10(rms), len(part) / channels / rate


def level_story(work, wine, root):
    """One file played at --volume 90 on both sides: on Linux captured at the sink, under Wine
    to a PulseAudio null sink of the story's own, its monitor recorded. Wine's DirectShow plays
    only a part of the file there; the level of the part played is compared."""
    arguments = ["--audio", "\\Hard Disk\\tone.wav", "--volume", "90"]
    if "PULSE_SERVER" not in wine.env:
        played = wine.run("Melorin.exe", *arguments, cwd=root)
        say(f"no PulseAudio: Melorin.exe without an audio device under Wine: status "
            f"{played.returncode}, {played.stdout.decode(errors='replace').strip()!r}; "
            "the level is not compared")
        return
    linux_capture = os.path.join(work, "linux.wav")
    sink = f"audioconvert ! audio/x-raw,format=S16LE ! wavenc ! filesink location={linux_capture}"
    linux = subprocess.run([os.path.join(LINUX_BIN, "Melorin"), *arguments], cwd=root,
                           env=dict(os.environ, DEVICE_ROOT=root, DEVICE_AUDIO_SINK=sink),
                           capture_output=True)

    linux_db, linux_s = level(linux_capture)
    if linux.returncode != 0 or linux_db is None:
        fail(f"playing at --volume 90 on Linux: status {linux.returncode}, level {linux_db}")
        return
    # How much of the file Wine's DirectShow delivers varies from run to run (nothing at
    # times): up to three plays, until one reaches the sink for a tenth of a second.
    pulse_env = dict(os.environ, PULSE_SERVER=wine.env["PULSE_SERVER"])
    for attempt in range(1, 4):
        wine_capture = os.path.join(work, f"wine-{attempt}.wav")
        recorder = start(["parec", "-d", "story.monitor", "--file-format=wav", "--rate=44100",
                          "--channels=2", "--format=s16le", wine_capture], env=pulse_env)
        time.sleep(0.5)
        played = wine.run("Melorin.exe", *arguments, cwd=root)
        time.sleep(0.5)
        recorder.send_signal(signal.SIGTERM)
        recorder.wait(10)
        if played.returncode != 0:
            fail(f"playing at --volume 90 under Wine: status {played.returncode} "
                 f"{played.stdout!r}")
            return
        wine_db, wine_s = level(wine_capture)
        if wine_s >= 0.1:
            break
    if wine_s < 0.1:
        say(f"level: Wine's audio delivered {wine_s:.2f} s or less in each of three plays; "
            "not compared this time")
        return
    if abs(wine_db - linux_db) > 0.1:
        fail(f"level at --volume 90: linux {linux_db} dBFS, wine {wine_db} dBFS "
             f"({os.path.getsize(wine_capture)} bytes captured; Melorin.exe: {played.stdout!r})")
        return
    say(f"level at --volume 90: {linux_db:.2f} dBFS on Linux ({linux_s:.2f} s played), "
        f"{wine_db:.2f} dBFS under Wine ({wine_s:.2f} s of the 1 s file reached the sink, "
        f"play {attempt})")
    stop_story(wine, root)


def stop_story(wine, root):
    """An endless playback under Wine ended by a second Melorin.exe with its reference id:
    the stop request is a named event between the two processes."""
    player = start(wine.command("Melorin.exe", "--audio", "\\Hard Disk\\tone.wav", "--endless",
                                "--refid", "4711"), cwd=root, env=wine.env,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(1.5)
    if player.poll() is not None:
        fail(f"the endless playback under Wine ended by itself with {player.returncode}")
        return
    stopper = wine.run("Melorin.exe", "--refid", "4711", cwd=root)
    try:
        status = player.wait(15)
    except subprocess.TimeoutExpired:
        fail("a second Melorin.exe --refid 4711 did not stop the endless playback within 15 s")
        return
    if (stopper.returncode, status) != (0, 0):
        fail(f"stopping under Wine: the stopper ended with {stopper.returncode}, the player "
             f"with {status}")
        return
    say("stop: a second Melorin.exe --refid 4711 ended the endless playback; both ended with 0")


def start_pulseaudio(work):
    """A PulseAudio server of the story's own with a null sink, before Wine first looks for
    audio devices (at its boot); the server's address, or nothing without PulseAudio."""
    if which("pulseaudio") is None or which("parec") is None:
        return None
    socket = os.path.join(work, "pulse.sock")
    home = os.path.join(work, "pulse")
    os.makedirs(home)
    env = dict(os.environ, HOME=home, XDG_RUNTIME_DIR=home, PULSE_RUNTIME_PATH=home)
    start(["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
           "-L", f"module-native-protocol-unix socket={socket} auth-anonymous=1",
           "-L", "module-null-sink sink_name=story rate=44100"], env=env,
          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    env["PULSE_SERVER"] = f"unix:{socket}"
    wait_until("PulseAudio", lambda: subprocess.run(["pactl", "info"], env=env,
                                                    capture_output=True).returncode == 0)
    return env["PULSE_SERVER"]


class Wine:
    def __init__(self, work, wine64, display):
        self.wine64 = wine64
        self.prefix = os.path.join(work, "prefix")
        self.env = dict(os.environ, WINEPREFIX=self.prefix, WINEDEBUG="-all", DISPLAY=display,
                        TZ="UTC", WINEDLLOVERRIDES="mscoree,mshtml=")
        self.env["PATH"] = os.path.dirname(wine64) + ":" + self.env["PATH"]

    def boot(self):
        # One server for the whole story, so that a program started after a pause finds it
        # running; end() stops it.
        os.makedirs(self.prefix)
        start([self.server(), "-f", "-p"], env=self.env, stderr=subprocess.DEVNULL)
        subprocess.run([self.wine64, "wineboot", "-i"], env=self.env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def server(self):
        return os.path.join(os.path.dirname(self.wine64), "wineserver")

    def map_drive(self, root):
        link = os.path.join(self.prefix, "dosdevices", "q:")
        if os.path.lexists(link):
            os.remove(link)
        os.symlink(root, link)

    def command(self, program, *arguments):
        return [self.wine64, "q:\\" + program, *arguments]

    def run(self, program, *arguments, cwd, **settings):
        return subprocess.run(self.command(program, *arguments), cwd=cwd,
                              env=dict(self.env, **settings), capture_output=True, timeout=60)

    def start_tray(self):
        """trayer on the story's display, when installed: Wine docks its icons there."""
        self.tray = None
        if which("trayer") is not None and which("xwininfo") is not None:
            self.tray = start(["trayer"], env=self.env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)

    def icon_docked(self):
        tree = subprocess.run(["xwininfo", "-root", "-tree"], env=self.env, capture_output=True,
                              text=True).stdout
        panel = tree[tree.find('"panel": ("panel" "trayer")'):]
        return '("explorer.exe" "explorer.exe")' in panel

    def end(self):
        subprocess.run([self.server(), "-k"],
                       env=self.env, stderr=subprocess.DEVNULL)


def main():
    wine64 = which("wine64")
    needed = {"wine64": wine64, "x86_64-w64-mingw32-g++-posix": which(
        "x86_64-w64-mingw32-g++-posix"), "i686-w64-mingw32-g++-posix": which(
        "i686-w64-mingw32-g++-posix"), "Xvfb": which("Xvfb"), "sox": which("sox")}
    missing = [name for name, path in needed.items() if path is None]
    if missing:
        print(f"SKIP: {', '.join(missing)} not installed (scripts/debian-packages.txt)")
        return 77

    build_programs()
    say("Win32 builds done, 64-bit and 32-bit (OrvLmServiceTool.exe, Melorin.exe, "
        "SlRdxDllCe.dll)")
    work = tempfile.mkdtemp(prefix="wine-story-")
    wine = None
    try:
        display_pipe = os.pipe()
        start(["Xvfb", "-displayfd", str(display_pipe[1]), "-screen", "0", "800x600x24",
               "-nolisten", "tcp", "-noreset"], pass_fds=(display_pipe[1],),
              stderr=subprocess.DEVNULL)
        os.close(display_pipe[1])
        display = ":" + os.read(display_pipe[0], 16).decode().strip()
        wine = Wine(work, wine64, display)
        pulse = start_pulseaudio(work)
        if pulse is not None:
            wine.env["PULSE_SERVER"] = pulse
        wine.start_tray()
        wine.boot()
        say("Wine prefix booted")

        # The player first: once the tool has run in the prefix, Wine's COM service (RpcSs)
        # no longer starts there, and every playback waits 15 s for it and plays nothing.
        melorin_story(work, wine)
        tool_story(work, wine)
        runtime_story(work, wine)
    finally:
        if wine is not None:
            wine.end()
        for process in processes:
            if process.poll() is None:
                process.kill()
                process.wait()
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        print(f"{len(failures)} failure(s)")
        return 1
    say("done")
    return 0


if __name__ == "__main__":
    sys.exit(main())
