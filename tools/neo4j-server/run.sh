#!/bin/sh
# Starts a throwaway Neo4j on 127.0.0.1 and prints its bolt:// address on stdout.
# Builds the launcher first when needed; the build's own output goes to stderr.
set -e
cd "$(dirname "$0")"

if [ ! -f target/neo4j-server.jar ] || [ ! -d target/lib ] \
    || [ -n "$(find pom.xml src -newer target/neo4j-server.jar 2>/dev/null)" ]; then
    mvn -q -B -o package >/dev/null 2>&1 || mvn -q -B package >&2
fi

exec java -Xms128m -Xmx512m -XX:+UseSerialGC \
    --add-opens=java.base/java.nio=ALL-UNNAMED --add-opens=java.base/sun.nio.ch=ALL-UNNAMED \
    -cp "target/neo4j-server.jar:target/lib/*" graphtest.Neo4jServer "$@"
