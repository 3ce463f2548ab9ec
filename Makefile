# make test   installs what a fresh machine lacks, builds the module, runs every test, then the
#             unit tests again on a build with AddressSanitizer and UndefinedBehaviorSanitizer
# make demo   the same set-up, then the demo on a throwaway local Neo4j
# make bench  the overhead benchmarks
# make sanitize  only the unit tests on the sanitizer build

PYTHON ?= python3
VENV   := .venv
PY     := $(VENV)/bin/python

SANITIZE_DIR := build/sanitize
SANITIZE_RUNTIME = $$(g++ -print-file-name=libasan.so) $$(g++ -print-file-name=libubsan.so)

.PHONY: test demo bench sanitize system-deps install

$(PY):
	$(PYTHON) -m venv $(VENV)
	$(PY) -m pip install -q --upgrade pip

system-deps:
	@bash tools/install-system-deps.sh

install: system-deps $(PY)
	$(PY) -m pip install -q -r tests/requirements.txt
	GRAPH_WERROR=ON $(PY) -m pip install -q --no-deps --force-reinstall .

# The extension alone is instrumented; the interpreter's own leaks at exit are not ours.
define run_sanitized
	cmake -S . -B $(SANITIZE_DIR) -G Ninja -DPython_EXECUTABLE=$(abspath $(PY)) \
		-DCMAKE_BUILD_TYPE=Debug -DGRAPH_SANITIZE=ON -DGRAPH_WERROR=ON > /dev/null
	ninja -C $(SANITIZE_DIR) > /dev/null
	ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=halt_on_error=1 LD_PRELOAD="$(SANITIZE_RUNTIME)" \
		PYTHONPATH=$(SANITIZE_DIR) $(PY) -m pytest tests/unit -p no:cacheprovider
endef

test: install
	$(PY) -m pytest tests
	$(run_sanitized)

sanitize: install
	$(run_sanitized)

demo: install
	$(PY) examples/demo.py

bench: install
	$(PY) bench/overhead.py
