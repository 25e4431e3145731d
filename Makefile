# Entry points: `make run` runs the bundled example, `make test` runs every test
# (the manual page check and an install into a scratch prefix included).
BUILD    ?= build
JOBS     ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX   ?= /usr/local
EXAMPLE  ?= examples/busy_beaver_3

.PHONY: all build run test test-release test-asan test-fuzz bench install deb format clean

all: build

build:
	cmake -S . -B $(BUILD)/release -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build $(BUILD)/release -j $(JOBS)

run: build
	$(BUILD)/release/dorvex $(EXAMPLE).tape $(EXAMPLE).tm $(BUILD)/example-copy.tape

test: test-release test-asan test-fuzz

test-release: build
	cd $(BUILD)/release && ctest --output-on-failure -j $(JOBS)

test-asan:
	cmake -S . -B $(BUILD)/asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDORVEX_SANITIZE=ON >/dev/null
	cmake --build $(BUILD)/asan -j $(JOBS)
	cd $(BUILD)/asan && ctest --output-on-failure -j $(JOBS)

# The libFuzzer targets, only where clang++ can build them: each runs for
# FUZZ_SECONDS (both at once) on the kept corpus, in a build folder of its own.
FUZZ_SECONDS ?= 60
FUZZ_DIR     := $(BUILD)/fuzz
FUZZ_PROBE   := extern "C" int LLVMFuzzerTestOneInput(const char *, unsigned long) { return 0; }

test-fuzz:
	@if ! command -v clang++ >/dev/null 2>&1; then \
	  echo "test-fuzz: no clang++, fuzzers skipped"; exit 0; fi; \
	mkdir -p $(FUZZ_DIR); \
	if ! echo '$(FUZZ_PROBE)' | clang++ -x c++ -fsanitize=fuzzer,address,undefined \
	    -o $(FUZZ_DIR)/probe - >/dev/null 2>&1; then \
	  echo "test-fuzz: clang++ lacks the fuzzer runtime, fuzzers skipped"; exit 0; fi; \
	cmake -S . -B $(FUZZ_DIR) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DDORVEX_FUZZ=ON -DDORVEX_TESTS=OFF >/dev/null && \
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target fuzz_loader fuzz_run || exit 1; \
	mkdir -p $(FUZZ_DIR)/corpus-loader $(FUZZ_DIR)/corpus-run; \
	cp examples/*.tm $(FUZZ_DIR)/corpus-loader/; \
	fuzz() { $(FUZZ_DIR)/tests/fuzz/fuzz_$$1 -max_total_time=$(FUZZ_SECONDS) -timeout=10 \
	  -max_len=8192 -print_final_stats=1 -artifact_prefix=$(FUZZ_DIR)/$$1- \
	  -dict=tests/fuzz/$$1.dict \
	  $(FUZZ_DIR)/corpus-$$1 tests/fuzz/corpus/$$1 >$(FUZZ_DIR)/$$1.log 2>&1; }; \
	fuzz loader & loader=$$!; fuzz run & run=$$!; \
	fail=0; wait $$loader || fail=1; wait $$run || fail=1; \
	for t in loader run; do \
	  echo "fuzz_$$t: $$(grep -E 'stat::number_of_executed_units' $(FUZZ_DIR)/$$t.log)"; done; \
	if [ $$fail -ne 0 ]; then tail -n 60 $(FUZZ_DIR)/loader.log $(FUZZ_DIR)/run.log; exit 1; fi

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
