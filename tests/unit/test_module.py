"""Loading the module: failure of the body, isolation of module objects, exported symbols."""

import os
import subprocess
import sys
import textwrap

import pytest

SUPPORT = os.path.join(os.path.dirname(os.path.dirname(__file__)), "support")


def run_python(code, with_support=True):
    import graph

    path = [os.path.dirname(graph.__file__)] + ([SUPPORT] if with_support else [])
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(path))
    return subprocess.run([sys.executable, "-c", textwrap.dedent(code)], env=env,
                          capture_output=True, text=True, timeout=60)


def sibling_package(root, nodes_source):
    """A research-data package of our own under `root`, its nodes module holding `nodes_source`."""
    package = root / "quillaren" / "sdk" / "structures"
    package.mkdir(parents=True)
    for folder in (root / "quillaren", root / "quillaren" / "sdk", package):
        (folder / "__init__.py").write_text("")
    (package / "nodes.py").write_text(nodes_source)


def test_missing_sibling_package_fails_the_import_and_leaves_no_module():
    done = run_python("""
        import sys
        try:
            import graph
        except ModuleNotFoundError as e:
            print(e.name, 'graph' in sys.modules)
    """, with_support=False)
    assert done.stdout.split() == ["quillaren", "False"], done.stderr


def test_missing_name_in_sibling_package_is_an_import_error(tmp_path):
    sibling_package(tmp_path, "ResearchNode = Finding = Challenge = Hypothesis = NodeType = 1\n")
    done = run_python(f"""
        import sys
        sys.path.insert(0, {str(tmp_path)!r})
        try:
            import graph
        except ImportError as e:
            print(type(e).__name__, e.name, 'graph' in sys.modules)
            print(e)
    """, with_support=False)
    first, message = done.stdout.splitlines()
    assert first == "ImportError quillaren.sdk.structures.nodes False", done.stderr
    assert message.startswith("cannot import name 'NodeStatus' from 'quillaren.sdk.structures.nodes' (")


def test_two_module_objects_are_independent(graph, fresh_graph):
    assert fresh_graph is not graph
    assert fresh_graph.GraphStorage is not graph.GraphStorage
    assert type(fresh_graph.store_finding) is not type(graph.store_finding)
    from recording_logger import RecordingLogger

    # Each definition looks its globals up in its own module's namespace.
    fresh_graph.logger = RecordingLogger()
    assert fresh_graph.update_investigation_progress(None, "i", 1, "p") is False
    assert len(fresh_graph.logger.lines) == 1
    assert graph.logger is not fresh_graph.logger


def test_imports_in_a_sub_interpreter():
    done = run_python("""
        import sys
        import _xxsubinterpreters as interpreters
        interp = interpreters.create()
        interpreters.run_string(interp, "import sys; sys.path[:0] = %r\\n"
            "import graph\\n"
            "assert graph.store_investigation(None, 'i', 'q') is False\\n"
            "assert graph.GraphStorage.__init__.__qualname__ == 'GraphStorage.__init__'\\n" % (sys.path[:3],))
        interpreters.destroy(interp)
        import graph
        print(graph.GraphStorage.__name__)
    """)
    assert done.returncode == 0, done.stderr
    assert done.stdout.strip() == "GraphStorage"


def test_only_the_entry_is_exported(graph):
    nm = subprocess.run(["nm", "-D", "--defined-only", graph.__file__], capture_output=True, text=True)
    if nm.returncode != 0:
        pytest.skip("nm is not available")
    exported = [line.split()[-1] for line in nm.stdout.splitlines() if line.split()[1] in "TDBRVWui"]
    assert exported == ["PyInit_graph"]


def test_imports_go_through_the_builtins_import():
    done = run_python("""
        import builtins
        seen = []
        original = builtins.__import__

        def spy(name, globals=None, locals=None, fromlist=(), level=0):
            if globals is not None and globals.get("__name__") == "graph":
                seen.append((name, fromlist, locals is globals))
            return original(name, globals, locals, fromlist, level)

        builtins.__import__ = spy
        import graph
        from fake_driver import FakeDriver
        from quillaren.sdk.structures.nodes import Finding
        graph.GraphStorage(FakeDriver(), "inv").store_finding(Finding(id="f"))
        for entry in seen:
            print(entry)
    """)
    assert done.stdout.splitlines() == [
        "('logging', None, True)",
        "('datetime', ('datetime',), True)",
        "('typing', ('Optional', 'Dict', 'Any', 'List', 'Union'), True)",
        "('quillaren.sdk.structures.nodes', ('ResearchNode', 'Finding', 'Challenge', 'Hypothesis', "
        "'NodeType', 'NodeStatus'), True)",
        "('json', None, False)",
    ], done.stderr


def test_circular_import_names_the_partially_initialized_module(tmp_path):
    sibling_package(tmp_path, "import graph\nNodeStatus = 1\n")
    done = run_python(f"""
        import sys
        sys.path.insert(0, {str(tmp_path)!r})
        try:
            import quillaren.sdk.structures.nodes
        except ImportError as e:
            print(e)
    """, with_support=False)
    assert done.stdout.startswith(
        "cannot import name 'ResearchNode' from partially initialized module "
        "'quillaren.sdk.structures.nodes' (most likely due to a circular import) ("), done.stderr
