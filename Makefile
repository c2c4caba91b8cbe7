# The two commands a newcomer types: `make run` and `make test`.
BUILD ?= build
BUILD_TYPE ?= Release
JOBS ?= $(shell nproc)

.PHONY: all deps build run test bench page-types clean

all: build

deps:
	bash scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/bin/carbunex

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout 300

# Writes ui/src/lib/records.generated.ts and commands.generated.ts from the
# core's record declarations and command table.
page-types: build
	$(BUILD)/apps/pos-desktop/write_page_types apps/pos-desktop/ui/src/lib/records.generated.ts \
		apps/pos-desktop/ui/src/lib/commands.generated.ts

bench: build
	$(BUILD)/bench/carbunex_bench

clean:
	rm -rf $(BUILD)
