#!/usr/bin/env bash
# Runs a command inside the current D-Bus session with a fresh, unlocked gnome-keyring holding
# a throw-away keyring, so that credential-store tests use a real Secret Service.
# Meant to be called through dbus-run-session, which ends the bus and the daemon afterwards.
set -euo pipefail
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export XDG_DATA_HOME=$scratch/data XDG_RUNTIME_DIR=$scratch/run
mkdir -p "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
eval "$(printf 'vesk-test-keyring' | gnome-keyring-daemon --unlock --components=secrets)"
# The daemon takes the Secret Service name on the bus a little after it returns; a test that
# started before would find no keyring (and must not have the bus start a second daemon).
owned() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null |
    grep -q 'boolean true'
}
for ((tries = 0; tries < 200; tries++)); do
  owned && break
  sleep 0.05
done
owned || { echo "with-keyring: gnome-keyring did not take org.freedesktop.secrets" >&2; exit 1; }
export VESK_TEST_KEYRING=1
"$@"
