# Velquora: `make run` builds and starts the app; `make test` builds and runs every suite.
SHELL := /bin/bash
ROOT := $(CURDIR)
NINJA := -G Ninja
# Configure once; later builds only rebuild what changed.
define configure
	@[ -f $(1)/build.ninja ] || cmake -S . -B $(1) $(NINJA) $(2) >/dev/null
endef

.PHONY: all setup app build build-asan build-win test run bench clean

all: build

setup:
	@scripts/setup.sh

app: setup
	@node scripts/build-app.mjs
	@node scripts/join-lang.mjs

build: app
	$(call configure,build,-DVQ_APP_DIR=$(ROOT)/build/app)
	@cmake --build build

build-asan: app
	$(call configure,build-asan,-DVQ_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DVQ_APP_DIR=$(ROOT)/build/app)
	@cmake --build build-asan

build-win: app
	$(call configure,build-win,-DCMAKE_TOOLCHAIN_FILE=$(ROOT)/cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release -DVQ_APP_DIR=$(ROOT)/build/app)
	@cmake --build build-win

test: build build-asan build-win
	@scripts/test.sh

run: build
	@scripts/run.sh

bench: build
	@scripts/bench.sh

clean:
	rm -rf build build-asan build-win
