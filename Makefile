# Thin wrapper around scripts/install-deps.sh, the CMake presets and CTest.
# Every target installs what is missing first, so each works on a fresh machine.

.PHONY: all deps build test test-asan test-release test-tsan fuzz fuzz-ci fuzz-run demo run clean

all: build

deps:
	@bash scripts/install-deps.sh

build: deps
	cmake --preset default
	cmake --build --preset default

# The whole check CI runs, on 2 cores within its time, from one clang build of everything (the
# desktop program, lumetta-cli, the tests and the fuzz targets) with warnings as errors under
# AddressSanitizer and UndefinedBehaviorSanitizer:
#   1. every test under those two, with leak checking (test-asan);
#   2. the conversion, disc image and window tests, where the threads are, in a gcc build under
#      ThreadSanitizer (test-tsan);
#   3. each fuzz target for 15 seconds from a fixed seed, two at a time, after its kept regression
#      inputs.
# The optimised gcc build with warnings as errors and its tests (`make test-release`, with the
# benchmarks) are not part of it. scripts/time-make-test.sh times each step: 1,042 s in all from
# a fresh clone without a compiler cache, on 2 cores.
test: deps
	$(MAKE) --no-print-directory test-asan
	$(MAKE) --no-print-directory test-tsan
	$(MAKE) --no-print-directory fuzz-run FUZZ_SECONDS=15 FUZZ_JOBS=2 FUZZ_SEED=1

# Every test under AddressSanitizer and UndefinedBehaviorSanitizer with leak checking
# (tests/sanitizers/lsan.supp lists the libraries' own leaks), in the clang build of everything
# with warnings as errors (the asan preset, which has the fuzz targets too).
test-asan: deps
	cmake --preset asan
	cmake --build --preset asan
	ctest --preset asan

# Every test in the optimised gcc build with warnings as errors, the benchmarks built too.
test-release: deps
	cmake --preset ci
	cmake --build --preset ci
	ctest --preset ci

# The conversion, disc image and window tests, where the threads are, under ThreadSanitizer
# (gcc). tests/sanitizers/tsan.supp lists only what it cannot see inside the libraries; the
# tests that start programs run with tests/sanitizers/tsan_process_start.cpp.
test-tsan: deps
	cmake --preset tsan
	cmake --build --preset tsan
	ctest --preset tsan

# Every fuzz target for SECONDS seconds (default 60) over its seed corpus, after replaying the
# inputs kept in fuzz/regressions/; the targets are built by the asan preset (clang).
SECONDS ?= 60
fuzz: deps
	cmake --preset asan
	cmake --build --preset fuzz
	$(MAKE) --no-print-directory fuzz-run FUZZ_SECONDS=$(SECONDS)

# The short run CI makes: 30 seconds each, two targets at a time.
fuzz-ci:
	$(MAKE) --no-print-directory fuzz SECONDS=30 FUZZ_JOBS=2

# Runs the fuzz targets already built; FUZZ_SEED fixes the mutations' seed (make test's run uses 1).
FUZZ_JOBS ?= 1
FUZZ_SEED ?=
fuzz-run:
	FUZZ_JOBS=$(FUZZ_JOBS) FUZZ_SEED=$(FUZZ_SEED) bash scripts/run-fuzzers.sh build/asan $(FUZZ_SECONDS)

demo: deps
	cmake --preset default
	cmake --build --preset default --target lumetta-cli
	@bash scripts/demo.sh build/default

run: deps
	cmake --preset default
	cmake --build --preset default --target lumetta
	./build/default/bin/lumetta

clean:
	rm -rf build
