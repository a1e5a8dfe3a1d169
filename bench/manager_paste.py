#!/usr/bin/env python3
"""A 100 KB paste into the manager's filter, whole process, on a pty.

The manager reads its keys a few at a time, so that the keys after one that starts a session
stay for the session; this shows what that costs a long paste. vesk runs on a 120x40 pty over
a settings file of 1000 connections; "/" opens the filter, then SIZE bytes of text are written
to the pty at once, bracketed (as a terminal pastes for a program that asked for it) or bare
(as tmux send-keys or a terminal without bracketed paste types them). The time runs from the
write to the frame drawn for the Enter written right behind the paste (it closes the filter's
key line), which the manager handles once it has taken every byte before it.

  bench/manager_paste.py [path/to/vesk] [--size 102400] [--runs 5]
"""
import argparse
import fcntl
import json
import os
import pty
import select
import shutil
import statistics
import struct
import sys
import tempfile
import termios
import time

from manager_start import settings

def read_until(fd, needle, deadline):
    seen = b""
    while time.monotonic() < deadline:
        ready, _, _ = select.select([fd], [], [], 0.05)
        if not ready:
            continue
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            break
        seen = (seen + chunk)[-65536:]
        if needle in seen:
            return True
    return False


def one_run(vesk, home, size, bracketed):
    pid, fd = pty.fork()
    if pid == 0:
        os.environ["HOME"] = home
        os.environ["TERM"] = "xterm-256color"
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = ""
        os.execv(vesk, [vesk])
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 40, 120, 0, 0))
    try:
        if not read_until(fd, "q 退出".encode(), time.monotonic() + 20):
            raise RuntimeError("no first frame")
        os.write(fd, b"/")
        if not read_until(fd, "过滤".encode(), time.monotonic() + 20):
            raise RuntimeError("no filter")
        text = b"x" * size
        data = (b"\x1b[200~" + text + b"\x1b[201~" if bracketed else text) + b"\r"
        start = time.monotonic()
        view = memoryview(data)
        while view:
            _, writable, _ = select.select([], [fd], [], 0.05)
            if writable:
                view = view[os.write(fd, view[:4096]):]
            # Keep the manager's output flowing meanwhile, or it waits for us.
            ready, _, _ = select.select([fd], [], [], 0)
            if ready:
                os.read(fd, 65536)
        if not read_until(fd, "q 退出".encode(), time.monotonic() + 120):
            raise RuntimeError("the paste never showed")
        return time.monotonic() - start
    finally:
        os.kill(pid, 9)
        os.waitpid(pid, 0)
        os.close(fd)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("vesk", nargs="?", default="build/vesk")
    p.add_argument("--size", type=int, default=100 * 1024)
    p.add_argument("--runs", type=int, default=5)
    args = p.parse_args()
    vesk = os.path.abspath(args.vesk)
    home = tempfile.mkdtemp(prefix="vesk-paste-")
    try:
        os.makedirs(os.path.join(home, ".vesk"))
        with open(os.path.join(home, ".vesk", "config.json"), "w") as f:
            json.dump(settings(1000, 22)[0], f)
        for bracketed in (True, False):
            times = [one_run(vesk, home, args.size, bracketed) for _ in range(args.runs)]
            print("%s paste of %d bytes: median %.3f s (min %.3f, max %.3f)" % (
                "bracketed" if bracketed else "bare", args.size, statistics.median(times),
                min(times), max(times)))
    finally:
        shutil.rmtree(home)


if __name__ == "__main__":
    sys.exit(main())
