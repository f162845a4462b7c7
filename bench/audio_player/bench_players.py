#!/usr/bin/env python3
"""Melorin beside other players: CPU seconds and peak resident memory for one 30-second MP3
played in real time to a null sink, and the latency of a stop request.

    bench/audio_player/bench_players.py [BUILD_DIR]      (default: build)

Each player plays the same file to a synchronised (real-time) null sink:
  Melorin        DEVICE_AUDIO_SINK="fakesink sync=true"
  gst-play-1.0   --audiosink="fakesink sync=true"
  mpg123         decodes to a pipe read by a real-time null sink; only mpg123 is measured
The stop latency is the time from starting `Melorin --refid N` to the exit of the player with
that id, median over 20 stops. The figures are measurements, never pass or fail.

Each player runs under GNU time (Debian's package "time"), which reports its CPU seconds and
peak resident memory: a process started straight from this interpreter would report the
interpreter's own peak as its floor, since the high-water mark survives fork and exec.
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

BUILD = sys.argv[1] if len(sys.argv) > 1 else "build"
MELORIN = os.path.abspath(os.path.join(BUILD, "bin", "Melorin"))
SECONDS = 30
STOPS = 20
GNU_TIME = "/usr/bin/time"


def run_measured(argv, env=None, stdout=subprocess.DEVNULL):
    """Runs a command to its end; wall seconds, CPU seconds, peak RSS in MiB."""
    with tempfile.NamedTemporaryFile(mode="r", suffix=".time") as report:
        status = subprocess.run([GNU_TIME, "-f", "%e %U %S %M", "-o", report.name, *argv],
                                env=env, stdout=stdout, stderr=subprocess.DEVNULL).returncode
        # A non-zero status adds a line of its own before the figures.
        wall, user, system, peak_kib = report.read().splitlines()[-1].split()
    if status != 0:
        print(f"  warning: {argv[0]} ended with status {status}")
    return float(wall), float(user) + float(system), int(peak_kib) / 1024.0


def make_mp3(directory):
    mp3 = os.path.join(directory, "tone.mp3")
    subprocess.run(["gst-launch-1.0", "-q", "audiotestsrc", "wave=sine", "freq=440",
                    f"num-buffers={SECONDS * 44100 // 1024}", "samplesperbuffer=1024", "!",
                    "audio/x-raw,rate=44100,channels=2", "!", "audioconvert", "!",
                    "lamemp3enc", "bitrate=192", "!", "filesink", f"location={mp3}"],
                   check=True)
    return mp3


def melorin_env(directory):
    env = dict(os.environ)
    env.update(DEVICE_AUDIO_SINK="fakesink sync=true", XDG_RUNTIME_DIR=directory,
               DEVICE_POWER="record:" + os.path.join(directory, "power.log"),
               DEVICE_TRACE=os.path.join(directory, "trace.log"))
    return env


def play_mpg123(mp3):
    """mpg123 decoding into a real-time null sink through a pipe; mpg123's own figures."""
    sink = subprocess.Popen(["gst-launch-1.0", "-q", "fdsrc", "fd=0", "!", "rawaudioparse",
                             "format=pcm", "pcm-format=s16le", "sample-rate=44100",
                             "num-channels=2", "!", "fakesink", "sync=true"],
                            stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    result = run_measured(["mpg123", "-q", "-s", "-r", "44100", mp3], stdout=sink.stdin)
    sink.stdin.close()
    sink.wait()
    return result


def trace_has(path, pid, text):
    try:
        with open(path, encoding="utf-8", errors="replace") as trace:
            return any(line.startswith(f"{pid} ") and text in line for line in trace)
    except FileNotFoundError:
        return False


def stop_latencies(mp3, directory):
    env = melorin_env(directory)
    trace = env["DEVICE_TRACE"]
    latencies = []
    for attempt in range(STOPS):
        refid = str(5000 + attempt)
        player = subprocess.Popen([MELORIN, "--audio", mp3, "--endless", "--refid", refid],
                                  env=env, stdout=subprocess.DEVNULL)
        deadline = time.monotonic() + 30
        while not trace_has(trace, player.pid, "media run") and time.monotonic() < deadline:
            time.sleep(0.005)
        time.sleep(0.3)  # well inside its playing, at no particular point of its 200 ms pass
        start = time.monotonic()
        subprocess.Popen([MELORIN, "--refid", refid], env=env, stdout=subprocess.DEVNULL)
        player.wait(timeout=30)
        latencies.append(time.monotonic() - start)
    return latencies


def main():
    if not os.access(MELORIN, os.X_OK):
        sys.exit(f"no Melorin in {BUILD}/bin; build first or name the build folder")
    if not os.access(GNU_TIME, os.X_OK):
        sys.exit(f"no {GNU_TIME}: install Debian's package \"time\"")
    directory = tempfile.mkdtemp(prefix="melorin-bench-")
    try:
        mp3 = make_mp3(directory)
        players = [
            ("Melorin", lambda: run_measured([MELORIN, "--audio", mp3], env=melorin_env(directory))),
            ("gst-play-1.0", lambda: run_measured(
                ["gst-play-1.0", "-q", "--no-interactive", "--audiosink=fakesink sync=true", mp3])),
            ("mpg123", lambda: play_mpg123(mp3)),
        ]
        print(f"{SECONDS} s MP3, 192 kbit/s, real-time null sink")
        print(f"{'player':<14}{'wall s':>9}{'CPU s':>9}{'peak RSS MiB':>15}")
        for name, play in players:
            if name != "Melorin" and shutil.which(name.split()[0]) is None:
                print(f"{name:<14}  not installed")
                continue
            wall, cpu, rss = play()
            print(f"{name:<14}{wall:>9.2f}{cpu:>9.3f}{rss:>15.1f}")
        latencies = stop_latencies(mp3, directory)
        print(f"stop latency over {STOPS} stops: median {statistics.median(latencies) * 1000:.1f} ms,"
              f" min {min(latencies) * 1000:.1f} ms, max {max(latencies) * 1000:.1f} ms")
    finally:
        shutil.rmtree(directory, ignore_errors=True)


if __name__ == "__main__":
    main()
