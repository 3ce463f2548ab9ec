# make test   installs what a fresh machine lacks, builds the module, runs the unit tests, the
#             integration tests once per driver and server pair below, the type checks of the
#             installed stubs, then the unit tests again on a build with AddressSanitizer and
#             UndefinedBehaviorSanitizer
# make demo   the same set-up, then the demo on a throwaway local Neo4j
# make bench  the overhead benchmarks: timings, and instruction counts when valgrind is there
#             (BENCH_ARGS="--no-server --no-instructions --rounds 5" for a short run)
# make sanitize  only the unit tests on the sanitizer build

PYTHON ?= python3
VENV   := .venv
PY     := $(VENV)/bin/python

# The integration matrix: each driver line in an environment of its own, against the server
# line it is paired with (NEO4J_SERVER, see tools/neo4j-server/run.sh).
LTS_VENV    := .venv-driver5
LTS_DRIVER  := neo4j>=5.28,<6
LTS_SERVER  := 5.26
NEW_VENV    := .venv-driver6
NEW_DRIVER  := neo4j>=6.4,<7
NEW_SERVER  := 2026.09

# The type checks get an environment made anew each run, as a user's would be.
TYPES_VENV := .venv-types

SANITIZE_DIR := build/sanitize
SANITIZE_RUNTIME = $$(g++ -print-file-name=libasan.so) $$(g++ -print-file-name=libubsan.so)

.PHONY: test demo bench sanitize system-deps install matrix-envs types-env servers
# The environments share one build directory of the module.
.NOTPARALLEL:

# $(call environment,DIR,REQUIREMENTS...): DIR made when missing, the requirements installed,
# and the module built and installed into it.
define environment
	[ -x $(1)/bin/python ] || { $(PYTHON) -m venv $(1) && $(1)/bin/python -m pip install -q --upgrade pip; }
	$(1)/bin/python -m pip install -q $(2)
	GRAPH_WERROR=ON $(1)/bin/python -m pip install -q --no-deps --force-reinstall .
endef

system-deps:
	@bash tools/install-system-deps.sh

install: system-deps
	$(call environment,$(VENV),-r tests/requirements.txt)

matrix-envs: system-deps
	$(call environment,$(LTS_VENV),-r tests/requirements.txt "$(LTS_DRIVER)")
	$(call environment,$(NEW_VENV),-r tests/requirements.txt "$(NEW_DRIVER)")

types-env: system-deps
	rm -rf $(TYPES_VENV)
	$(call environment,$(TYPES_VENV),-r tests/types/requirements.txt)

# Built here rather than at the first server start, so that a cold Maven cache is not
# counted against the tests' start-up timeout.
servers: system-deps
	NEO4J_SERVER=$(LTS_SERVER) sh tools/neo4j-server/run.sh --build
	NEO4J_SERVER=$(NEW_SERVER) sh tools/neo4j-server/run.sh --build

# The extension alone is instrumented; the interpreter's own leaks at exit are not ours.
define run_sanitized
	cmake -S . -B $(SANITIZE_DIR) -G Ninja -DPython_EXECUTABLE=$(abspath $(PY)) \
		-DCMAKE_BUILD_TYPE=Debug -DGRAPH_SANITIZE=ON -DGRAPH_WERROR=ON > /dev/null
	ninja -C $(SANITIZE_DIR) > /dev/null
	ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=halt_on_error=1 LD_PRELOAD="$(SANITIZE_RUNTIME)" \
		PYTHONPATH=$(SANITIZE_DIR) $(PY) -m pytest tests/unit -p no:cacheprovider
endef

test: install matrix-envs types-env servers
	$(PY) -m pytest tests/unit tests/test_formatting.py
	NEO4J_SERVER=$(LTS_SERVER) $(LTS_VENV)/bin/python -m pytest tests/integration
	NEO4J_SERVER=$(NEW_SERVER) $(NEW_VENV)/bin/python -m pytest tests/integration
	$(TYPES_VENV)/bin/python -m pytest tests/types
	$(run_sanitized)

sanitize: install
	$(run_sanitized)

demo: install
	$(PY) examples/demo.py

bench: install
	@bash tools/install-system-deps.sh --with-valgrind
	$(PY) bench/overhead.py $(BENCH_ARGS)
