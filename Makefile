# Tarvoni: `make run` and `make test` do all set-up on a fresh Debian 12 machine.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
# Seconds each fuzz harness runs for in `make fuzz` (see tests/fuzz/README.md).
FUZZ_TIME ?= 120

.PHONY: all deps configure build run test fuzz soak clean

all: build

deps:
	BUILD_DIR=$(BUILD_DIR) ./scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	./scripts/run-tarvoni $(BUILD_DIR)

test: build
	./scripts/run-tests $(BUILD_DIR)

# The stress driver against the real program for 10 minutes (see bench/README.md).
soak: build
	./bench/soak.sh $(BUILD_DIR) 600 1

fuzz:
	FUZZ_TIME=$(FUZZ_TIME) ./scripts/run-fuzz build-fuzz

clean:
	rm -rf $(BUILD_DIR) build-fuzz
