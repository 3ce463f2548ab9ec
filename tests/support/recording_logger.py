"""A logger stand-in that records exactly how `graph` calls it."""


class RecordingLogger:
    def __init__(self):
        self.calls = []

    def warning(self, *args, **kwargs):
        self.calls.append(("warning", args, kwargs))

    def error(self, *args, **kwargs):
        self.calls.append(("error", args, kwargs))

    @property
    def lines(self):
        """(level, line) pairs; every call must have been one positional text."""
        out = []
        for level, args, kwargs in self.calls:
            assert not kwargs and len(args) == 1 and type(args[0]) is str, (level, args, kwargs)
            out.append((level, args[0]))
        return out
