#!/usr/bin/env python3
"""vesk's local forward side by side with OpenSSH's `ssh -N -L`, against one local sshd.

  bench/forward_compare.py [path/to/vesk] [--megabytes 1000] [--runs 3]

Prints, each with the ratio vesk / ssh where both are measured:
- bulk: MEGABYTES sent by a local client through the forward to a local sink that discards
  them; wall time (so throughput) and the forwarding client's CPU (user + system, from /proc);
- many: 200 connections at once through the one forward to an echo server, each with its own
  bytes and a half-close; how many came back intact (vesk only: the count is the figure);
- stalled: the forwarding client's peak RSS while a local reader stops reading and the far end
  keeps sending, against the same client's peak RSS when idle with its forward set up.
The clients take turns, so that a load that comes and goes falls on both alike.
"""
import argparse
import hashlib
import os
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

CHUNK = 1 << 20


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_port(port, timeout=20):
    deadline = time.time() + timeout
    while time.time() < deadline:
        try:
            socket.create_connection(("127.0.0.1", port), 0.5).close()
            return
        except OSError:
            time.sleep(0.05)
    raise RuntimeError(f"nothing listens on {port}")


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def peak_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def serve(handler):
    """A local server on a free port, one thread per connection; returns the port."""
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(512)

    def accept():
        while True:
            conn, _ = listener.accept()
            threading.Thread(target=handler, args=(conn,), daemon=True).start()

    threading.Thread(target=accept, daemon=True).start()
    return listener.getsockname()[1]


def sink(conn):
    """Reads to the end, then answers with the count of bytes."""
    total = 0
    while True:
        data = conn.recv(CHUNK)
        if not data:
            break
        total += len(data)
    conn.sendall(str(total).encode())
    conn.close()


def echo(conn):
    data = bytearray()
    while True:
        part = conn.recv(65536)
        if not part:
            break
        data += part
    conn.sendall(data)
    conn.close()


def flood(conn):
    """Sends until the reader goes away."""
    block = b"z" * CHUNK
    try:
        while True:
            conn.sendall(block)
    except OSError:
        conn.close()


def read_all(s):
    out = bytearray()
    while True:
        part = s.recv(65536)
        if not part:
            return bytes(out)
        out += part


class Setup:
    def __init__(self, vesk):
        self.vesk = vesk
        self.work = tempfile.mkdtemp()
        w = self.work
        for name in ("host_key", "user_key"):
            subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", f"{w}/{name}"],
                           check=True)
        with open(f"{w}/user_key.pub") as f, open(f"{w}/authorized_keys", "w") as out:
            out.write(f.read())
        self.port = free_port()
        os.makedirs("/run/sshd", exist_ok=True)
        with open(f"{w}/sshd_config", "w") as f:
            f.write(f"Port {self.port}\nListenAddress 127.0.0.1\nHostKey {w}/host_key\n"
                    f"AuthorizedKeysFile {w}/authorized_keys\nPidFile {w}/sshd.pid\n"
                    "PermitRootLogin prohibit-password\nStrictModes no\nUsePAM no\n"
                    "PasswordAuthentication no\nKbdInteractiveAuthentication no\n")
        self.sshd = subprocess.Popen(["/usr/sbin/sshd", "-D", "-e", "-f", f"{w}/sshd_config"],
                                     stderr=open(f"{w}/sshd.log", "w"))
        wait_port(self.port)
        with open(f"{w}/host_key.pub") as f:
            key = " ".join(f.read().split()[:2])
        self.host_line = f"[127.0.0.1]:{self.port} {key}\n"
        with open(f"{w}/known_hosts", "w") as f:
            f.write(self.host_line)
        self.user = subprocess.run(["id", "-un"], capture_output=True, text=True).stdout.strip()

    def start(self, client, listen, target):
        """Starts `client` ("vesk" or "ssh") forwarding 127.0.0.1:listen to 127.0.0.1:target."""
        w = self.work
        if client == "ssh":
            proc = subprocess.Popen(
                ["ssh", "-N", "-F", "/dev/null", "-i", f"{w}/user_key", "-p", str(self.port),
                 "-o", f"UserKnownHostsFile={w}/known_hosts", "-o", "StrictHostKeyChecking=yes",
                 "-o", "BatchMode=yes", "-L", f"{listen}:127.0.0.1:{target}",
                 f"{self.user}@127.0.0.1"],
                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        else:
            home = f"{w}/home-{listen}"
            os.makedirs(f"{home}/.vesk", exist_ok=True)
            with open(f"{home}/.vesk/known_hosts", "w") as f:
                f.write(self.host_line)
            with open(f"{home}/.vesk/config.json", "w") as f:
                f.write('{"version": 1, "connections": [{"id": "t", "name": "t", '
                        f'"host": "127.0.0.1", "port": {self.port}, "username": "{self.user}", '
                        f'"auth": {{"type": "key", "keyPath": "{w}/user_key"}}, '
                        f'"forwards": ["L {listen}:127.0.0.1:{target}"], "forwardOnly": true}}]}}')
            proc = subprocess.Popen([self.vesk, "connect", "t"], env={**os.environ, "HOME": home},
                                    stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                    stderr=open(os.environ.get("VESK_BENCH_LOG", os.devnull), "a"))
        wait_port(listen)
        return proc

    def close(self):
        self.sshd.terminate()
        self.sshd.wait()


def stop(proc):
    proc.send_signal(signal.SIGINT)
    try:
        proc.wait(10)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


def bulk(setup, client, sink_port, megabytes):
    listen = free_port()
    proc = setup.start(client, listen, sink_port)
    block = b"x" * CHUNK
    before = cpu_seconds(proc.pid)
    start = time.perf_counter()
    with socket.create_connection(("127.0.0.1", listen)) as s:
        for _ in range(megabytes):
            s.sendall(block)
        s.shutdown(socket.SHUT_WR)
        got = int(read_all(s) or b"0")
    wall = time.perf_counter() - start
    cpu = cpu_seconds(proc.pid) - before
    stop(proc)
    if got != megabytes * CHUNK:
        raise RuntimeError(f"{client}: the sink got {got} bytes of {megabytes * CHUNK}")
    return wall, cpu


def many(setup, client, echo_port, count=200, size=64 * 1024):
    listen = free_port()
    proc = setup.start(client, listen, echo_port)
    intact = []

    def one(i):
        payload = hashlib.sha256(str(i).encode()).digest() * (size // 32)
        try:
            with socket.create_connection(("127.0.0.1", listen), 30) as s:
                s.sendall(payload)
                s.shutdown(socket.SHUT_WR)
                intact.append(read_all(s) == payload)
        except OSError:
            intact.append(False)

    threads = [threading.Thread(target=one, args=(i,)) for i in range(count)]
    start = time.perf_counter()
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    wall = time.perf_counter() - start
    stop(proc)
    return sum(intact), wall


def stalled(setup, client, flood_port, seconds=5):
    listen = free_port()
    proc = setup.start(client, listen, flood_port)
    time.sleep(1)
    idle = peak_kib(proc.pid)
    with socket.create_connection(("127.0.0.1", listen)) as s:
        s.recv(1)  # the flood has begun; from now on nobody reads
        time.sleep(seconds)
        stalled_peak = peak_kib(proc.pid)
    stop(proc)
    return idle, stalled_peak


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("vesk", nargs="?", default="build-release/vesk")
    parser.add_argument("--megabytes", type=int, default=1000)
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    setup = Setup(os.path.realpath(args.vesk))
    sink_port, echo_port, flood_port = serve(sink), serve(echo), serve(flood)
    try:
        figures = {"vesk": [], "ssh": []}
        for _ in range(args.runs):
            for client in ("vesk", "ssh"):
                figures[client].append(bulk(setup, client, sink_port, args.megabytes))
        med = {c: (statistics.median(w for w, _ in f), statistics.median(u for _, u in f))
               for c, f in figures.items()}
        mb = args.megabytes * CHUNK / 1e6
        for c in ("vesk", "ssh"):
            print(f"bulk {c}: {mb:.0f} MB in {med[c][0]:.2f} s ({mb / med[c][0]:.0f} MB/s), "
                  f"CPU {med[c][1]:.2f} s")
        print(f"bulk ratios vesk/ssh: throughput {med['ssh'][0] / med['vesk'][0]:.2f}x, "
              f"CPU {med['vesk'][1] / med['ssh'][1]:.2f}x")
        for c in ("vesk", "ssh"):
            ok, wall = many(setup, c, echo_port)
            print(f"many {c}: {ok}/200 connections intact in {wall:.2f} s")
        for c in ("vesk", "ssh"):
            idle, peak = stalled(setup, c, flood_port)
            print(f"stalled {c}: idle peak RSS {idle} KiB, with a stalled reader {peak} KiB "
                  f"({peak / idle:.2f}x idle)")
    finally:
        setup.close()


if __name__ == "__main__":
    sys.exit(main())
