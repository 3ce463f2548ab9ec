"""A driver that does as little as a driver can: the timings on it are the callers' own work.

`session()` hands out one session object; entering gives the session itself, leaving reports
nothing; `run` looks its statement's records up by text (writes get none); a result gives its
first record, its records, or an empty summary. Records and nodes are plain dictionaries.
"""

from __future__ import annotations


class FastResult:
    __slots__ = ("_records",)

    def __init__(self, records=()):
        self._records = list(records)

    def single(self):
        records = self._records
        return records[0] if records else None

    def __iter__(self):
        return iter(self._records)

    def consume(self):
        return None


NO_RECORDS = FastResult()


class FastSession:
    __slots__ = ("_results",)

    def __init__(self, results):
        self._results = results

    def __enter__(self):
        return self

    def __exit__(self, exc_type, exc, tb):
        return None

    def run(self, text, **params):
        return self._results.get(text, NO_RECORDS)


class FastDriver:
    __slots__ = ("_session",)

    def __init__(self, answers):
        self._session = FastSession({text: FastResult(r) for text, r in answers.items()})

    def session(self):
        return self._session
