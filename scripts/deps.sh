#!/usr/bin/env bash
# Installs the Debian packages a purpose needs, skipping those already present.
#   deps.sh run      build and run vesk
#   deps.sh test     build, fuzz and test it against real peers
#   deps.sh windows  cross-build the Windows program and test it under Wine
#   deps.sh package  build the Debian package and the Windows zip (scripts/package.sh)
set -euo pipefail

# libsecret-1-0 is loaded at run time, so it is named apart from its headers.
build=(g++ cmake make pkg-config libssh-dev libssl-dev libargon2-dev nlohmann-json3-dev
       libutf8proc-dev libsecret-1-dev libsecret-1-0)
test=(libgtest-dev libgmock-dev libbenchmark-dev openssh-server openssh-client
      gnome-keyring dbus dbus-x11 libsecret-tools tmux clang libclang-rt-14-dev python3
      python3-cryptography python3-argon2 procps time
      clang-16 libclang-rt-16-dev libc++-16-dev libc++abi-16-dev clang-tidy-16
      lintian man-db)
# The Windows program, cross-built from Debian's sources (windows/build.sh; apt-get source needs
# dpkg-dev, OpenSSL's build perl) and tested under Wine (windows/test.sh).
windows=(g++-mingw-w64-x86-64-posix cmake make pkg-config perl dpkg-dev xz-utils patch
         nlohmann-json3-dev googletest wine64 wine tmux python3 openssh-server openssh-client)
# Packaging: dpkg-shlibdeps computes the Debian package's dependencies; python3 writes the zip.
package=(dpkg-dev git python3)

case "${1:-}" in
  run) wanted=("${build[@]}") ;;
  test) wanted=("${build[@]}" "${test[@]}" "${windows[@]}" "${package[@]}") ;;
  windows) wanted=("${windows[@]}") ;;
  package) wanted=("${build[@]}" "${windows[@]}" "${package[@]}") ;;
  *) echo "usage: $0 run|test|windows|package" >&2; exit 2 ;;
esac

missing=()
for pkg in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
done
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
