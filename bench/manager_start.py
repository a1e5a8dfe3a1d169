#!/usr/bin/env python3
"""The real vesk over a settings file of many connections, whole process, on a pty.

manager: exec of `vesk` (no arguments) on a 120x40 pty until the first full frame is on the
  screen (the key-help line, the frame's last, has arrived), then "q"; peak RSS of the process.
connect: `vesk connect ID` for a connection to a closed port on 127.0.0.1: it loads the
  settings, finds the connection, dials, is refused at once and, asked whether to reconnect,
  reads end of input and exits. Its CPU time and peak RSS are what the runner spends before
  dialing (the refused dial costs next to nothing).

  bench/manager_start.py [path/to/vesk] [--counts 10000,100000] [--runs 5]
Prints medians per count; the settings are made once per count in a temporary HOME. vesk runs
under /usr/bin/time, which reports its peak RSS and CPU: Linux carries a process's peak RSS over
exec, so a vesk started straight from this (large) Python process would report Python's.
"""
import argparse
import fcntl
import json
import os
import select
import shutil
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time

HELP_LINE = "q 退出".encode()


def settings(count, port):
    conns = []
    for i in range(count):
        c = {
            "id": "%024x" % (0x5EED0000 + i),
            "name": "web-%d" % i,
            "group": "分组 %d" % (i % 40),
            "host": "10.0.%d.%d" % (i // 250 % 250, i % 250),
            "port": 22,
            "username": "deploy",
            "auth": {"type": "key", "keyPath": "~/.ssh/id_ed25519"},
            "note": "机房 %d" % (i % 7),
        }
        if i % 3 == 0:
            c["lastConnectedAt"] = "2026-03-01T09:30:15.1234567+08:00"
        conns.append(c)
    # The one the connect run uses: password auth, so nothing is read before dialing.
    conns[count // 2].update(host="127.0.0.1", port=port, auth={"type": "password"})
    return {"version": 1, "connections": conns}, conns[count // 2]["id"]


def closed_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def write_settings(home, count):
    cfg, conn_id = settings(count, closed_port())
    with open(os.path.join(home, ".vesk", "config.json"), "w", encoding="utf-8") as f:
        f.write(json.dumps(cfg, indent=2, ensure_ascii=False))
    print(conn_id)


def make_home(count):
    home = tempfile.mkdtemp(prefix="vesk-bench-")
    os.makedirs(os.path.join(home, ".vesk"), mode=0o700)
    # In a child, so that this process stays small.
    conn_id = subprocess.check_output(
        [sys.executable, __file__, "--write-settings", home, str(count)], text=True).strip()
    return home, conn_id


def timed(argv, report):
    return ["/usr/bin/time", "-f", "%M %U %S", "-o", report] + argv


def read_report(report):
    with open(report) as f:
        rss_kb, user, system = f.read().split()[-3:]
    return int(rss_kb), float(user) + float(system)


def env_for(home):
    env = {k: v for k, v in os.environ.items() if k not in ("NO_COLOR",)}
    env.update(HOME=home, TERM="xterm-256color")
    return env


def run_manager(vesk, home, report):
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 40, 120, 0, 0))
    start = time.perf_counter()
    proc = subprocess.Popen(timed([vesk], report), stdin=slave, stdout=slave, stderr=slave, env=env_for(home),
                            start_new_session=True, close_fds=True)
    os.close(slave)
    seen = b""
    frame = None
    deadline = start + 60
    while time.perf_counter() < deadline:
        ready, _, _ = select.select([master], [], [], 1)
        if not ready:
            continue
        try:
            chunk = os.read(master, 1 << 16)
        except OSError:
            break
        if not chunk:
            break
        seen += chunk
        if HELP_LINE in seen:
            frame = time.perf_counter() - start
            break
    os.write(master, b"q")
    # Drain until the process closes the pty, so that it never blocks on a full buffer.
    while True:
        ready, _, _ = select.select([master], [], [], 5)
        if not ready:
            break
        try:
            if not os.read(master, 1 << 16):
                break
        except OSError:
            break
    proc.wait()
    os.close(master)
    if frame is None:
        raise RuntimeError("no full frame within 60 s; output: %r" % seen[-400:])
    return frame, read_report(report)


def run_connect(vesk, home, conn_id, report):
    start = time.perf_counter()
    proc = subprocess.Popen(timed([vesk, "connect", conn_id], report), stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env_for(home))
    out, err = proc.communicate()
    wall = time.perf_counter() - start
    if "正在连接".encode() not in out:
        raise RuntimeError("connect did not get to dialing: %r %r" % (out[-300:], err[-300:]))
    rss_kb, cpu = read_report(report)
    return cpu, rss_kb, wall


def main():
    here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    p = argparse.ArgumentParser()
    p.add_argument("vesk", nargs="?", default=os.path.join(here, "build", "vesk"))
    p.add_argument("--counts", default="10000,100000")
    p.add_argument("--runs", type=int, default=5)
    p.add_argument("--write-settings", nargs=2, metavar=("HOME", "COUNT"), help=argparse.SUPPRESS)
    args = p.parse_args()
    if args.write_settings:
        write_settings(args.write_settings[0], int(args.write_settings[1]))
        return
    vesk = os.path.realpath(args.vesk)
    for count in [int(c) for c in args.counts.split(",")]:
        home, conn_id = make_home(count)
        report = os.path.join(home, "time.txt")
        try:
            size = os.path.getsize(os.path.join(home, ".vesk", "config.json"))
            frames, rss, mcpu, cpu, crss, walls = [], [], [], [], [], []
            for _ in range(args.runs):
                f, (r, m) = run_manager(vesk, home, report)
                frames.append(f)
                rss.append(r)
                mcpu.append(m)
                c, cr, w = run_connect(vesk, home, conn_id, report)
                cpu.append(c)
                crss.append(cr)
                walls.append(w)
            med = statistics.median
            print("%d connections (config.json %.1f MB), median of %d:" %
                  (count, size / 1e6, args.runs))
            print("  manager: exec to first full frame %.0f ms, peak RSS %.1f MB, CPU %.3f s "
                  "(start to quit)" % (med(frames) * 1000, med(rss) / 1024, med(mcpu)))
            print("  connect: CPU %.3f s, peak RSS %.1f MB, wall %.3f s (to the refused dial "
                  "and exit)" % (med(cpu), med(crss) / 1024, med(walls)))
            sys.stdout.flush()
        finally:
            shutil.rmtree(home)


if __name__ == "__main__":
    main()
