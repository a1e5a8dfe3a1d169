#!/usr/bin/env bash
# Fails unless every DLL the given exe imports comes with Windows itself, so that the one file
# runs on its own. Prints the imports.
set -euo pipefail
exe=$1
imports=$(x86_64-w64-mingw32-objdump -p "$exe" | awk '/DLL Name:/ { print tolower($3) }')
foreign=$(grep -viE '^(kernel32|advapi32|ws2_32|user32|bcrypt|crypt32|shell32|iphlpapi|gdi32|ole32|msvcrt|api-ms-win-crt-[a-z0-9-]+|ucrtbase)\.dll$' <<<"$imports" || true)
if [[ -n $foreign ]]; then
  echo "$exe needs DLLs that Windows does not have: $foreign" >&2
  exit 1
fi
echo $imports
