#!/usr/bin/env bash
# vesk side by side with OpenSSH's client (`ssh -tt`) against one local sshd, the same key and
# the same known host: connection set-up to a shell that exits at once (median of RUNS); 100 MB
# of remote output through the pty (wall time and the client's CPU, user + system); the
# client's own peak RSS; and keystroke-to-echo latency (a key typed on the client's terminal
# until the remote terminal's echo of it shows there, median of many keys).
# Prints each figure and the ratio vesk ÷ ssh. The two clients take turns, so that a load
# that comes and goes on the machine falls on both alike. CPU time and peak RSS are the
# client process's own, taken by /usr/bin/time around it alone.
#
# The echo runs also give the time from start to the shell's first words ("ready").
# CONNECTIONS=N puts N more connections into vesk's settings ahead of the three it dials, to
# show what loading them and recording the last-connected time cost on the way to the shell.
# JUMP=1 puts a second sshd in front as a jump host: vesk's connections name it as their
# "jump", ssh goes through it as `ssh -J` does (a ProxyCommand of `ssh -W`, which -J expands to,
# with the hop's own key); ssh's CPU then counts both of its processes, its peak RSS the larger.
#
# SYSCALLS=1 adds one bulk run of each client under `strace -f -c` and prints its counts of the
# calls that move the bytes (console writes, socket reads, polls, thread wake-ups) and of all.
#
#   bench/ssh_compare.sh [path/to/vesk]      (default: build/vesk)
#   RUNS=9 BULK_RUNS=5 MEGABYTES=100 KEYS=300 CONNECTIONS=100000 bench/ssh_compare.sh
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
vesk=$(realpath "${1:-$here/build/vesk}")
runs=${RUNS:-7}
bulk_runs=${BULK_RUNS:-3}
megabytes=${MEGABYTES:-100}
keys=${KEYS:-200}
[ -x "$vesk" ] || { echo "no vesk binary at $vesk (build it first)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "GNU time is needed (Debian package time)" >&2; exit 1; }

work=$(mktemp -d)
sshd_pids=()
cleanup() {
  for pid in "${sshd_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

ssh-keygen -q -t ed25519 -N '' -f "$work/quick_key"
ssh-keygen -q -t ed25519 -N '' -f "$work/bulk_key"
ssh-keygen -q -t ed25519 -N '' -f "$work/echo_key"
# The remote command is fixed per key, so both clients run exactly the same thing.
{
  echo "command=\"true\" $(cat "$work/quick_key.pub")"
  echo "command=\"head -c $((megabytes * 1000000)) /dev/zero\" $(cat "$work/bulk_key.pub")"
  echo "command=\"echo ready; exec cat\" $(cat "$work/echo_key.pub")"
} >"$work/target_authorized_keys"

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}
# Starts an sshd named $1 on port $2 with the host key and authorized_keys of that name.
start_sshd() {  # name port
  ssh-keygen -q -t ed25519 -N '' -f "$work/$1_host_key"
  mkdir -p /run/sshd
  cat >"$work/$1_sshd_config" <<CONF
Port $2
ListenAddress 127.0.0.1
HostKey $work/$1_host_key
AuthorizedKeysFile $work/$1_authorized_keys
PidFile $work/$1_sshd.pid
PermitRootLogin prohibit-password
StrictModes no
UsePAM no
PasswordAuthentication no
KbdInteractiveAuthentication no
CONF
  /usr/sbin/sshd -D -e -f "$work/$1_sshd_config" 2>"$work/$1_sshd.log" &
  sshd_pids+=($!)
  for _ in $(seq 100); do
    python3 -c "import socket; socket.create_connection(('127.0.0.1',$2),1)" 2>/dev/null && break
    sleep 0.05
  done
  echo "[127.0.0.1]:$2 $(cut -d' ' -f1,2 "$work/$1_host_key.pub")" >>"$work/ssh_known_hosts"
}
port=$(free_port)
start_sshd target "$port"
jump=${JUMP:-0}
if [ "$jump" = 1 ]; then
  ssh-keygen -q -t ed25519 -N '' -f "$work/hop_key"
  cp "$work/hop_key.pub" "$work/hop_authorized_keys"
  hop_port=$(free_port)
  start_sshd hop "$hop_port"
fi

# The same trusted hosts for both clients.
mkdir -p "$work/home/.vesk"
cp "$work/ssh_known_hosts" "$work/home/.vesk/known_hosts"
user=$(id -un)
cat >"$work/home/.vesk/config.json" <<JSON
{
  "version": 1,
  "connections": [
    {"id": "quick", "name": "quick", "host": "127.0.0.1", "port": $port, "username": "$user",
     "auth": {"type": "key", "keyPath": "$work/quick_key"}},
    {"id": "bulk", "name": "bulk", "host": "127.0.0.1", "port": $port, "username": "$user",
     "auth": {"type": "key", "keyPath": "$work/bulk_key"}},
    {"id": "echo", "name": "echo", "host": "127.0.0.1", "port": $port, "username": "$user",
     "auth": {"type": "key", "keyPath": "$work/echo_key"}}
  ]
}
JSON
python3 - "$work/home/.vesk/config.json" "${CONNECTIONS:-0}" "$jump" "${hop_port:-0}" "$user" \
  "$work/hop_key" <<'PY'
import json, sys
path, count, jump, hop_port, user, hop_key = sys.argv[1:]
count = int(count)
with open(path) as f:
    cfg = json.load(f)
if jump == "1":
    for conn in cfg["connections"]:
        conn["jump"] = "hop"
    cfg["connections"].append({"id": "hop", "name": "hop", "host": "127.0.0.1",
                               "port": int(hop_port), "username": user,
                               "auth": {"type": "key", "keyPath": hop_key}})
more = [{"id": "%024x" % i, "name": "web-%d" % i, "group": "分组 %d" % (i % 40),
         "host": "10.0.%d.%d" % (i // 250 % 250, i % 250), "port": 22, "username": "deploy",
         "auth": {"type": "key", "keyPath": "~/.ssh/id_ed25519"}} for i in range(count)]
cfg["connections"] = more + cfg["connections"]
with open(path, "w") as f:
    json.dump(cfg, f, indent=2, ensure_ascii=False)
PY

# Runs a client under /usr/bin/time on a fresh pseudo-terminal, reads everything it shows
# until it exits and prints "seconds bytes_shown peak_rss_kib exit_status cpu_seconds
# echo_ms shell_seconds user_seconds system_seconds voluntary_switches". With KEYS > 0 it waits for the remote "ready" (shell_seconds: from
# the start until then), then types one key at a time and takes the time until its echo shows
# (echo_ms: the median); then Ctrl+D ends the remote cat.
cat >"$work/pty_run.py" <<'PY'
import os, pty, statistics, sys, time
keys = int(sys.argv[1])
timing = sys.argv[2]
argv = ["/usr/bin/time", "-q", "-f", "%M %U %S %w", "-o", timing] + sys.argv[3:]
start = time.monotonic()
pid, fd = pty.fork()
if pid == 0:
    os.execv(argv[0], argv)
shown = 0
seen = b""
def read_more():
    global shown, seen
    chunk = os.read(fd, 1 << 16)
    shown += len(chunk)
    seen = (seen + chunk)[-4096:]
    return chunk
echo_ms = []
shell = None
try:
    if keys > 0:
        while b"ready" not in seen:
            if not read_more():
                break
        shell = time.monotonic() - start
        time.sleep(0.2)
        for i in range(keys):
            key = b"abcdefghijklmnopqrstuvwxyz"[i % 26:i % 26 + 1]
            seen = b""
            typed = time.monotonic()
            os.write(fd, key)
            while key not in seen:
                if not read_more():
                    raise OSError
            echo_ms.append((time.monotonic() - typed) * 1000)
            time.sleep(0.01)
        os.write(fd, b"\r\x04")
    while read_more():
        pass
except OSError:
    pass
_, status, _ = os.wait4(pid, 0)
elapsed = time.monotonic() - start
rss, user, system, switches = open(timing).read().split()[-4:]
median_echo = f"{statistics.median(echo_ms):.3f}" if echo_ms else "-"
shell_s = f"{shell:.4f}" if shell is not None else "-"
print(f"{elapsed:.4f} {shown} {rss} {os.waitstatus_to_exitcode(status)} "
      f"{float(user) + float(system):.2f} {median_echo} {shell_s} {user} {system} {switches}")
PY

ssh_options=(-F /dev/null -o IdentitiesOnly=yes -o BatchMode=yes -o StrictHostKeyChecking=yes
  -o UserKnownHostsFile="$work/ssh_known_hosts" -o LogLevel=ERROR)
via=()
if [ "$jump" = 1 ]; then
  # ssh never reaps its proxy, so the proxy's own CPU is taken by a time of its own, which
  # outlives ssh's hang-up and writes it once the proxy's input has closed.
  via=(-o "ProxyCommand=sh -c 'trap \"\" HUP; exec /usr/bin/time -q -f \"%%U %%S\" -o $work/proxy.time ssh ${ssh_options[*]} -p $hop_port -i $work/hop_key -W %h:%p $user@127.0.0.1'")
fi
ssh_client() {  # key keys [wrapper...]
  local key=$1 keys=$2 line
  shift 2
  rm -f "$work/proxy.time"
  line=$(python3 "$work/pty_run.py" "$keys" "$work/ssh.time" "$@" ssh -tt "${ssh_options[@]}" \
    "${via[@]}" -p "$port" -i "$work/$key" "$user@127.0.0.1")
  if [ "$jump" = 1 ]; then
    for _ in $(seq 200); do [ -s "$work/proxy.time" ] && break; sleep 0.05; done
    line=$(python3 -c 'import sys
f = sys.argv[1].split()
user, system = open(sys.argv[2]).read().split()[-2:]
f[4] = "%.2f" % (float(f[4]) + float(user) + float(system))
f[7] = "%.2f" % (float(f[7]) + float(user))
f[8] = "%.2f" % (float(f[8]) + float(system))
print(" ".join(f))' "$line" "$work/proxy.time")
  fi
  echo "$line"
}
vesk_client() {  # connection-id keys [wrapper...]
  local id=$1 keys=$2
  shift 2
  HOME="$work/home" python3 "$work/pty_run.py" "$keys" "$work/vesk.time" "$@" "$vesk" connect "$id"
}

median() { sort -n | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }

# Runs both clients `count` times in turn on the connection or key for `what`; leaves one
# result line per run in $work/vesk.runs and $work/ssh.runs.
take_turns() {  # count quick|bulk|echo [keys]
  : >"$work/vesk.runs"
  : >"$work/ssh.runs"
  for _ in $(seq "$1"); do
    vesk_client "$2" "${3:-0}" >>"$work/vesk.runs"
    ssh_client "$2_key" "${3:-0}" >>"$work/ssh.runs"
  done
  if awk '$4 != 0 {bad=1} END {exit !bad}' "$work/vesk.runs" "$work/ssh.runs"; then
    echo "a client failed:" >&2
    cat "$work/vesk.runs" "$work/ssh.runs" "$work"/*_sshd.log >&2
    exit 1
  fi
}
column_median() { cut -d' ' -f"$2" "$work/$1.runs" | median; }
column_max() { cut -d' ' -f"$2" "$work/$1.runs" | sort -n | tail -1; }
ratio() { python3 -c "print(f'{$1 / $2:.2f}')"; }

take_turns "$runs" quick
vesk_setup=$(column_median vesk 1)
ssh_setup=$(column_median ssh 1)
take_turns "$bulk_runs" bulk
vesk_bulk=$(column_median vesk 1)
ssh_bulk=$(column_median ssh 1)
vesk_cpu=$(column_median vesk 5)
ssh_cpu=$(column_median ssh 5)
vesk_user=$(column_median vesk 8)
ssh_user=$(column_median ssh 8)
vesk_system=$(column_median vesk 9)
ssh_system=$(column_median ssh 9)
vesk_switches=$(column_median vesk 10)
ssh_switches=$(column_median ssh 10)
vesk_rss=$(column_max vesk 3)
ssh_rss=$(column_max ssh 3)
vesk_shown=$(column_max vesk 2)
ssh_shown=$(column_max ssh 2)
take_turns "$bulk_runs" echo "$keys"
vesk_echo=$(column_median vesk 6)
ssh_echo=$(column_median ssh 6)
vesk_shell=$(column_median vesk 7)
ssh_shell=$(column_median ssh 7)

row() { printf '%-50s %10s %10s %8s\n' "$@"; }
row "" vesk ssh "vesk/ssh"
row "set-up, median of $runs (s)" "$vesk_setup" "$ssh_setup" "$(ratio "$vesk_setup" "$ssh_setup")"
row "$megabytes MB through the pty, median of $bulk_runs (s)" "$vesk_bulk" "$ssh_bulk" "$(ratio "$vesk_bulk" "$ssh_bulk")"
row "CPU user+sys for $megabytes MB, median (s)" "$vesk_cpu" "$ssh_cpu" "$(ratio "$vesk_cpu" "$ssh_cpu")"
row "  of it user, median (s)" "$vesk_user" "$ssh_user" "$(ratio "$vesk_user" "$ssh_user")"
row "  of it system, median (s)" "$vesk_system" "$ssh_system" "$(ratio "$vesk_system" "$ssh_system")"
row "voluntary context switches, median" "$vesk_switches" "$ssh_switches" "$(ratio "$vesk_switches" "$ssh_switches")"
row "peak RSS of the client, bulk runs (KiB)" "$vesk_rss" "$ssh_rss" "$(ratio "$vesk_rss" "$ssh_rss")"
row "keystroke to echo, median of $keys keys x $bulk_runs (ms)" "$vesk_echo" "$ssh_echo" "$(ratio "$vesk_echo" "$ssh_echo")"
row "start to the shell's first words, echo runs (s)" "$vesk_shell" "$ssh_shell" "$(ratio "$vesk_shell" "$ssh_shell")"
printf '%-50s %10s\n' "connections in vesk's settings" "$((3 + jump + ${CONNECTIONS:-0}))"
printf '%-50s %10s\n' "through a jump host" "$([ "$jump" = 1 ] && echo yes || echo no)"
printf '%-50s %10s %10s\n' "bytes shown, bulk runs" "$vesk_shown" "$ssh_shown"

if [ "${SYSCALLS:-0}" = 1 ]; then
  command -v strace >/dev/null || { echo "SYSCALLS=1 needs strace" >&2; exit 1; }
  vesk_client bulk 0 strace -f -c -o "$work/vesk.strace" >/dev/null
  ssh_client bulk_key 0 strace -f -c -o "$work/ssh.strace" >/dev/null
  calls() {  # file name...: the summed count of those calls ("total": of all)
    local file=$1
    shift
    awk -v names=" $* " '$1 ~ /^[0-9.]+$/ && index(names, " " $NF " ") { n += $4 } END { print n + 0 }' "$file"
  }
  row "" vesk ssh "vesk/ssh"
  for what in "write writev" "read recvfrom" "poll ppoll select pselect6" "futex" "total"; do
    v=$(calls "$work/vesk.strace" $what)
    o=$(calls "$work/ssh.strace" $what)
    row "system calls, $megabytes MB: $what" "$v" "$o" "$(ratio "$v" "$o")"
  done
fi
