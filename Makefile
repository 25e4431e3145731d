# Entry points: `make run` runs the bundled example, `make test` runs every test
# (the manual page check and an install into a scratch prefix included).
BUILD    ?= build
JOBS     ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX   ?= /usr/local
EXAMPLE  ?= examples/busy_beaver_3

.PHONY: all build run test test-release test-asan bench install deb format clean

all: build

build:
	cmake -S . -B $(BUILD)/release -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build $(BUILD)/release -j $(JOBS)

run: build
	$(BUILD)/release/dorvex $(EXAMPLE).tape $(EXAMPLE).tm $(BUILD)/example-copy.tape

test: test-release test-asan

test-release: build
	cd $(BUILD)/release && ctest --output-on-failure -j $(JOBS)

test-asan:
	cmake -S . -B $(BUILD)/asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDORVEX_SANITIZE=ON >/dev/null
	cmake --build $(BUILD)/asan -j $(JOBS)
	cd $(BUILD)/asan && ctest --output-on-failure -j $(JOBS)

bench: build
	bench/run.sh $(BUILD)/release/dorvex

install: build
	cmake --install $(BUILD)/release --prefix $(PREFIX)

# Debian package of the release build, written into $(BUILD)/release.
deb: build
	cd $(BUILD)/release && cpack -G DEB

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD)
