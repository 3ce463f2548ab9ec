#!/bin/sh
# Prints the home of the first JDK whose major version lies in MIN..MAX (MAX defaults to no
# limit): JAVA_HOME, then the java on PATH, then the JDKs under /usr/lib/jvm, lowest first.
# Exits 1 if there is none.
# Usage: java-home.sh MIN [MAX]
min="$1"
max="${2:-999}"

# The major version of the JDK at $1, from its release file.
major() {
    sed -n 's/^JAVA_VERSION="\([0-9]*\).*/\1/p' "$1/release" 2>/dev/null
}

path_home=""
path_java="$(command -v java 2>/dev/null || true)"
[ -z "$path_java" ] || path_home="$(dirname "$(dirname "$(readlink -f "$path_java")")")"

for home in "${JAVA_HOME:-}" "$path_home" $(ls -d /usr/lib/jvm/*/ 2>/dev/null | sort -V); do
    home="${home%/}"
    [ -n "$home" ] && [ -x "$home/bin/javac" ] || continue
    version="$(major "$home")"
    if [ -n "$version" ] && [ "$version" -ge "$min" ] && [ "$version" -le "$max" ]; then
        echo "$home"
        exit 0
    fi
done
exit 1
