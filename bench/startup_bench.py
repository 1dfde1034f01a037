#!/usr/bin/env python3
"""Start-up of two copies of the program side by side, typically the build tree's and the
installed package's: time to the shown window (under the X server of DISPLAY, found
with xdotool) and to the first reply line of a one-probe console test of 127.0.0.1, the median of
REPEAT runs each, and their ratio (goal: within 10 %). Each run has data, settings and runtime
folders of its own with a list that holds only 127.0.0.1.

Usage: DISPLAY=:91 bench/startup_bench.py [build/src/sondrel] [/usr/bin/sondrel] [repeats]
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

first = sys.argv[1] if len(sys.argv) > 1 else "build/src/sondrel"
second = sys.argv[2] if len(sys.argv) > 2 else "/usr/bin/sondrel"
repeats = int(sys.argv[3]) if len(sys.argv) > 3 else 7


def own_folders(work):
    data = os.path.join(work, "data", "SondrelDataBas")
    os.makedirs(data)
    for sub in ("config", "run"):
        os.makedirs(os.path.join(work, sub), mode=0o700)
    with open(os.path.join(data, "Quibbet_DB1.txt"), "wb") as f:
        f.write(b"ALoopback,127.0.0.1\r\n \r\n")
    env = dict(os.environ)
    env.update(HOME=work, XDG_DATA_HOME=os.path.join(work, "data"),
               XDG_CONFIG_HOME=os.path.join(work, "config"),
               XDG_RUNTIME_DIR=os.path.join(work, "run"))
    return env


def window_seconds(program):
    """Until a visible window of the program is there, looked for every 20 ms with xdotool.
    A start that could not reach the X server (a busy Xvfb refuses a connection now and then)
    is tried again."""
    for _ in range(5):
        with tempfile.TemporaryDirectory() as work:
            env = own_folders(work)
            start = time.monotonic()
            child = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
            try:
                while time.monotonic() - start < 60 and child.poll() is None:
                    found = subprocess.run(["xdotool", "search", "--all", "--onlyvisible",
                                            "--pid", str(child.pid), "--name", "."],
                                           capture_output=True)
                    if found.returncode == 0 and found.stdout.strip():
                        return time.monotonic() - start
                    time.sleep(0.02)
            finally:
                child.kill()
                child.wait()
                time.sleep(0.3)
    raise SystemExit(f"{program}: no window in five starts")


def reply_seconds(program):
    with tempfile.TemporaryDirectory() as work:
        env = own_folders(work)
        start = time.monotonic()
        child = subprocess.Popen([program, "--console", "127.0.0.1;1000;32;500;1;1"], env=env,
                                 stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        try:
            for line in child.stdout:
                if b"127.0.0.1" in line and b"TTL" in line.upper():
                    return time.monotonic() - start
            raise SystemExit(f"{program}: no reply line")
        finally:
            child.kill()
            child.wait()


def median_ms(measure, program):
    measure(program)  # warm the page cache
    return statistics.median(measure(program) for _ in range(repeats)) * 1000


for label, measure in (("shown window", window_seconds), ("first console reply", reply_seconds)):
    a = median_ms(measure, first)
    b = median_ms(measure, second)
    print(f"{label:20s} {first}: {a:7.1f} ms   {second}: {b:7.1f} ms   "
          f"ratio {b / a:.2f} (goal: 0.90 to 1.10)")
