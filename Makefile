# The two commands of the README, plus the sanitizer runs that CI adds.
.PHONY: all bootstrap build run test test-asan test-tsan fuzz-long bench package clean

all: build

bootstrap:
	@scripts/bootstrap

build: bootstrap
	cmake --preset default
	cmake --build --preset default

# Runs the demo on the machine root build/root. Every program is given its
# root: without TRSM_ROOT a program outside a root uses the user's own.
run: build
	build/bin/trsm-machine init build/root
	TRSM_ROOT=$(CURDIR)/build/root build/bin/trsm-selfcheck
	@# A status reply's road: printer simulator, portcom, statmon; a short print job with a paper out.
	@# Both demos make their own roots in the folders given (and refuse folders they did not make).
	TRSM_ROOT=$(CURDIR)/build/root build/bin/trsm-status-road build/status-road
	TRSM_ROOT=$(CURDIR)/build/root build/bin/statmon_demo/statmon build/statmon-demo
	TRSM_ROOT=$(CURDIR)/build/root build/bin/trsm-render --scale 2 testdata/astronaut.png build/render
	@# One page per halftoning method of the sample database's four-ink modes.
	TRSM_ROOT=$(CURDIR)/build/root build/bin/trsm-render --quiet --quality 0 --media 0 testdata/astronaut.png build/render/error-diffusion
	TRSM_ROOT=$(CURDIR)/build/root build/bin/trsm-render --quiet --quality 1 --media 0 testdata/astronaut.png build/render/modulated-threshold
	TRSM_ROOT=$(CURDIR)/build/root build/bin/trsm-render --quiet --quality 1 --media 1 testdata/astronaut.png build/render/level-coefficients
	TRSM_ROOT=$(CURDIR)/build/root build/bin/trsm-render --quiet --quality 3 --media 0 testdata/astronaut.png build/render/dither-matrix
	@# The language monitor starts statmon for a port, gets its ready answer and closes it.
	TRSM_ROOT=$(CURDIR)/build/root build/bin/trsm-langmon LPT1: 'start|LPT1:' 'expect|769' close wait-exit
	@# The language monitor takes LPT1: from portcom, prints a job on a simulated PX-03 and gives the port back.
	TRSM_ROOT=$(CURDIR)/build/status-road outside/langmon/play_job.sh build/bin build/langmon-job
	@# Six inks: cyan and magenta binarized together with their light inks.
	TRSM_ROOT=$(CURDIR)/build/root build/bin/trsm-render --quiet --table 1 --quality 2 --media 1 --pairs 1 testdata/astronaut.png build/render/light-dark-pairs

test: build
	ctest --preset default

# Builds and runs every benchmark program (bench/*/): each prints its kernels
# beside the peer measured in the same run.
bench: build
	cmake --build --preset default --target bench_all
	@for program in build/bench/*_bench; do echo "== $$program"; $$program; done

# The Debian package of the installed system, written into build/.
package: build
	cmake --build --preset default --target package

test-asan: bootstrap
	cmake --preset asan
	cmake --build --preset asan
	ctest --preset asan

test-tsan: bootstrap
	cmake --preset tsan
	cmake --build --preset tsan
	ctest --preset tsan

# Runs every fuzz target for FUZZ_SECONDS each (default 600) under the
# sanitizers, from its committed corpus: make fuzz-long FUZZ_SECONDS=120
FUZZ_SECONDS ?= 600
FUZZ_TARGETS = $(patsubst fuzz/%_fuzzer.cpp,%,$(wildcard fuzz/*_fuzzer.cpp))
fuzz-long: bootstrap
	@for target in $(FUZZ_TARGETS); do echo "== $$target"; fuzz/run_smoke.sh $$target $(FUZZ_SECONDS) || exit 1; done

clean:
	rm -rf build build-asan build-tsan build-fuzz
