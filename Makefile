# Tarvoni: `make run` and `make test` do all set-up on a fresh Debian 12 machine.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: all deps configure build run test clean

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

clean:
	rm -rf $(BUILD_DIR)
