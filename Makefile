# Entry points. Each target installs what is missing first (scripts/setup.sh is idempotent).
PROFILE ?= dev
JOBS ?= $(shell nproc)

.PHONY: all setup build page native run test bench release install uninstall demo-update format clean

all: build

setup:
	@scripts/setup.sh

page: setup
	@VL_PROFILE=$(PROFILE) npx vite build --config page/vite.config.js --logLevel warn

native: setup page
	@cmake -S . -B build -DVL_PROFILE=$(PROFILE) -DCMAKE_BUILD_TYPE=RelWithDebInfo > build-configure.log 2>&1 \
	  || { cat build-configure.log; exit 1; }
	@cmake --build build -j $(JOBS)

build: page native

run: build
	@scripts/run.sh

test: build
	@scripts/test.sh

bench: build
	@scripts/bench.sh

release: build
	@scripts/release.sh

install: build
	@scripts/install.sh

uninstall:
	@packaging/uninstall.sh

demo-update: build
	@scripts/demo-update.sh

format: setup
	@scripts/format.sh

clean:
	rm -rf build page/dist
