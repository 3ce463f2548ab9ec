# make test   installs what a fresh machine lacks, builds the module, runs every test
# make demo   the same set-up, then the demo on a throwaway local Neo4j
# make bench  the overhead benchmarks
# make check  the test suite on a build with AddressSanitizer and UndefinedBehaviorSanitizer

PYTHON ?= python3
VENV   := .venv
PY     := $(VENV)/bin/python

.PHONY: test demo bench check system-deps install

$(PY):
	$(PYTHON) -m venv $(VENV)
	$(PY) -m pip install -q --upgrade pip

system-deps:
	@bash tools/install-system-deps.sh

install: system-deps $(PY)
	$(PY) -m pip install -q -r tests/requirements.txt
	GRAPH_WERROR=ON $(PY) -m pip install -q --no-deps --force-reinstall .

test: install
	$(PY) -m pytest tests

demo: install
	$(PY) examples/demo.py

bench: install
	$(PY) bench/overhead.py

check: system-deps $(PY)
	$(PY) -m pip install -q -r tests/requirements.txt
	GRAPH_SANITIZE=ON $(PY) -m pip install -q --no-deps --force-reinstall --config-settings=build-dir=build/sanitize .
	ASAN_OPTIONS=detect_leaks=0 LD_PRELOAD="$$(g++ -print-file-name=libasan.so) $$(g++ -print-file-name=libubsan.so)" \
		$(PY) -m pytest tests/unit
	GRAPH_WERROR=ON $(PY) -m pip install -q --no-deps --force-reinstall .
