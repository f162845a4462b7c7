#!/usr/bin/env python3
"""How soon a Melorin player ends on a stop, in each state it can wait in:

    bench/audio_player/bench_stop_states.py [BUILD_DIR] [--runs N]

BUILD_DIR (default: build) holds bin/Melorin. The states:
  playing         an endless WAV, played in real time ("fakesink sync=true")
  no writer       its file a FIFO that no writer has opened
  silent writer   a FIFO whose writer has opened it and sends nothing
  stalled header  a FIFO whose writer has sent a part of a WAV header: the preroll waits
The stops: a stop request (`Melorin --refid N`), SIGTERM, SIGINT. The figure is the time from
starting the stop (the stopper's start, or the signal) to the player's end, watched through a
pidfd: the median and the largest of N runs (default 10). It measures and never fails.
"""
import argparse
import os
import select
import signal
import statistics
import subprocess
import sys
import tempfile
import time

STATES = ["playing", "no writer", "silent writer", "stalled header"]
STOPS = ["request", "SIGTERM", "SIGINT"]


def spawn(argv, env):
    devnull = os.open(os.devnull, os.O_RDWR)
    try:
        return os.posix_spawn(argv[0], argv, env,
                              file_actions=[(os.POSIX_SPAWN_DUP2, devnull, fd) for fd in (0, 1, 2)],
                              setsigdef=(signal.SIGINT, signal.SIGTERM))
    finally:
        os.close(devnull)


def wait_for_trace(trace, pid, text, timeout=30.0):
    deadline = time.monotonic() + timeout
    prefix = f"{pid} "
    while time.monotonic() < deadline:
        try:
            with open(trace, errors="replace") as lines:
                if any(line.startswith(prefix) and text in line for line in lines):
                    return True
        except FileNotFoundError:
            pass  # the player has not written its first line yet
        time.sleep(0.005)
    return False


def one_run(melorin, directory, state, stop, refid):
    trace = os.path.join(directory, f"trace-{refid}")
    env = dict(os.environ, DEVICE_TRACE=trace, XDG_RUNTIME_DIR=directory,
               DEVICE_AUDIO_SINK="fakesink sync=true",
               DEVICE_POWER="record:" + os.path.join(directory, "power.log"))
    wav = os.path.join(directory, "tone.wav")
    file = wav
    if state != "playing":
        file = os.path.join(directory, f"stream-{refid}.wav")
        os.mkfifo(file)
    pid = spawn([melorin, "--audio", file, "--endless", "--refid", str(refid)], env)
    writer = None
    try:
        ready = "media run" if state == "playing" else "waiting for a writer"
        if not wait_for_trace(trace, pid, ready):
            raise RuntimeError(f"the player did not reach the state {state}")
        if state in ("silent writer", "stalled header"):
            writer = os.open(file, os.O_WRONLY)
            if state == "stalled header":
                os.write(writer, b"RIFF\x24\x00\x01\x00WAVEfmt ")
            time.sleep(0.3)
        fd = os.pidfd_open(pid)
        start = time.monotonic()
        if stop == "request":
            stopper = spawn([melorin, "--refid", str(refid)], env)
        else:
            os.kill(pid, signal.SIGTERM if stop == "SIGTERM" else signal.SIGINT)
        if not select.select([fd], [], [], 10.0)[0]:
            os.kill(pid, signal.SIGKILL)
            raise RuntimeError(f"the player did not end on {stop} while {state}")
        gone = time.monotonic()
        os.close(fd)
        if stop == "request":
            os.waitpid(stopper, 0)
        return (gone - start) * 1000.0
    finally:
        if writer is not None:
            os.close(writer)
        if os.waitpid(pid, os.WNOHANG) == (0, 0):
            os.kill(pid, signal.SIGKILL)
            os.waitpid(pid, 0)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--runs", type=int, default=10)
    arguments = parser.parse_args()
    melorin = os.path.abspath(os.path.join(arguments.build, "bin", "Melorin"))
    with tempfile.TemporaryDirectory(prefix="stop-states-") as directory:
        subprocess.run(["gst-launch-1.0", "-q", "audiotestsrc", "num-buffers=20", "!",
                        "audio/x-raw,rate=44100,channels=2", "!", "wavenc", "!", "filesink",
                        "location=" + os.path.join(directory, "tone.wav")], check=True)
        refid = 9100
        print(f"{'state':<16}{'stop':<10}{'median ms':>10}{'max ms':>10}")
        for state in STATES:
            for stop in STOPS:
                times = []
                for _ in range(arguments.runs):
                    refid += 1
                    times.append(one_run(melorin, directory, state, stop, refid))
                print(f"{state:<16}{stop:<10}{statistics.median(times):>10.1f}"
                      f"{max(times):>10.1f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
