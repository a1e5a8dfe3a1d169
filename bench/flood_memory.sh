#!/usr/bin/env bash
# The client's peak RSS while a server floods it with everything a server can send unasked
# (channel opens of every type, window-changes, want-reply requests: bench_flood_server), against
# the same session without the flood; vesk and OpenSSH's client (`ssh -tt`) take turns against
# the same test server with the same key. Each run waits for the shell's "flood-sent", types
# "exit" and reads until the client ends; the figure is the largest of RUNS runs.
#
#   bench/flood_memory.sh [build dir]      (default: build; needs vesk and bench_flood_server)
#   RUNS=3 COUNT=2000 bench/flood_memory.sh
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$here/build}")
vesk=$build/vesk
server=$build/bench/bench_flood_server
runs=${RUNS:-3}
count=${COUNT:-2000}
for program in "$vesk" "$server"; do
  [ -x "$program" ] || { echo "no $program (build with VESK_TESTS and VESK_BENCH)" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "GNU time is needed (Debian package time)" >&2; exit 1; }

work=$(mktemp -d)
trap 'exec 3>&- 2>/dev/null; rm -rf "$work"' EXIT
ssh-keygen -q -t ed25519 -N '' -f "$work/key"
user=$(id -un)

# Runs a client under /usr/bin/time on a fresh pseudo-terminal; prints its peak RSS in KiB once
# it has ended after "exit".
cat >"$work/pty_run.py" <<'PY'
import os, pty, sys
timing = sys.argv[1]
pid, fd = pty.fork()
if pid == 0:
    os.execv("/usr/bin/time", ["/usr/bin/time", "-q", "-f", "%M", "-o", timing] + sys.argv[2:])
seen = b""
typed = False
try:
    while True:
        chunk = os.read(fd, 1 << 16)
        if not chunk:
            break
        seen = (seen + chunk)[-4096:]
        if not typed and b"flood-sent" in seen:
            os.write(fd, b"exit\r")
            typed = True
except OSError:
    pass
_, status, _ = os.wait4(pid, 0)
if not typed or os.waitstatus_to_exitcode(status) != 0:
    sys.exit(f"the client failed: {seen[-400:]!r}")
print(open(timing).read().split()[-1])
PY

# One server per flood size; its standard input (fd 3) keeps it serving.
measure() {  # count
  coproc SERVER { exec "$server" "$user" "$work/key.pub" "$1"; }
  read -r port host_key <&"${SERVER[0]}"
  local line="[127.0.0.1]:$port $host_key"
  echo "$line" >"$work/ssh_known_hosts"
  mkdir -p "$work/home/.vesk"
  echo "$line" >"$work/home/.vesk/known_hosts"
  cat >"$work/home/.vesk/config.json" <<JSON
{"version": 1, "connections": [{"id": "flood", "name": "flood", "host": "127.0.0.1",
 "port": $port, "username": "$user", "auth": {"type": "key", "keyPath": "$work/key"}}]}
JSON
  local vesk_peak=0 ssh_peak=0 kib
  for _ in $(seq "$runs"); do
    kib=$(HOME="$work/home" python3 "$work/pty_run.py" "$work/time" "$vesk" connect flood)
    ((kib > vesk_peak)) && vesk_peak=$kib
    kib=$(python3 "$work/pty_run.py" "$work/time" ssh -tt -F /dev/null -p "$port" \
      -i "$work/key" -o IdentitiesOnly=yes -o BatchMode=yes -o StrictHostKeyChecking=yes \
      -o UserKnownHostsFile="$work/ssh_known_hosts" -o LogLevel=ERROR "$user@127.0.0.1")
    ((kib > ssh_peak)) && ssh_peak=$kib
  done
  eval "exec ${SERVER[1]}>&-"
  wait "$SERVER_PID" 2>/dev/null || true
  echo "$vesk_peak $ssh_peak"
}

read -r quiet_vesk quiet_ssh < <(measure 0)
read -r flood_vesk flood_ssh < <(measure "$count")
echo "cores: $(nproc); runs: $runs; flood: $count of each open type and window-changes, $((count / 10)) of each want-reply request"
echo "peak RSS without a flood: vesk $quiet_vesk KiB, ssh $quiet_ssh KiB"
echo "peak RSS under the flood: vesk $flood_vesk KiB, ssh $flood_ssh KiB"
python3 -c "print(f'vesk flood/quiet {$flood_vesk/$quiet_vesk:.2f}; ssh flood/quiet {$flood_ssh/$quiet_ssh:.2f}; vesk/ssh under the flood {$flood_vesk/$flood_ssh:.2f}')"
