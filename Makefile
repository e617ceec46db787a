# Entry points: `make run` (the program against the sample backend), `make test`, `make sanitize`
# (the whole suite under AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer in
# build-sanitize/) and `make fuzz` (each libFuzzer target for FUZZ_SECONDS, clang, build-fuzz/).
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=Debug

SANITIZE_DIR ?= build-sanitize
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 60

.PHONY: deps configure build run test bench sanitize fuzz clean

deps:
	./scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

# Starts the sample backend on loopback and the program pointed at it. Builds only what the run
# needs (the program, its module and the sample backend); `make test` builds everything.
RUN_TARGETS = Quorvale app sample_backend
run: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target $(RUN_TARGETS)
	./scripts/run-with-sample-backend $(BUILD_DIR)

test: build
	cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

bench: build
	./scripts/run-benchmarks $(BUILD_DIR)

# Leaks of Qt's and the fonts' own caches are listed (with why) in tests/sanitizer/lsan.supp.
# Line tables only (-g1) are enough for reports to name file and line, and cost less to build.
# intercept_tls_get_addr=0: gcc 12's run-time guesses the bounds of a library's thread-local block
# from the 16 bytes before it when the block starts 16 bytes into a page, which with glibc 2.36
# (blocks from malloc) reads an allocator header; the leak check at exit then scanned a bogus range
# and died ("Tracer caught signal 11", test_utils about one run in five to ten). Those blocks are
# heap blocks held by the thread's own data, so the leak check still sees what they point to.
sanitize: deps
	cmake -S . -B $(SANITIZE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
	  -DQUORVALE_SANITIZE=ON -DQUORVALE_BENCH=OFF
	cmake --build $(SANITIZE_DIR) -j $(JOBS)
	cd $(SANITIZE_DIR) && QT_QPA_PLATFORM=offscreen \
	  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=0:intercept_tls_get_addr=0 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizer/lsan.supp:print_suppressions=0 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS)

fuzz: deps
	./scripts/install-fuzz-deps
	./scripts/run-fuzz $(FUZZ_DIR) $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR) $(FUZZ_DIR)
