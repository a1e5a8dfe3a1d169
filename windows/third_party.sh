#!/usr/bin/env bash
# Builds the libraries the Windows program links statically — OpenSSL's libcrypto, libssh,
# Argon2 and utf8proc — with mingw-w64 from Debian's source packages, and prints the folder
# they were installed into, with each library's licence texts and version under share/licenses. Sources come through a deb-src entry for the Debian registry that
# this machine's apt already uses, and each tarball must match the SHA-256 pinned below. The
# result is cached outside the checkout, keyed by these versions and this script, so a second
# build only builds vesk.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

# package, version, suite, upstream tarball, and that tarball's SHA-256
pins="
openssl  3.0.22-1~deb12u2    bookworm-security openssl_3.0.22.orig.tar.gz
         67ebca7e50d17383028045486653492195b83db95f8558709701bb47b5c1ef81
libssh   0.11.5-0+deb13u1    trixie   libssh_0.11.5.orig.tar.xz
         6898ba9dd836d618b71dc7a4bb786a502c173cef5cafbf20fe5e0567ba4ea30c
argon2   0~20190702+dfsg-4   trixie   argon2_0~20190702+dfsg.orig.tar.xz
         815f1017b5b0033204778c2e32443257274bc5d9dd16d355c4f7db8189e23dcc
utf8proc 2.8.0-1             bookworm utf8proc_2.8.0.orig.tar.gz
         a0a60a79fe6f6d54e7d411facbfcc867a6e198608f2cd992490e46f04b1bcecc
"

host=x86_64-w64-mingw32
cc=$host-gcc-posix
jobs=$(nproc)
cache_root=${VESK_WINDOWS_DEPS_CACHE:-/var/cache/vesk/windows-deps}
key=$( (echo "$pins"; cat "$here/third_party.sh" "$here/libssh-read-size.patch"; $cc --version | head -1) |
  sha256sum | cut -c1-16)
prefix=$cache_root/$key
if [[ -f $prefix/.complete ]]; then
  echo "$prefix"
  exit 0
fi

log() { echo "windows/third_party: $*" >&2; }
work=$(mktemp -d /tmp/vesk-third-party.XXXXXX)
# A build that stops half way leaves nothing behind in the cache.
trap 'rm -rf "$work"; [[ -f $prefix/.complete ]] || rm -rf "$prefix"' EXIT
rm -rf "$prefix"
mkdir -p "$prefix"/{include,lib/pkgconfig} "$work/apt/lists/partial" "$work/src"

# A private apt state with deb-src lines for the archives the machine's own sources name, so the
# system's configuration stays as it is.
apt_opts=(-o "Dir::Etc::SourceList=$work/apt/sources.list" -o Dir::Etc::SourceParts=/dev/null
  -o "Dir::State::Lists=$work/apt/lists" -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache=)
debian_uri=$(apt-get indextargets --format '$(REPO_URI) $(RELEASE)' | awk '$2 == "bookworm" { print $1; exit }')
security_uri=$(apt-get indextargets --format '$(REPO_URI) $(RELEASE)' |
  awk '$2 == "bookworm-security" { print $1; exit }')
[[ -n $debian_uri && -n $security_uri ]] || {
  log "this machine's apt sources name no Debian bookworm and bookworm-security archives"
  exit 1
}
cat >"$work/apt/sources.list" <<EOF
deb-src $debian_uri bookworm main
deb-src $debian_uri trixie main
deb-src $security_uri bookworm-security main
EOF
log "reading the source indexes"
apt-get "${apt_opts[@]}" -qq update >&2

# Fetches one pinned upstream tarball and checks it. Only the tarball is fetched: a .dsc that the
# registry no longer carries (it happens for security updates) then does not stop the build.
fetch() {
  local package=$1 version=$2 tarball=$3 sha256=$4 uri
  uri=$(apt-get "${apt_opts[@]}" source --print-uris "$package=$version" 2>/dev/null |
    awk -v f="$tarball" '$2 == f { gsub("\x27", "", $1); print $1 }')
  [[ -n $uri ]] || { log "$package $version is not offered by the registry"; exit 1; }
  /usr/lib/apt/apt-helper -qq -o APT::Sandbox::User=root download-file "$uri" "$work/$tarball" "SHA256:$sha256" >&2
  echo "$sha256  $work/$tarball" | sha256sum --quiet -c - >&2 ||
    { log "$tarball does not match its pinned SHA-256"; exit 1; }
  mkdir -p "$work/src/$package"
  tar -xf "$work/$tarball" -C "$work/src/$package" --strip-components=1
  keep_licences "$package" "$version"
}
# The licence texts of exactly the sources that are built travel with the program built from
# them (windows/notices.sh gathers them).
keep_licences() {
  local package=$1 version=$2 kept=$prefix/share/licenses/$1 found=0
  mkdir -p "$kept"
  echo "$version" >"$kept/VERSION"
  for text in "$work/src/$package"/{LICENSE,COPYING,COPYRIGHT,NOTICE,BSD}*; do
    [[ -f $text ]] || continue
    cp "$text" "$kept/"
    found=1
  done
  ((found)) || { log "$package has no licence file at the top of its source"; exit 1; }
}
# shellcheck disable=SC2086 # five words a package
set -- $pins
while (($#)); do
  log "fetching $1 $2"
  fetch "$1" "$2" "$4" "$5"
  shift 5
done

# libcrypto alone: libssh needs nothing else of OpenSSL.
log "building OpenSSL's libcrypto"
(
  cd "$work/src/openssl"
  CC=$cc AR=$host-ar RANLIB=$host-ranlib RC=$host-windres ./Configure mingw64 no-shared \
    no-tests no-ui-console no-engine no-dso --prefix="$prefix" --libdir=lib >&2
  make -j"$jobs" build_generated >&2
  make -j"$jobs" libcrypto.a >&2
  cp libcrypto.a "$prefix/lib/"
  mkdir -p "$prefix/include/openssl"
  cp include/openssl/*.h "$prefix/include/openssl/"
)

log "building libssh"
# One change, kept in windows/libssh-read-size.patch: the socket is read 64 KiB at a time, not
# 4 KiB, so that a bulk transfer takes a sixteenth of the polls and reads. The licence section
# of the program's notices says so.
patch -d "$work/src/libssh" -p1 --quiet <"$here/libssh-read-size.patch" >&2
echo "$(cat "$prefix/share/licenses/libssh/VERSION"), with windows/libssh-read-size.patch (socket reads of 64 KiB)" \
  >"$prefix/share/licenses/libssh/VERSION.new"
mv "$prefix/share/licenses/libssh/VERSION.new" "$prefix/share/licenses/libssh/VERSION"
cmake -S "$work/src/libssh" -B "$work/build/libssh" -DCMAKE_TOOLCHAIN_FILE="$here/mingw-w64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DVESK_WINDOWS_DEPS="$prefix" \
  -DOPENSSL_ROOT_DIR="$prefix" -DOPENSSL_USE_STATIC_LIBS=ON \
  -DBUILD_SHARED_LIBS=OFF -DWITH_ZLIB=OFF -DWITH_GSSAPI=OFF \
  -DWITH_EXAMPLES=OFF -DUNIT_TESTING=OFF -DCLIENT_TESTING=OFF -DWITH_NACL=OFF >&2
cmake --build "$work/build/libssh" -j"$jobs" >&2
cmake --install "$work/build/libssh" >&2

# Argon2's and utf8proc's own makefiles build for the host; their few C files are built here.
compile_static() {
  local name=$1 dir=$2 flags=$3
  shift 3
  local objects=()
  for source in "$@"; do
    $cc -O2 $flags -I"$dir/include" -I"$dir" -c "$dir/$source" -o "$work/$(basename "$source").o"
    objects+=("$work/$(basename "$source").o")
  done
  $host-ar rcs "$prefix/lib/lib$name.a" "${objects[@]}"
}
log "building Argon2"
compile_static argon2 "$work/src/argon2" "" src/argon2.c src/core.c src/encoding.c src/thread.c \
  src/opt.c src/blake2/blake2b.c
cp "$work/src/argon2/include/argon2.h" "$prefix/include/"
log "building utf8proc"
compile_static utf8proc "$work/src/utf8proc" "-DUTF8PROC_STATIC" utf8proc.c
cp "$work/src/utf8proc/utf8proc.h" "$prefix/include/"

# pkg-config files for the static libraries, with every system library each one needs, so that
# the root project finds them the way it finds Debian's on Linux.
pc() {
  local name=$1 cflags=$2 libs=$3
  cat >"$prefix/lib/pkgconfig/$name.pc" <<EOF
prefix=$prefix
Name: $name
Description: $name, static, for vesk's Windows build
Version: 0
Cflags: -I\${prefix}/include $cflags
Libs: -L\${prefix}/lib $libs
EOF
}
pc libssh "-DLIBSSH_STATIC=1" "-lssh -lcrypto -lws2_32 -liphlpapi -lcrypt32 -lbcrypt -luser32 -ladvapi32"
pc libargon2 "" "-largon2"
pc libutf8proc "-DUTF8PROC_STATIC" "-lutf8proc"

# nlohmann/json is header-only: the Debian package's headers and CMake files serve.
cp -r /usr/include/nlohmann "$prefix/include/"
mkdir -p "$prefix/share/cmake"
cp -r /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"

touch "$prefix/.complete"
echo "$prefix"
