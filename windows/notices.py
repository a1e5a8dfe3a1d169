#!/usr/bin/env python3
"""Writes THIRD-PARTY-NOTICES.txt for vesk.exe from its link map: one section for each library
that the linker actually took code from, with the version and the licence texts of the very
sources that were built (the third-party cache keeps them beside the libraries) or of the
Debian packages the toolchain's own runtime came from. An input that no section covers stops
the build: a shipped binary must not carry code whose notice is missing.

usage: notices.py MAP DEPS BUILD OUTPUT
  MAP     the linker's map file of vesk.exe
  DEPS    the third-party prefix (windows/third_party.sh)
  BUILD   vesk's own build folder, whose objects and archives are vesk itself
  OUTPUT  the notices file to write
"""
import os
import re
import subprocess
import sys

# Libraries built from Debian's sources into the third-party prefix, by the archive linked.
BUILT = {
    "libcrypto.a": ("OpenSSL (libcrypto)", "openssl"),
    "libssh.a": ("libssh", "libssh"),
    "libargon2.a": ("Argon2", "argon2"),
    "libutf8proc.a": ("utf8proc", "utf8proc"),
}
# Header-only libraries compiled into vesk; they never show in a link map.
HEADER_ONLY = [("nlohmann/json", "nlohmann-json3-dev")]
MINGW_PACKAGE = "mingw-w64-x86-64-dev"
# mingw-w64 ships winpthreads under both names: -lpthread takes the second.
WINPTHREADS = {"libwinpthread.a", "libpthread.a"}
GCC_PACKAGES = {"g++-mingw-w64-x86-64-posix", "gcc-mingw-w64-x86-64-posix"}
RULE = "=" * 78


def fail(message):
    sys.exit(f"windows/notices.py: {message}")


def linked_inputs(map_path):
    """Every archive that gave at least one member, and every object file loaded whole, by
    absolute path: vesk's own objects and archives are named relative to its build folder."""
    archives, objects = set(), set()
    member = re.compile(r"^(/\S+\.a)\(")
    with open(map_path, encoding="utf-8", errors="replace") as lines:
        for line in lines:
            if match := member.match(line):
                archives.add(os.path.normpath(match.group(1)))
            elif line.startswith("LOAD /") and line.rstrip().endswith((".o", ".obj")):
                objects.add(os.path.normpath(line[5:].strip()))
    if not archives:
        fail(f"{map_path} names no archive member: not a GNU ld map of vesk.exe?")
    return archives | objects


def owning_packages(paths):
    owners = {}
    for path in paths:
        result = subprocess.run(["dpkg-query", "-S", os.path.realpath(path)],
                                capture_output=True, text=True, check=False)
        if result.returncode != 0:
            fail(f"{path} belongs to no Debian package, so it has no notice")
        owners[path] = result.stdout.split(":")[0]
    return owners


def package_version(package):
    return subprocess.run(["dpkg-query", "-W", "-f", "${Version}", package],
                          capture_output=True, text=True, check=True).stdout


def copyright_of(package):
    with open(f"/usr/share/doc/{package}/copyright", encoding="utf-8") as text:
        return text.read()


def between(text, first, last, package):
    """The lines of TEXT from the one holding FIRST to the one holding LAST, inclusive."""
    start, end = text.find(first), text.find(last)
    if start < 0 or end < start:
        fail(f"the copyright file of {package} no longer reads as expected ({first!r})")
    return text[text.rfind("\n", 0, start) + 1:text.find("\n", end) + 1]


def winpthreads_text(copyright):
    """The stanzas of mingw-w64's machine-readable copyright file that cover the winpthreads
    library (not its tests), with the licence paragraphs they name."""
    stanzas = copyright.split("\n\n")
    # A licence's text is given once: in a paragraph of its own or under the first stanza using it.
    licences = {}
    for stanza in stanzas:
        if match := re.search(r"^License: (.+)\n(?: .*(?:\n|$))+", stanza, re.M):
            licences.setdefault(match.group(1), match.group(0).rstrip("\n"))
    chosen, named = [], []
    for stanza in stanzas:
        if stanza.startswith("Files:") and "winpthreads/" in stanza and "tests" not in stanza:
            chosen.append(stanza)
            name = re.search(r"^License: (.+)$", stanza, re.M).group(1)
            if name in licences and name not in named and licences[name] not in stanza:
                named.append(name)
    if not chosen:
        fail(f"the copyright file of {MINGW_PACKAGE} has no winpthreads stanza")
    return "\n\n".join(chosen + [licences[n] for n in named]) + "\n"


def section(title, version, origin, linked, texts):
    head = f"{RULE}\n{title} {version}\n来源 / Source: {origin}\n"
    if linked:
        head += f"链接 / Linked as: {' '.join(sorted(linked))}\n"
    return head + f"{RULE}\n\n" + "\n".join(texts)


def built_section(deps, archive, linked):
    title, package = BUILT[archive]
    kept = os.path.join(deps, "share", "licenses", package)
    with open(os.path.join(kept, "VERSION"), encoding="utf-8") as text:
        version = text.read().strip()
    texts = []
    for name in sorted(os.listdir(kept)):
        if name != "VERSION":
            with open(os.path.join(kept, name), encoding="utf-8", errors="replace") as text:
                texts.append(f"--- {name} ---\n\n{text.read()}")
    if not texts:
        fail(f"the third-party prefix keeps no licence text of {package}")
    return section(title, version, f"Debian source package {package} {version}", linked, texts)


def main():
    map_path, deps, build, output = sys.argv[1:5]
    deps, build = os.path.realpath(deps), os.path.realpath(build)
    inputs = {p for p in linked_inputs(map_path) if not os.path.realpath(p).startswith(build + "/")}

    built, system = {}, []
    for path in inputs:
        if os.path.realpath(path).startswith(deps + "/"):
            name = os.path.basename(path)
            if name not in BUILT:
                fail(f"{path} is linked but no notice section covers it")
            built[name] = path
        else:
            system.append(path)

    mingw, winpthreads, gcc = [], [], []
    for path, package in sorted(owning_packages(system).items()):
        if package == MINGW_PACKAGE:
            (winpthreads if os.path.basename(path) in WINPTHREADS else mingw).append(path)
        elif package in GCC_PACKAGES:
            gcc.append(path)
        else:
            fail(f"{path} (Debian package {package}) is linked but no notice section covers it")

    sections = [built_section(deps, a, [a]) for a in sorted(built, key=list(BUILT).index)]
    for title, package in HEADER_ONLY:
        version = package_version(package)
        sections.append(section(title, version, f"Debian package {package} {version}", [],
                                [copyright_of(package)]))
    names = lambda paths: {os.path.basename(p) for p in paths}
    mingw_version = package_version(MINGW_PACKAGE)
    mingw_origin = f"Debian package {MINGW_PACKAGE} {mingw_version}"
    if mingw:
        sections.append(section("mingw-w64 runtime", mingw_version, mingw_origin, names(mingw),
                                [copyright_of(MINGW_PACKAGE)]))
    if winpthreads:
        sections.append(section("winpthreads", mingw_version, mingw_origin, names(winpthreads),
                                [winpthreads_text(copyright_of(MINGW_PACKAGE))]))
    if gcc:
        package = sorted(GCC_PACKAGES)[0]
        text = between(copyright_of(package), "COPYRIGHT STATEMENTS AND LICENSING TERMS",
                       "requirements of the license of GCC.", package)
        sections.append(section("GCC runtime (libstdc++, libgcc)", package_version(package),
                                f"Debian package {package} {package_version(package)}",
                                names(gcc), [text]))

    preface = ("第三方软件声明\n\n"
               "vesk.exe 以 MIT 许可发布(见 LICENSE),其中静态链接了下列第三方软件。\n"
               "每一节给出该软件的版本、所用的源码包,以及其许可与版权声明的原文。\n"
               "libssh 以 LGPL-2.1 发布:vesk 的源码与构建脚本(windows/build.sh)\n"
               "可用于以修改过的 libssh 重新链接 vesk.exe。\n\n"
               "THIRD-PARTY NOTICES\n\n"
               "vesk.exe is MIT-licensed (see LICENSE) and links the software below statically.\n"
               "Each section gives the version, the source package it was built from and the\n"
               "original licence and copyright texts. libssh is LGPL-2.1: vesk's sources and\n"
               "build scripts (windows/build.sh) let you relink vesk.exe with a modified libssh.\n\n")
    with open(output, "w", encoding="utf-8", newline="\n") as out:
        out.write(preface + "\n\n".join(sections))


if __name__ == "__main__":
    main()
