# Orbanel: two commands do all the set-up on a fresh Debian machine.
#   make run   installs what is missing, builds and starts Orbanel
#   make test  installs what is missing, builds and runs every test
#   make sanitize  builds in build-sanitize with the address and
#              undefined-behaviour sanitizers and runs every test there

BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
# Unity build (files compiled in groups); UNITY=OFF compiles file by file.
# Read when a build folder is first configured.
UNITY ?= ON
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
ARGS ?=

.PHONY: all deps configure build run test bench clean sanitize

all: build

deps:
	@./scripts/install-deps.sh

$(BUILD_DIR)/build.ninja:
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DORBANEL_UNITY=$(UNITY)

configure: deps $(BUILD_DIR)/build.ninja

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	./$(BUILD_DIR)/bin/orbanel $(ARGS)

test: build
	cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS) --timeout 300

bench: build
	@for b in $(BUILD_DIR)/bench/*_bench; do [ -x "$$b" ] && "$$b"; done; true

SANITIZE_DIR ?= build-sanitize
# Leaks are not looked for: Qt and the font libraries keep caches to the end.
# scripts/ubsan.supp: findings inside Qt's own headers, each named there.
SANITIZE_ENV = ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:strict_string_checks=1 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions=$(CURDIR)/scripts/ubsan.supp

sanitize: deps
	cmake -S . -B $(SANITIZE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORBANEL_SANITIZE=ON \
		-DORBANEL_UNITY=$(UNITY) -DORBANEL_BUILD_BENCH=OFF
	cmake --build $(SANITIZE_DIR) -j $(JOBS)
	cd $(SANITIZE_DIR) && $(SANITIZE_ENV) QT_QPA_PLATFORM=offscreen \
		ctest --output-on-failure -j $(JOBS) --timeout 900

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR)
