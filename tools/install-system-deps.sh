#!/usr/bin/env bash
# Installs what building the module and running the throwaway Neo4j need, when it is missing:
# python3's venv module and headers, a C++20 compiler, CMake and Ninja, Maven, and the JDKs of
# the two server lines the tests run: one of 17 to 21 for Neo4j 5.26 and one of 21 or later for
# Neo4j 2026.09 (a JDK 21 serves both).
set -euo pipefail

java_home="$(dirname "$0")/neo4j-server/java-home.sh"

missing=()
command -v g++ >/dev/null || missing+=(g++)
command -v cmake >/dev/null || missing+=(cmake)
command -v ninja >/dev/null || missing+=(ninja-build)
command -v mvn >/dev/null || missing+=(maven)
# The environments are made with the python3 on PATH, and the module built against its headers.
python3 -c 'import ensurepip' 2>/dev/null || missing+=(python3-venv)
python3 -c 'import os, sysconfig; os.stat(os.path.join(sysconfig.get_paths()["include"], "Python.h"))' \
    2>/dev/null || missing+=(python3-dev)
# The benchmark's instruction counts need valgrind; only `make bench` asks for it.
[ "${1:-}" != --with-valgrind ] || command -v valgrind >/dev/null || missing+=(valgrind)
need_lts_jdk=false
need_new_jdk=false
sh "$java_home" 17 21 >/dev/null || need_lts_jdk=true
sh "$java_home" 21 >/dev/null || need_new_jdk=true

[ ${#missing[@]} -gt 0 ] || $need_lts_jdk || $need_new_jdk || exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -q

# The first of the named packages that the machine's package sources offer.
first_offered() {
    local package
    for package in "$@"; do
        if [ -n "$(apt-cache policy "$package" 2>/dev/null | sed -n 's/^ *Candidate: //p' | grep -v '(none)')" ]; then
            echo "$package"
            return 0
        fi
    done
    return 1
}

# Debian 13 packages JDK 21 and 25 but no 17; Debian 12 packages only 17.
if $need_new_jdk; then
    if package="$(first_offered openjdk-21-jdk-headless openjdk-25-jdk-headless)"; then
        missing+=("$package")
        [ "$package" != openjdk-21-jdk-headless ] || need_lts_jdk=false
    else
        echo "no JDK 21 or later found, and the package sources offer none: Neo4j 2026.09 needs" \
            "one (set JAVA_HOME to it, or install it under /usr/lib/jvm)" >&2
        exit 1
    fi
fi
if $need_lts_jdk; then
    missing+=("$(first_offered openjdk-17-jdk-headless openjdk-21-jdk-headless || echo openjdk-17-jdk-headless)")
fi

echo "installing: ${missing[*]}" >&2
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${missing[@]}"
