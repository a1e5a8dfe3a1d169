#!/usr/bin/env bash
# Checks the two downloads as their users get them: builds them twice with scripts/package.sh
# and compares the bytes, runs lintian on the Debian package, installs it on this machine, runs
# the installed vesk against sshd (the "package" test label of the Linux build in build/),
# reads its manual, removes it again and looks for anything left; opens the Windows zip and reads
# back vesk.exe's resources, imports, debug link and notices. The last line is
# "N passed, N failed".
set -uo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
work=$(mktemp -d /tmp/vesk-package.XXXXXX)
trap 'rm -rf "$work"' EXIT
passed=0
failed=0

# check NAME COMMAND...: runs one check, its output shown only when it fails.
check() {
  local name=$1
  shift
  if "$@" >"$work/log" 2>&1; then
    passed=$((passed + 1))
    echo "[       OK ] $name"
  else
    failed=$((failed + 1))
    echo "[  FAILED  ] $name"
    sed 's/^/    /' "$work/log"
  fi
}

# The artefacts a package run leaves, by their names in dist/.
artefacts() {
  (cd dist && ls vesk_*_amd64.deb windows/vesk-*-windows-x64.zip windows/SHA256SUMS \
    windows/vesk.exe.debug)
}

# --- two builds from one commit -------------------------------------------------------------
if ! bash scripts/package.sh >"$work/first.log" 2>&1; then
  cat "$work/first.log"
  echo "0 passed, 1 failed"
  exit 1
fi
mkdir -p "$work/first"
for file in $(artefacts); do
  mkdir -p "$work/first/$(dirname "$file")"
  cp "dist/$file" "$work/first/$file"
done
same_bytes() {
  bash scripts/package.sh >"$work/second.log" 2>&1 || { cat "$work/second.log"; return 1; }
  local file status=0
  for file in $(cd "$work/first" && find . -type f | sort); do
    cmp "$work/first/$file" "dist/$file" || status=1
  done
  return $status
}
check "two builds from one commit give byte-identical artefacts" same_bytes

deb=$(ls dist/vesk_*_amd64.deb)
version=$(dpkg-deb -f "$deb" Version)
zip=dist/windows/vesk-$version-windows-x64.zip

# --- the Debian package ---------------------------------------------------------------------
check "the package is named for the project's version" \
  grep -qx "project(vesk VERSION $version LANGUAGES CXX)" CMakeLists.txt
check "lintian reports no error" lintian --fail-on error --no-tag-display-limit "$deb"

depends_on_shared_libraries() {
  local depends
  depends=$(dpkg-deb -f "$deb" Depends)
  echo "Depends: $depends"
  for lib in libc6 libssh-4 libssl3 libargon2-1 libutf8proc2; do
    grep -q "\b$lib\b" <<<"$depends" || { echo "missing $lib"; return 1; }
  done
  # The C++ runtime is linked in; the keyring library is loaded only when there is a session bus.
  grep -q "libstdc++" <<<"$depends" && { echo "depends on libstdc++"; return 1; }
  [[ $(dpkg-deb -f "$deb" Recommends) == libsecret-1-0 ]]
}
check "Depends comes from the binary's shared libraries" depends_on_shared_libraries

# dpkg with its arguments, waiting up to two minutes while another program holds its lock.
dpkg_waiting() {
  local tries
  for ((tries = 0; ; tries++)); do
    dpkg "$@" 2>"$work/dpkg.err" && return 0
    if ! grep -q 'lock' "$work/dpkg.err" || ((tries >= 120)); then
      cat "$work/dpkg.err" >&2
      return 1
    fi
    sleep 1
  done
}

# The package goes onto the machine itself: a run of these checks from another checkout waits
# here until this one has removed it again, rather than find it installed or have it purged
# under its feet.
exec 9>/tmp/vesk-package-check.lock
flock -w 1800 9 || echo "another run of the package checks kept the machine for 30 minutes"

installed_session() {
  if dpkg-query -W vesk >/dev/null 2>&1 || [[ -e /usr/bin/vesk ]]; then
    echo "vesk is already installed on this machine; not touching it"
    return 1
  fi
  dpkg_waiting -i "$deb" || return 1
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESK_WERROR=ON -DVESK_SANITIZE=OFF \
    -DVESK_FUZZ=OFF -DVESK_TESTS=ON -DVESK_BENCH=ON >/dev/null &&
    cmake --build build --target e2e_installed_test -j"$(nproc)" >/dev/null || return 1
  mkdir -p "$work/home"
  VESK_INSTALLED_HOME=$work/home ctest --test-dir build -L package --output-on-failure
}
check "the installed vesk is found on PATH and runs a session" installed_session

manual_renders() {
  local page
  page=$(LANG=C.UTF-8 MANWIDTH=80 man --warnings vesk 2>&1) || return 1
  echo "$page"
  grep -q "vesk connect ID" <<<"$page" && grep -q "ENGLISH" <<<"$page" &&
    ! grep -q "warning" <<<"$page"
}
check "man vesk renders without warnings" manual_renders

removal_leaves_nothing() {
  local files left=0
  files=$(dpkg-query -L vesk) || return 1
  dpkg_waiting --purge vesk || return 1
  while read -r path; do
    # Folders the system shares with other packages stay.
    [[ -d $path ]] && dpkg-query -S "$path" >/dev/null 2>&1 && continue
    if [[ -e $path ]]; then
      echo "left behind: $path"
      left=1
    fi
  done <<<"$files"
  [[ -s $work/home/.vesk/known_hosts ]] || { echo "the user's ~/.vesk is gone"; left=1; }
  return $left
}
check "purging the package leaves no file but the user's ~/.vesk" removal_leaves_nothing
# Whatever happened above, the machine does not keep the package.
dpkg_waiting --purge vesk >/dev/null 2>&1
exec 9>&-

# --- the Windows zip ------------------------------------------------------------------------
mkdir -p "$work/zip"
python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' \
  "$zip" "$work/zip"
exe=$work/zip/vesk.exe

exactly_four_files() {
  python3 - "$zip" <<'PY'
import sys, zipfile
names = zipfile.ZipFile(sys.argv[1]).namelist()
print(names)
sys.exit(sorted(names) != sorted(["vesk.exe", "LICENSE", "THIRD-PARTY-NOTICES.txt", "README.txt"]))
PY
}
check "the zip holds exactly vesk.exe, LICENSE, THIRD-PARTY-NOTICES.txt, README.txt" \
  exactly_four_files
check "SHA256SUMS matches the zip" bash -c "cd dist/windows && sha256sum -c SHA256SUMS"

resources_read_back() {
  local rc
  rc=$(x86_64-w64-mingw32-windres -i "$exe" -O rc) || return 1
  echo "$rc"
  rc=${rc//'""'/'"'}  # the manifest comes back as a string literal, its quotes doubled
  local quad="${version//./, }, 0"  # as windres writes it back
  local want=("FILEVERSION $quad" "PRODUCTVERSION $quad" "VALUE \"FileVersion\", \"$version\""
    "VALUE \"ProductVersion\", \"$version\"" "VALUE \"LegalCopyright\", \"Copyright (c) 2026"
    'level="asInvoker"' '<longPathAware' '>true</longPathAware>' '>UTF-8</activeCodePage>'
    'supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"')
  for text in "${want[@]}"; do
    grep -qF "$text" <<<"$rc" || { echo "missing: $text"; return 1; }
  done
}
check "vesk.exe carries its version and manifest" resources_read_back

stripped_with_debug_link() {
  local sections debug_sections
  sections=$(x86_64-w64-mingw32-objdump -h "$exe") || return 1
  debug_sections=$(x86_64-w64-mingw32-objdump -h dist/windows/vesk.exe.debug) || return 1
  grep -q '\.debug_' <<<"$sections" && { echo "vesk.exe still has debug sections"; return 1; }
  grep -q '\.gnu_debuglink' <<<"$sections" || { echo "no debug link"; return 1; }
  grep -q '\.debug_info' <<<"$debug_sections" || { echo "vesk.exe.debug has no debug info"; return 1; }
  x86_64-w64-mingw32-objcopy --dump-section .gnu_debuglink="$work/debuglink" "$exe" &&
    grep -q '^vesk.exe.debug' "$work/debuglink"
}
check "vesk.exe is stripped and links to vesk.exe.debug" stripped_with_debug_link
check "vesk.exe imports only DLLs that come with Windows" bash windows/check_imports.sh "$exe"

# Every archive the linker took code from, and every library on the link line that the
# third-party build provided, has its section; a map with one more library stops the notices.
notices=$work/zip/THIRD-PARTY-NOTICES.txt
map=build-package-windows/vesk.map
deps=$(bash windows/third_party.sh)
notices_cover_the_link() {
  local linked archive missing=0
  linked=$(grep -h '^链接 / Linked as:' "$notices")
  {
    grep -oE '^/[^(]+\.a\(' "$map" | sed 's/($//' | xargs -n1 basename
    for lib in $(grep -oE -- '-l[A-Za-z0-9_]+' build-package-windows/CMakeFiles/vesk.dir/link.txt |
      cut -c3-); do
      [[ -e $deps/lib/lib$lib.a ]] && echo "lib$lib.a"
    done
  } | sort -u >"$work/archives"
  while read -r archive; do
    grep -qw -- "$archive" <<<"$linked" || { echo "no section for $archive"; missing=1; }
  done <"$work/archives"
  grep -q '^nlohmann/json ' "$notices" || { echo "no section for nlohmann/json"; missing=1; }
  for title in "OpenSSL (libcrypto)" libssh Argon2 utf8proc "mingw-w64 runtime" winpthreads \
    "GCC runtime (libstdc++, libgcc)"; do
    grep -qF "$title " "$notices" || { echo "no section titled $title"; missing=1; }
  done
  return $missing
}
check "the notices have a section for every library linked" notices_cover_the_link

uncovered_library_stops_the_notices() {
  local extra status=0
  for extra in /usr/lib/x86_64-linux-gnu/libc_nonshared.a "$deps/lib/libunknown.a"; do
    { cat "$map"; echo "$extra(member.o)"; } >"$work/extra.map"
    if python3 windows/notices.py "$work/extra.map" "$deps" build-package-windows \
      "$work/extra-notices.txt"; then
      echo "a link with $extra still got notices"
      status=1
    fi
  done
  return $status
}
check "a linked library without a notice section stops the build" \
  uncovered_library_stops_the_notices

echo "$passed passed, $failed failed"
((failed == 0))
