"""Start and stop the throwaway Neo4j in tools/neo4j-server.

    with start_server() as server:
        driver = neo4j.GraphDatabase.driver(server.uri, auth=None)

The server listens on 127.0.0.1 only, has auth disabled and keeps its data in
a temporary directory that is deleted when it stops. It stops when its stdin
closes, so it does not outlive this process even if stop() is never called.
"""

from __future__ import annotations

import os
import queue
import subprocess
import threading
import time
from pathlib import Path

RUN_SCRIPT = Path(__file__).resolve().parents[2] / "tools" / "neo4j-server" / "run.sh"

# The server line run.sh starts: a version prefix of the server's release.
SERVER_LINE = os.environ.get("NEO4J_SERVER", "5.26")


class ServerError(RuntimeError):
    """The server could not be started."""


class Server:
    """A running server; `uri` is its bolt:// address."""

    def __init__(self, process: subprocess.Popen[str], uri: str) -> None:
        self.process = process
        self.uri = uri

    def stop(self, timeout: float = 30.0) -> None:
        """Stop the server (idempotent): close stdin, then terminate, then kill."""
        process = self.process
        if process.poll() is None:
            try:
                if process.stdin:
                    process.stdin.close()
                process.wait(timeout)
            except subprocess.TimeoutExpired:
                process.terminate()
                try:
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()

    def __enter__(self) -> Server:
        return self

    def __exit__(self, *exc_info: object) -> None:
        self.stop()


def start_server(timeout: float = 120.0) -> Server:
    """Start a server and wait until it accepts Bolt connections.

    The first call on a machine also builds the launcher with Maven, which
    may take a while. The server's stderr (and the build's) is inherited.
    Raises ServerError if no address appears within `timeout` seconds.
    """
    if not RUN_SCRIPT.is_file():
        raise ServerError(f"{RUN_SCRIPT} is missing")
    try:
        process = subprocess.Popen(
            ["sh", str(RUN_SCRIPT)],
            stdin=subprocess.PIPE,
            stdout=subprocess.PIPE,
            text=True,
        )
    except OSError as e:
        raise ServerError(f"cannot run {RUN_SCRIPT}: {e}") from e

    lines: queue.Queue[str | None] = queue.Queue()

    def read_stdout() -> None:
        assert process.stdout
        with process.stdout:
            for line in process.stdout:
                lines.put(line.strip())
        lines.put(None)

    threading.Thread(target=read_stdout, daemon=True).start()
    server = Server(process, uri="")
    deadline = time.monotonic() + timeout
    try:
        while True:
            line = lines.get(timeout=max(0.0, deadline - time.monotonic()))
            if line is None:
                raise ServerError(f"{RUN_SCRIPT} exited with code {process.wait()} before it was ready")
            if line.startswith("bolt://"):
                server.uri = line
                return server
    except queue.Empty:
        server.stop(timeout=5)
        raise ServerError(f"Neo4j did not report a bolt:// address within {timeout:.0f} s") from None
    except BaseException:
        server.stop(timeout=5)
        raise
