# The README's commands. Thin wrapper over the CMake presets.
SHELL := /bin/bash
PREFIX ?= /usr/local
DEPS := cmake ninja-build g++ pkg-config libncurses-dev libgtest-dev libvterm-dev libbenchmark-dev groff-base
JOBS ?= $(shell nproc)

.PHONY: all deps build demo test test-sanitize lint bench quality quality-apart install package fuzz clean

all: build

# Installs the Debian packages the build needs, when they are missing.
deps:
	@missing=$$(for p in $(DEPS) $(EXTRA_DEPS); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "Installing:" $$missing; \
	    DEBIAN_FRONTEND=noninteractive apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; \
	  else \
	    echo "Missing packages. Run: sudo apt-get install $$missing"; exit 1; \
	  fi; \
	fi

build: deps
	cmake --preset default >/dev/null
	cmake --build --preset default -j $(JOBS)

demo: build
	@mkdir -p build/demo
	@build/default/kelmo-sample-db --users 200 --seed 1 --dir build/demo
	@echo "Sample database: $(CURDIR)/build/demo (USERS.BBS, USERSXI.BBS)."
	@echo "Reports are appended to KELMO.LST in that directory."
	@cd build/demo && ../default/kelmo

test: deps
	cmake --preset ci >/dev/null
	cmake --build --preset ci -j $(JOBS)
	ctest --preset ci

test-sanitize: deps
	cmake --preset sanitize >/dev/null
	cmake --build --preset sanitize -j $(JOBS)
	ctest --preset sanitize

# The layout of .clang-format and the checks of .clang-tidy, over the tracked sources.
lint: build
	git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror
	git ls-files 'src/*.cpp' 'tools/*.cpp' | xargs -P $(JOBS) -n 4 clang-tidy -p build/default --quiet

# Boards of 32,767, 1,000,000 and 4,000,000 users; USERS=n runs that board alone; CORES=0,1 holds the runs to those cores; RUNS=n
# runs each search n times (3) and keeps the fastest; VERSIONS=2 measures only boards of
# RemoteAccess 2.x (default: 1.x and 2.x).
USERS ?=
CORES ?=
# The journeys of the benchmark run the program in tmux.
bench: EXTRA_DEPS = tmux
bench: deps
	cmake --preset bench >/dev/null
	cmake --build --preset bench -j $(JOBS)
	$(if $(USERS),KELMO_BENCH_USERS=$(USERS)) $(if $(RUNS),KELMO_BENCH_RUNS=$(RUNS)) $(if $(VERSIONS),KELMO_BENCH_VERSIONS=$(VERSIONS)) $(if $(CORES),taskset -c $(CORES)) build/bench/bench/kelmo_bench

# Precision and recall of --suspects on a board of 100,000 users with 2,000 planted second
# accounts (QUALITY_USERS, QUALITY_ALTS, QUALITY_SEED to change).
quality: deps
	cmake --preset bench >/dev/null
	cmake --build --preset bench -j $(JOBS)
	tools/quality.sh build/bench $(or $(QUALITY_USERS),100000) $(or $(QUALITY_ALTS),2000) $(or $(QUALITY_SEED),1)

# The same figures on a board of 30,000 callers made apart from the search (households,
# twins, namesakes, second accounts of three kinds), at a fresh seed unless APART_SEED is
# set; APART_USERS to change the size.
quality-apart: deps
	cmake --preset bench >/dev/null
	cmake --build --preset bench -j $(JOBS) --target kelmo make_caller_board caller_figures
	tools/measure_callers.sh build/bench $(or $(APART_USERS),30000) $(or $(APART_SEED),$(shell od -An -N2 -tu2 /dev/urandom | tr -d ' '))

install: build
	cmake --install build/default --prefix $(PREFIX)

# MAINTAINER="Name <address>" sets the package's maintainer.
package: build
	$(if $(MAINTAINER),cmake --preset default -DKELMO_MAINTAINER="$(MAINTAINER)" >/dev/null && cmake --build --preset default -j $(JOBS))
	cd build/default && rm -f kelmo_*.deb && cpack -G DEB

# libFuzzer targets, built with clang; each runs for FUZZ_SECONDS with FUZZ_JOBS workers,
# from the corpus in tests/fuzz/corpus. FUZZ_KEEP=1 merges what it found back, minimised.
FUZZ_SECONDS ?= 60
FUZZ_JOBS ?= 1
FUZZ_KEEP ?= 0
fuzz: deps
	CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELMO_FUZZ=ON -DKELMO_TESTS=OFF >/dev/null
	cmake --build build/fuzz -j $(JOBS)
	tests/fuzz/run_fuzzers.sh build/fuzz $(FUZZ_SECONDS) $(FUZZ_JOBS) $(FUZZ_KEEP)

clean:
	rm -rf build
