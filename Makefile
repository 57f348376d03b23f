# Kelvora Kiosk: `make run` sets up and starts the kiosk; `make test` sets up and runs every test.
# Longer checks: `make fuzz` (long fuzzing runs), `make soak` (kill and endurance runs),
# `make bench` (benchmarks, see bench/README.md); `make package` builds the Debian packages.
.PHONY: all setup build run test clean fuzz soak bench package

all: build

setup:
	scripts/setup.sh

build: setup
	scripts/build.sh

run: build
	scripts/run.sh

test: build
	scripts/test.sh

fuzz: build
	scripts/fuzz.sh

soak: build
	scripts/soak.sh

bench: build
	scripts/bench.sh

package: build
	scripts/package.sh

clean:
	rm -rf build host/assets
