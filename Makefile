# Builds and tests every tree: native x86-64 in build/, 32-bit x86 in
# build-i386/, native with AddressSanitizer and UndefinedBehaviorSanitizer in
# build-asan/, 32-bit Windows in build-win32/ (tested under Wine). Every
# target installs what is missing first.
JOBS ?= $(shell nproc)
TREES := build build-i386 build-asan build-win32
CMAKE_FLAGS_build :=
CMAKE_FLAGS_build-i386 := -DCMAKE_TOOLCHAIN_FILE=cmake/i386-linux.cmake
CMAKE_FLAGS_build-asan := -DMPEGVIDEO_SANITIZE=address,undefined
# Its tests run under Wine and compare with the 32-bit Linux host.
CMAKE_FLAGS_build-win32 := -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake \
  -DMPEGVIDEO_LINUX_HOST=$(CURDIR)/build-i386/mpegvideo-host

.PHONY: all deps build test demo clean

# One rule per tree (pattern rules do not apply to phony targets).
define TREE_RULE
.PHONY: compile-$(1)
compile-$(1): deps
	@[ -f $(1)/CMakeCache.txt ] || cmake -S . -B $(1) -DCMAKE_BUILD_TYPE=RelWithDebInfo $$(CMAKE_FLAGS_$(1)) >/dev/null
	@cmake --build $(1) -j $$(JOBS)
endef
$(foreach tree,$(TREES),$(eval $(call TREE_RULE,$(tree))))

all: build

deps:
	@scripts/install-deps

build: $(addprefix compile-,$(TREES))

test: build
	@for tree in $(TREES); do \
	  echo "== tests in $$tree"; \
	  ctest --test-dir $$tree -j $(JOBS) --output-on-failure || exit 1; \
	done
	@$(MAKE) --no-print-directory test-tsan
ifdef CI
	@$(MAKE) --no-print-directory fuzz FUZZ_SECONDS=30
endif

demo: compile-build
	@scripts/demo

# The plug-in beside libmpeg2 on streams made once with ffmpeg.
.PHONY: bench
bench: compile-build
	@bench/make-streams build/bench-streams
	@build/bench/decode_bench --plugin build/mpegvideo.so build/bench-streams/sd_720x576.m2v \
	  build/bench-streams/hd_1920x1080.m2v build/bench-streams/mpeg1_352x240.m1v \
	  build/bench-streams/repack_720x480.m2v

# libFuzzer targets in build-fuzz/, each run for FUZZ_SECONDS.
FUZZ_SECONDS ?= 60
.PHONY: fuzz
fuzz: deps
	@[ -f build-fuzz/CMakeCache.txt ] || CC=clang CXX=clang++ cmake -S . -B build-fuzz \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMPEGVIDEO_FUZZ=ON -DMPEGVIDEO_BUILD_TESTS=OFF \
	  -DMPEGVIDEO_SANITIZE=fuzzer-no-link,address,undefined >/dev/null
	@cmake --build build-fuzz -j $(JOBS) --target probe_fuzzer decoder_fuzzer fuzz_seeds
	@scripts/run-fuzzers build-fuzz $(FUZZ_SECONDS)

# ThreadSanitizer, for the concurrency test only.
.PHONY: test-tsan
test-tsan: deps
	@[ -f build-tsan/CMakeCache.txt ] || cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMPEGVIDEO_SANITIZE=thread >/dev/null
	@cmake --build build-tsan -j $(JOBS) --target concurrency_tests
	@echo "== concurrency test in build-tsan"
	@ctest --test-dir build-tsan -R Concurrency --output-on-failure

clean:
	rm -rf $(TREES) build-tsan build-fuzz
