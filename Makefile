# Thin wrapper around scripts/install-deps.sh, the CMake presets and CTest.
# Every target installs what is missing first, so each works on a fresh machine.

.PHONY: all deps build test test-asan test-release test-tsan fuzz fuzz-ci demo run clean

all: build

deps:
	@bash scripts/install-deps.sh

build: deps
	cmake --preset default
	cmake --build --preset default

# The whole check CI runs, on 2 cores within its time: a build of everything with warnings as
# errors (the desktop program and the benchmarks too) and every test once, under AddressSanitizer
# and UndefinedBehaviorSanitizer. The optimised build's tests are not run again here (`make
# test-release` runs them); the fuzz targets' short run (`make fuzz-ci`, about 5 minutes with its
# build) does not fit the time yet and is run on its own.
test: deps
	cmake --preset ci
	cmake --build --preset ci
	$(MAKE) --no-print-directory test-asan

# Every test under AddressSanitizer and UndefinedBehaviorSanitizer with leak checking
# (tests/sanitizers/lsan.supp lists the libraries' own leaks). The build preset makes only the
# test programs and lumetta-cli, which the command-line tests run.
test-asan:
	cmake --preset asan
	cmake --build --preset asan
	ctest --preset asan

# Every test in the optimised build with warnings as errors.
test-release: deps
	cmake --preset ci
	cmake --build --preset ci
	ctest --preset ci

# The conversion and window tests, where the threads are, under ThreadSanitizer
# (tests/sanitizers/tsan.supp lists what it cannot see inside Qt). Not yet part of `make test`:
# it still reports on the hand-over of video frames between the conversion's threads, and a
# conversion under it is very slow.
test-tsan:
	cmake --preset tsan
	cmake --build --preset tsan
	ctest --preset tsan

# Every fuzz target for SECONDS seconds (default 60) over its seed corpus, after replaying the
# inputs kept in fuzz/regressions/. Needs clang; see the fuzz preset.
SECONDS ?= 60
fuzz: deps
	cmake --preset fuzz
	cmake --build --preset fuzz
	bash scripts/run-fuzzers.sh build/fuzz $(SECONDS)

# The short run CI makes: 30 seconds each.
fuzz-ci:
	$(MAKE) --no-print-directory fuzz SECONDS=30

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
