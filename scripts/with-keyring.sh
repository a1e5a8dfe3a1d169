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
export VESK_TEST_KEYRING=1
"$@"
