# Kelvora Kiosk: `make run` sets up and starts the kiosk; `make test` sets up and runs every test.
.PHONY: all setup build run test clean

all: build

setup:
	scripts/setup.sh

build: setup
	scripts/build.sh

run: build
	scripts/run.sh

test: build
	scripts/test.sh

clean:
	rm -rf build host/assets
