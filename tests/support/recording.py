"""Proxies that record how `graph` reads an item or a returned node, into a shared event list."""


class Reads:
    """Wraps an item and logs every attribute read into `events` as ("read", name)."""

    def __init__(self, item, events):
        self._item, self._events = item, events

    def __getattr__(self, name):
        self._events.append(("read", name))
        return getattr(self._item, name)


class RecordingNode:
    """A returned node over `props` that records subscripts as ("item", key), each lookup of
    `get` as ("lookup get",) and each call through it as ("get", *args)."""

    def __init__(self, events, props):
        self._events = events
        self._props = props

    def __getitem__(self, key):
        self._events.append(("item", key))
        return self._props[key]

    def __getattribute__(self, name):
        if name == "get":
            events = object.__getattribute__(self, "_events")
            props = object.__getattribute__(self, "_props")
            events.append(("lookup get",))

            def get(*args):
                events.append(("get",) + args)
                return props.get(*args)

            return get
        return object.__getattribute__(self, name)
