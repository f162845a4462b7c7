#!/usr/bin/env python3
"""Melorin side by side with other players on GStreamer, in one run:

    bench/audio_player/bench_players.py [BUILD_DIR] [--seconds S] [--rounds R] [--runs N]
                                        [--compare OTHER_BUILD] [--sink SINK]
                                        [--parts cpu,first,own,stop,gap]

BUILD_DIR (default: build) holds bin/Melorin and bin/floor_player. The players:
  Melorin        DEVICE_AUDIO_SINK=<sink>, at full level, and as "Melorin -v90" (--volume 90)
                 and "Melorin -b50" (--balance 50) for the cost of the gain
  Melorin'       the same of OTHER_BUILD (--compare), in the same rounds: before and after
  playbin        gst-launch-1.0 playbin uri=... audio-sink=<sink>
  floor          bench/audio_player/floor_player.c: playbin, audio only, polled every 200 ms;
                 the least a player on GStreamer can spend
  gst-play       gst-play-1.0 --audiosink=<sink>

Figures, each the median over the rounds or runs, with Melorin's ratios to the floor:
  CPU, peak memory and wake-ups
                        a tone of S seconds (default 30) as MP3, WAV, FLAC and Ogg, played in
                        real time ("fakesink sync=true"); in each of R rounds (default 5) all
                        players play the four files all at the same time; the kernel
                        reports each one's CPU seconds, GNU time (Debian's package "time") its
                        peak resident memory; wake-ups are the voluntary context switches of all
                        of a player's threads (the times one slept and was woken) a second while
                        it plays, from 3 s after the start to 3 s before the end of the file;
                        each Melorin's ratios to the floor are taken round by round
  start -> first sample from starting the player to the first byte its sink writes into a FIFO
                        that the benchmark holds open; the sink is "filesink buffer-mode=
                        unbuffered", so the byte leaves with the first buffer rendered
  the stopper's run     `Melorin --refid N` with no player, beside /bin/true and /bin/kill
  stop request -> gone  from starting the stop request (`Melorin --refid N`; for the others
                        /bin/kill with SIGTERM or SIGINT) to the end of the player
  endless gap           Melorin --endless on a 1 s WAV to "fdsink fd=3 sync=true", a pipe the
                        benchmark reads: from the time one round's first sample is written to
                        the next one's, less the second the round lasts (no floor: the other
                        players have no endless mode)

Processes are started with posix_spawn and their ends watched through a pidfd, so the times
hold the measured process and not the start of a process of this script. The figures are
measurements, never pass or fail; the machine's noise shows in the spread between rounds.
"""
import argparse
import os
import random
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

GNU_TIME = "/usr/bin/time"
REALTIME_SINK = "fakesink sync=true"
FORMATS = [("MP3", "mp3", "lamemp3enc bitrate=192"), ("WAV", "wav", "wavenc"),
           ("FLAC", "flac", "flacenc"), ("Ogg", "ogg", "vorbisenc ! oggmux")]
PLAYERS = ["Melorin", "playbin", "floor", "gst-play"]
LEVELS = {"Melorin": [], "Melorin -v90": ["--volume", "90"], "Melorin -b50": ["--balance", "50"]}


class Bench:
    def __init__(self, build, directory, compare=None):
        self.melorin = os.path.abspath(os.path.join(build, "bin", "Melorin"))
        self.compare = os.path.abspath(os.path.join(compare, "bin", "Melorin")) if compare else None
        self.sink = REALTIME_SINK
        self.floor = os.path.abspath(os.path.join(build, "bin", "floor_player"))
        self.directory = directory
        self.refid = 7000

    def melorin_env(self, sink):
        env = {k: v for k, v in os.environ.items() if k != "DEVICE_TRACE"}
        env.update(DEVICE_AUDIO_SINK=sink, XDG_RUNTIME_DIR=self.directory,
                   DEVICE_POWER="record:" + os.path.join(self.directory, "power.log"))
        return env

    def cpu_players(self):
        """The players of the CPU rounds: every Melorin at each level, then the others."""
        melorins = list(LEVELS)
        if self.compare:
            melorins += [name + "'" for name in LEVELS]
        return melorins + [p for p in PLAYERS if p != "Melorin"]

    def command(self, player, path, sink, endless=False):
        """argv and environment of one player playing path to sink."""
        if player.startswith("Melorin") and player != "Melorin":
            program = self.compare if player.endswith("'") else self.melorin
            argv = [program, "--audio", path] + LEVELS[player.rstrip("'")]
            return argv, self.melorin_env(sink)
        if player == "Melorin":
            argv = [self.melorin, "--audio", path]
            if endless:
                self.refid += 1
                argv += ["--endless", "--refid", str(self.refid)]
            return argv, self.melorin_env(sink)
        if player == "playbin":
            return ["gst-launch-1.0", "-q", "playbin", "uri=file://" + path,
                    f"audio-sink={sink}", "video-sink=fakesink"], dict(os.environ)
        if player == "floor":
            return [self.floor, path, sink], dict(os.environ)
        return ["gst-play-1.0", "-q", "--no-interactive", f"--audiosink={sink}", path], \
            dict(os.environ)

    def stop_command(self, player, pid, argv):
        """The request that stops a player: Melorin's stopper, or a signal the player handles."""
        if player == "Melorin":
            return [self.melorin, "--refid", argv[-1]]
        return ["/bin/kill", "-TERM" if player == "floor" else "-INT", str(pid)]


def spawn(argv, env=None):
    """Starts a process with its standard streams on /dev/null; its pid."""
    devnull = os.open(os.devnull, os.O_RDWR)
    actions = [(os.POSIX_SPAWN_DUP2, devnull, fd) for fd in (0, 1, 2)]
    path = argv[0] if os.sep in argv[0] else shutil.which(argv[0])
    try:
        # SIGINT and SIGTERM at their defaults, also when this script was started with them
        # ignored (as a background job of a shell is).
        return os.posix_spawn(path, argv, env if env is not None else os.environ,
                              file_actions=actions, setsigdef=(signal.SIGINT, signal.SIGTERM))
    finally:
        os.close(devnull)


def wait_gone(pid, timeout=30.0):
    """Waits for a child's end through its pidfd; the monotonic time it was seen ended."""
    fd = os.pidfd_open(pid)
    try:
        if not select.select([fd], [], [], timeout)[0]:
            os.kill(pid, signal.SIGKILL)
            select.select([fd], [], [], timeout)
        return time.monotonic()
    finally:
        os.close(fd)
        os.waitpid(pid, 0)


def make_files(directory, seconds):
    files = {}
    buffers = seconds * 44100 // 1024
    for name, extension, encoder in FORMATS:
        path = os.path.join(directory, "tone." + extension)
        subprocess.run(["gst-launch-1.0", "-q", "audiotestsrc", "wave=sine", "freq=440",
                        f"num-buffers={buffers}", "samplesperbuffer=1024", "!",
                        "audio/x-raw,format=S16LE,rate=44100,channels=2", "!", "audioconvert",
                        "!", *encoder.split(), "!", "filesink", f"location={path}"], check=True)
        files[name] = path
    return files


def player_of(timer_pid):
    """The player that GNU time runs, its only child."""
    try:
        with open(f"/proc/{timer_pid}/task/{timer_pid}/children") as children:
            return int(children.read().split()[0])
    except (OSError, IndexError, ValueError):
        return None


def wakeups(pid):
    """Voluntary context switches of every thread of a process so far, or None."""
    total = 0
    try:
        for task in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{task}/status") as status:
                total += next(int(line.split()[1]) for line in status
                              if line.startswith("voluntary_ctxt_switches"))
    except (OSError, StopIteration):
        return None
    return total


def cpu_and_memory(bench, files, rounds, seconds):
    """Per format: each player's median CPU seconds, peak MiB and wake-ups a second over the
    rounds, and each Melorin's ratios to the floor taken round by round (players of one round
    share the machine's state)."""
    players = bench.cpu_players()
    samples = {(name, player): [] for name in files for player in players}
    for _ in range(rounds):
        running = []
        for name, path in files.items():
            for player in players:
                report = tempfile.NamedTemporaryFile(mode="r", suffix=".time")
                argv, env = bench.command(player, path, bench.sink)
                pid = spawn([GNU_TIME, "-f", "%M", "-o", report.name, *argv], env)
                running.append((name, player, pid, report))
        # Wake-ups while playing: between two looks well inside the files' time.
        time.sleep(3)
        players_pids = [player_of(pid) for _, _, pid, _ in running]
        first = [wakeups(p) if p else None for p in players_pids]
        start = time.monotonic()
        time.sleep(max(seconds - 6, 1))
        last = [wakeups(p) if p else None for p in players_pids]
        span = time.monotonic() - start
        rates = [(b - a) / span if a is not None and b is not None else float("nan")
                 for a, b in zip(first, last)]
        for (name, player, pid, report), rate in zip(running, rates):
            # The CPU time from the kernel in microseconds (GNU time rounds it to 10 ms): the
            # player's and the little of GNU time itself, the same for every player.
            _, status, usage = os.wait4(pid, 0)
            if status != 0:
                print(f"  warning: {player} ended with status {status >> 8}")
            # GNU time's peak is the player's own; the peak of a process started from this
            # interpreter would hold the interpreter's, which outlives fork and exec.
            peak_kib = int(report.read().splitlines()[-1])
            report.close()
            samples[name, player].append((usage.ru_utime + usage.ru_stime, peak_kib / 1024.0,
                                          rate))
    results = {}
    for name in files:
        row = {player: tuple(statistics.median(s[k] for s in samples[name, player])
                             for k in (0, 1, 2)) for player in players}
        for player in players:
            if not player.startswith("Melorin"):
                continue
            pairs = zip(samples[name, player], samples[name, "floor"])
            ratios = [tuple(m[k] / f[k] if f[k] else float("nan") for k in (0, 1, 2))
                      for m, f in pairs]
            row[player, "ratios"] = tuple(statistics.median(r[k] for r in ratios)
                                          for k in (0, 1, 2))
        results[name] = row
    return results


def first_sample(bench, files, runs):
    """Per format and player: median ms from the player's start to its first written byte."""
    fifo = os.path.join(bench.directory, "first-sample.fifo")
    os.mkfifo(fifo)
    # Held open for reading and writing, so the sink's open never waits and a sink that closes
    # leaves no end of file behind.
    reader = os.open(fifo, os.O_RDWR | os.O_NONBLOCK)
    sink = f"filesink location={fifo} buffer-mode=unbuffered"
    results = {}
    try:
        for name in ("MP3", "WAV", "FLAC", "Ogg"):
            times = {player: [] for player in PLAYERS}
            for _ in range(runs):
                for player in random.sample(PLAYERS, len(PLAYERS)):
                    argv, env = bench.command(player, files[name], sink)
                    start = time.monotonic()
                    pid = spawn(argv, env)
                    ready = select.select([reader], [], [], 10)[0]
                    seen = time.monotonic()
                    os.kill(pid, signal.SIGKILL)
                    wait_gone(pid)
                    drain(reader)
                    if ready:
                        times[player].append((seen - start) * 1000)
            results[name] = {p: statistics.median(t) if t else float("nan")
                             for p, t in times.items()}
    finally:
        os.close(reader)
    return results


def drain(fd):
    try:
        while os.read(fd, 65536):
            pass
    except BlockingIOError:
        pass


def own_runs(bench, runs):
    """Median ms from the start to the end of short processes: the stopper and its peers."""
    commands = {"Melorin --refid N": ([bench.melorin, "--refid", "6999"],
                                      bench.melorin_env(REALTIME_SINK)),
                "/bin/kill -0 (self)": (["/bin/kill", "-0", str(os.getpid())], None),
                "/bin/true": (["/bin/true"], None)}
    times = {name: [] for name in commands}
    for _ in range(runs):
        for name, (argv, env) in commands.items():
            start = time.monotonic()
            times[name].append((wait_gone(spawn(argv, env)) - start) * 1000)
    return {name: statistics.median(t) for name, t in times.items()}


def stop_latencies(bench, path, runs):
    """Per player: median ms from starting the stop request to the player's end."""
    times = {player: [] for player in PLAYERS}
    for _ in range(runs):
        for player in random.sample(PLAYERS, len(PLAYERS)):
            argv, env = bench.command(player, path, bench.sink, endless=True)
            pid = spawn(argv, env)
            # Well inside its playing, at no particular point of its 200 ms pass.
            time.sleep(0.6 + random.uniform(0, 0.2))
            stop = bench.stop_command(player, pid, argv)
            fd = os.pidfd_open(pid)
            start = time.monotonic()
            stopper = spawn(stop, env)
            gone = select.select([fd], [], [], 30)[0]
            end = time.monotonic()
            os.close(fd)
            wait_gone(stopper)
            if not gone:
                print(f"  warning: {player} did not end on its stop request")
                os.kill(pid, signal.SIGKILL)
            os.waitpid(pid, 0)
            if gone:
                times[player].append((end - start) * 1000)
    return {p: statistics.median(t) if t else float("nan") for p, t in times.items()}


def endless_gaps(bench, program, path, round_bytes, runs, rounds=4):
    """Median ms, over runs, of the gap between the rounds of an endless playback."""
    gaps = []
    for _ in range(runs):
        read_end, write_end = os.pipe()
        bench.refid += 1
        env = bench.melorin_env("fdsink fd=3 sync=true")
        devnull = os.open(os.devnull, os.O_RDWR)
        actions = [(os.POSIX_SPAWN_DUP2, devnull, fd) for fd in (0, 1, 2)]
        actions.append((os.POSIX_SPAWN_DUP2, write_end, 3))
        pid = os.posix_spawn(program, [program, "--audio", path, "--endless", "--refid",
                                       str(bench.refid)], env, file_actions=actions,
                             setsigdef=(signal.SIGINT, signal.SIGTERM))
        os.close(devnull)
        os.close(write_end)
        starts, total = [], 0
        while len(starts) <= rounds:
            ready = select.select([read_end], [], [], 10)[0]
            if not ready:
                break
            chunk = os.read(read_end, 1 << 20)
            if not chunk:
                break
            now = time.monotonic()
            total += len(chunk)
            # The time each round's first byte came in: the rounds begin in the chunks that
            # hold their first byte.
            while len(starts) * round_bytes < total:
                starts.append(now)
        wait_gone(spawn([program, "--refid", str(bench.refid)], env))
        wait_gone(pid)
        os.close(read_end)
        seconds = round_bytes / (44100 * 4)
        gaps += [(b - a - seconds) * 1000 for a, b in zip(starts, starts[1:])]
    return statistics.median(gaps) if gaps else float("nan")


def gap_table(bench, args):
    directory = bench.directory
    path = os.path.join(directory, "round.wav")
    subprocess.run(["gst-launch-1.0", "-q", "audiotestsrc", "wave=sine", "num-buffers=441",
                    "samplesperbuffer=100", "!", "audio/x-raw,format=S16LE,rate=44100,channels=2",
                    "!", "wavenc", "!", "filesink", f"location={path}"], check=True)
    round_bytes = 44100 * 4
    print(f"\nendless gap between rounds of a 1 s WAV, ms, median of {args.runs} runs x 3 gaps")
    programs = [("Melorin", bench.melorin)] + ([("Melorin'", bench.compare)] if bench.compare
                                                else [])
    print("".join(f"{name:>10}" for name, _ in programs))
    print("".join(f"{endless_gaps(bench, program, path, round_bytes, args.runs):>10.1f}"
                  for _, program in programs))


def ratio(a, b):
    return f"{a / b:.2f}" if b else "-"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--seconds", type=int, default=30, help="length of the played files")
    parser.add_argument("--rounds", type=int, default=5, help="rounds of the CPU and memory runs")
    parser.add_argument("--runs", type=int, default=15, help="runs of each timed start or stop")
    parser.add_argument("--parts", default="cpu,first,own,stop,gap",
                        help="which figures, of cpu,first,own,stop,gap (default: all)")
    parser.add_argument("--compare", help="another build folder, whose Melorin plays beside")
    parser.add_argument("--sink", default=REALTIME_SINK,
                        help="the sink of the CPU and stop figures, e.g. pulsesink for a sound "
                             "server's (the server's own wake-ups are not counted)")
    args = parser.parse_args()
    directory = tempfile.mkdtemp(prefix="melorin-bench-")
    bench = Bench(args.build, directory, args.compare)
    bench.sink = args.sink
    for program in (bench.melorin, bench.floor):
        if not os.access(program, os.X_OK):
            sys.exit(f"no {program}; build first or name the build folder")
    if not os.access(GNU_TIME, os.X_OK):
        sys.exit(f"no {GNU_TIME}: install Debian's package \"time\"")
    for tool in ("gst-launch-1.0", "gst-play-1.0"):
        if shutil.which(tool) is None:
            sys.exit(f"no {tool}: install Debian's gstreamer1.0-tools and "
                     "gstreamer1.0-plugins-base-apps")
    try:
        files = make_files(directory, args.seconds)
        parts = args.parts.split(",")
        if "cpu" in parts:
            cpu_table(bench, files, args)
        if "first" in parts:
            first_sample_table(bench, files, args)
        if "own" in parts:
            print(f"\nown run, ms, median of {args.runs * 2}")
            for name, value in own_runs(bench, args.runs * 2).items():
                print(f"  {name:<22}{value:>7.2f}")
        if "stop" in parts:
            stop_table(bench, files, args)
        if "gap" in parts:
            gap_table(bench, args)
    finally:
        shutil.rmtree(directory, ignore_errors=True)


def cpu_table(bench, files, args):
    print(f"CPU s, peak MiB, wake-ups/s while playing; {args.seconds} s tone, sink {bench.sink}, "
          f"median of {args.rounds} rounds; Melorin's ratios to the floor round by round")
    players = bench.cpu_players()
    results = cpu_and_memory(bench, files, args.rounds, args.seconds)
    print(f"{'format':<7}{'player':<15}{'CPU s':>8}{'MiB':>8}{'wake/s':>8}"
          f"{'CPU/floor':>11}{'MiB/floor':>11}{'wake/floor':>11}")
    for name, row in results.items():
        for player in players:
            cpu, mib, wakes = row[player]
            line = f"{name:<7}{player:<15}{cpu:>8.3f}{mib:>8.1f}{wakes:>8.1f}"
            if (player, "ratios") in row:
                line += "".join(f"{r:>11.2f}" for r in row[player, "ratios"])
            print(line)


def first_sample_table(bench, files, args):
    print(f"\nstart -> first sample, ms, median of {args.runs}")
    print(f"{'format':<7}" + "".join(f"{p:>10}" for p in PLAYERS) + f"{'/floor':>9}")
    for name, row in first_sample(bench, files, args.runs).items():
        print(f"{name:<7}" + "".join(f"{row[p]:>10.1f}" for p in PLAYERS) +
              f"{ratio(row['Melorin'], row['floor']):>9}")


def stop_table(bench, files, args):
    print(f"\nstop request -> player gone, ms, median of {args.runs}, sink {bench.sink}")
    row = stop_latencies(bench, files["WAV"], args.runs)
    print("".join(f"{p:>10}" for p in PLAYERS) + f"{'/floor':>9}")
    print("".join(f"{row[p]:>10.1f}" for p in PLAYERS) +
          f"{ratio(row['Melorin'], row['floor']):>9}")


if __name__ == "__main__":
    main()
