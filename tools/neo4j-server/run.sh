#!/bin/sh
# Starts a throwaway Neo4j on 127.0.0.1 and prints its bolt:// address on stdout.
#
# NEO4J_SERVER names the server line, a profile of pom.xml: 5.26 (the default) or 2026.09.
# Each line is built into target/<line>/ and run on a JDK it supports, as java-home.sh finds
# one.
# Builds the launcher first when needed; the build's own output goes to stderr.
# With --build it only builds, so that a set-up step can do it ahead of the first start.
set -e
cd "$(dirname "$0")"

line="${NEO4J_SERVER:-5.26}"
case "$line" in
    5.26) java_min=17 java_max=21 ;;
    2026.09) java_min=21 java_max=999 ;;
    *)
        echo "run.sh: unknown NEO4J_SERVER '$line' (known: 5.26, 2026.09)" >&2
        exit 2
        ;;
esac

java_home="$(sh ./java-home.sh "$java_min" "$java_max")" || {
    echo "run.sh: Neo4j $line needs a JDK $java_min to $java_max; none found in JAVA_HOME, on PATH or in /usr/lib/jvm" >&2
    exit 1
}
java_version="$(sed -n 's/^JAVA_VERSION="\([0-9]*\).*/\1/p' "$java_home/release")"

# Newer JDKs warn at each start about the native access and sun.misc.Unsafe use of
# Neo4j's libraries (and Maven's own) unless both are allowed up front; older ones reject
# the options.
quiet_opts=""
if [ "$java_version" -ge 24 ]; then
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
