"""The driver calls that an operation made, as Python source that makes them again.

From the events of the recording driver it writes, for each session the operation opened,

    with driver.session() as session:
        session.run(T0, id=V0_0, ...).consume()        # a write
        session.run(T1, id=V1_0).single()              # a read of one record
        for _record in session.run(T2, ...):           # a read of every record
            pass

with the texts and parameter values bound in a namespace of their own, so that nothing but the
driver calls is left to time. Only operations that ran to their end are replayed.
"""

from __future__ import annotations

READS = ("single", "iter", "consume")


def sessions(steps):
    """[[(text, params, read), ...] per session] from the driver steps of one call; `read` is
    "single", "iter", "consume" or None."""
    out = []
    for step in steps:
        kind = step[0]
        if kind == "session":
            out.append([])
        elif kind == "enter":
            pass
        elif kind == "run":
            out[-1].append([step[1], step[2], None])
        elif kind in READS:
            run = out[-1][-1]
            if run[2] is not None:
                raise AssertionError(f"a result read twice: {run[2]}, {kind}")
            run[2] = kind
        elif kind == "exit":
            if step != ("exit", None, None, True):
                raise AssertionError(f"the recorded call failed: {step}")
        else:
            raise AssertionError(f"not a driver step: {step}")
    return out


def replay_source(steps, namespace):
    """Source that makes the calls of `steps` on the global `driver`; binds its constants in
    `namespace`."""

    def bind(value):
        name = f"_v{len(namespace)}"
        namespace[name] = value
        return name

    lines = []
    for runs in sessions(steps):
        lines.append("with driver.session() as session:")
        if not runs:
            lines.append("    pass")
        for text, params, read in runs:
            args = "".join(f", {key}={bind(value)}" for key, value in params)
            call = f"session.run({bind(text)}{args})"
            if read == "iter":
                lines += [f"    for _record in {call}:", "        pass"]
            elif read is not None:
                lines.append(f"    {call}.{read}()")
            else:
                lines.append(f"    {call}")
    return "\n".join(lines)
