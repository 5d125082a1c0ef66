# The two commands: `make run` and `make test`. Both install what is missing,
# configure and build first.
BUILD ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
# The project's own builds treat warnings as errors; a plain cmake build
# (a packager's) does not.
WERROR ?= -DAMBERTIDE_WERROR=ON
# Line tables are debug information enough for stack traces and sanitizer
# reports, and build much faster than full debug information.
LEAN_DEBUG ?= '-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG' \
  '-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG' \
  '-DCMAKE_CXX_FLAGS_DEBUG=-g1' '-DCMAKE_C_FLAGS_DEBUG=-g1'
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo $(WERROR) $(LEAN_DEBUG)
CTEST_JOBS ?= $(shell nproc)

.PHONY: all deps build build-asan build-tsan build-fuzz build-release run test test-unit test-asan test-tsan bench fuzz package check-package clean
FUZZ_BUILD ?= build-fuzz
RELEASE_BUILD ?= build-release
FUZZ_SECONDS ?= 600

all: build

deps:
	@scripts/install-deps

build: deps
	@test -f $(BUILD)/build.ninja || cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)
	cmake --build $(BUILD)

build-asan: deps
	@test -f $(ASAN_BUILD)/build.ninja || cmake -S . -B $(ASAN_BUILD) -G Ninja \
	  -DCMAKE_BUILD_TYPE=Debug $(LEAN_DEBUG) -DAMBERTIDE_SANITIZE=ON -DAMBERTIDE_GUI=OFF \
	  -DAMBERTIDE_BENCH=OFF $(WERROR)
	cmake --build $(ASAN_BUILD)

# The core and the command line under ThreadSanitizer: the lookups run their
# requests in parallel.
build-tsan: deps
	@test -f $(TSAN_BUILD)/build.ninja || cmake -S . -B $(TSAN_BUILD) -G Ninja \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo $(LEAN_DEBUG) -DAMBERTIDE_TSAN=ON -DAMBERTIDE_GUI=OFF \
	  -DAMBERTIDE_BENCH=OFF $(WERROR)
	cmake --build $(TSAN_BUILD)

run: build
	scripts/run

test: test-unit test-asan test-tsan

test-unit: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(CTEST_JOBS)

test-asan: build-asan
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(CTEST_JOBS)

test-tsan: build-tsan
	TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
	  ctest --test-dir $(TSAN_BUILD) --output-on-failure -j $(CTEST_JOBS)

build-fuzz: deps
	@test -f $(FUZZ_BUILD)/build.ninja || CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) \
	  -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(LEAN_DEBUG) -DAMBERTIDE_FUZZ=ON -DAMBERTIDE_GUI=OFF \
	  -DAMBERTIDE_TESTS=OFF -DAMBERTIDE_BENCH=OFF $(WERROR)
	cmake --build $(FUZZ_BUILD)

# Every libFuzzer target for FUZZ_SECONDS seconds; fails on a finding.
fuzz: build-fuzz
	scripts/fuzz $(FUZZ_BUILD) $(FUZZ_SECONDS)

# The build type packagers use: Release, warnings as errors, tests built but
# not run, so it cannot rot unseen.
build-release: deps
	@test -f $(RELEASE_BUILD)/build.ninja || cmake -S . -B $(RELEASE_BUILD) -G Ninja \
	  -DCMAKE_BUILD_TYPE=Release -DAMBERTIDE_BENCH=OFF $(WERROR)
	cmake --build $(RELEASE_BUILD)

# A Debian package from the Release build (ambertide_VERSION_ARCH.deb).
package: build-release
	cd $(RELEASE_BUILD) && cpack -G DEB

# Installs the package on this machine, runs it from /usr/bin, validates what
# it installed and removes it again (needs root or sudo).
check-package: package
	scripts/check-package $(RELEASE_BUILD)

bench: build
	scripts/bench

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD) $(RELEASE_BUILD)
