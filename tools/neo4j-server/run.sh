#!/bin/sh
# Starts a throwaway Neo4j on 127.0.0.1 and prints its bolt:// address on stdout.
#
# NEO4J_SERVER names the server line, a profile of pom.xml: 5.26 (the default) or 2026.09.
# Each line is built into target/<line>/ and run on a Java it supports: JAVA_HOME, the java
# on PATH or a JDK under /usr/lib/jvm, whichever comes first with a fitting major version.
# Builds the launcher first when needed; the build's own output goes to stderr.
# With --build it only builds, so that a set-up step can do it ahead of the first start.
set -e
cd "$(dirname "$0")"

line="${NEO4J_SERVER:-5.26}"
case "$line" in
    5.26) java_min=17 java_max=21 ;;
    2026.09) java_min=21 java_max=99 ;;
    *)
        echo "run.sh: unknown NEO4J_SERVER '$line' (known: 5.26, 2026.09)" >&2
        exit 2
        ;;
esac

# The major version of the JDK at $1, from its release file.
java_major() {
    sed -n 's/^JAVA_VERSION="\([0-9]*\).*/\1/p' "$1/release" 2>/dev/null
}

fits() {
    major="$(java_major "$1")"
    [ -n "$major" ] && [ "$major" -ge "$java_min" ] && [ "$major" -le "$java_max" ] \
        && [ -x "$1/bin/java" ]
}

java_home=""
path_java="$(command -v java 2>/dev/null || true)"
path_home=""
[ -z "$path_java" ] || path_home="$(dirname "$(dirname "$(readlink -f "$path_java")")")"
for home in "${JAVA_HOME:-}" "$path_home" $(ls -d /usr/lib/jvm/*/ 2>/dev/null | sort -V); do
    home="${home%/}"
    if [ -n "$home" ] && fits "$home"; then
        java_home="$home"
        break
    fi
done
if [ -z "$java_home" ]; then
    echo "run.sh: Neo4j $line needs Java $java_min to $java_max; none found in JAVA_HOME, on PATH or in /usr/lib/jvm" >&2
    exit 1
fi

# Newer JDKs warn at each start about the native access and sun.misc.Unsafe use of
# Neo4j's libraries (and Maven's own) unless both are allowed up front; older ones reject
# the options.
quiet_opts=""
if [ "$(java_major "$java_home")" -ge 24 ]; then
    quiet_opts="--enable-native-access=ALL-UNNAMED --sun-misc-unsafe-memory-access=allow"
fi

out="target/$line"
if [ ! -f "$out/neo4j-server.jar" ] || [ ! -d "$out/lib" ] \
    || [ -n "$(find pom.xml .mvn src -newer "$out/neo4j-server.jar" 2>/dev/null)" ]; then
    echo "building the test server (Neo4j $line), may take a minute" >&2
    export JAVA_HOME="$java_home"
    export MAVEN_OPTS="${MAVEN_OPTS:-} $quiet_opts"
    mvn -q -o -P "server-$line" package >/dev/null 2>&1 || mvn -q -P "server-$line" package >&2
fi
[ "${1:-}" != --build ] || exit 0

jvm_opts="-Xms128m -Xmx512m -XX:+UseSerialGC $quiet_opts"
jvm_opts="$jvm_opts --add-opens=java.base/java.nio=ALL-UNNAMED --add-opens=java.base/sun.nio.ch=ALL-UNNAMED"

# shellcheck disable=SC2086 # the options hold no spaces
exec "$java_home/bin/java" $jvm_opts -cp "$out/neo4j-server.jar:$out/lib/*" graphtest.Neo4jServer "$@"
