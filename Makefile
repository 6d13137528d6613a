# Every tree, one table: its CMake flags, what it builds, what its test runs.
#   build        native x86-64
#   build-i386   32-bit x86 Linux
#   build-asan   native, AddressSanitizer and UndefinedBehaviorSanitizer
#   build-win32  32-bit Windows DLL and host, tested under Wine against build-i386
#   build-tsan   native, ThreadSanitizer (the concurrency tests, the host's picture queue)
#   build-fuzz   libFuzzer targets (clang)
# compile-TREE and test-TREE for each; every target installs what is missing
# first. A tree whose flags (or toolchain file) changed is configured afresh.
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60
FUZZ_WORKERS ?= 1
TREES := build build-i386 build-asan build-win32 build-tsan build-fuzz
# A plain make builds the native tree (the rules below would otherwise make
# their first target the default).
.DEFAULT_GOAL := all

FLAGS_build :=
FLAGS_build-i386 := -DCMAKE_TOOLCHAIN_FILE=cmake/i386-linux.cmake
FLAGS_build-asan := -DMPEGVIDEO_SANITIZE=address,undefined -DMPEGVIDEO_LIBMPEG2_FROM_SOURCE=ON
FLAGS_build-win32 := -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake \
  -DMPEGVIDEO_LINUX_HOST=$(CURDIR)/build-i386/mpegvideo-host
FLAGS_build-tsan := -DMPEGVIDEO_SANITIZE=thread -DMPEGVIDEO_LIBMPEG2_FROM_SOURCE=ON
FLAGS_build-fuzz := -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DMPEGVIDEO_FUZZ=ON \
  -DMPEGVIDEO_BUILD_TESTS=OFF -DMPEGVIDEO_SANITIZE=fuzzer-no-link,address,undefined \
  -DMPEGVIDEO_LIBMPEG2_FROM_SOURCE=ON

# What compile-TREE builds (empty: everything).
TARGETS_build-tsan := concurrency_tests host_queue_tests
TARGETS_build-fuzz := probe_fuzzer decoder_fuzzer count_fuzzer bands_fuzzer host_fuzzer fuzz_seeds

# What test-TREE runs.
TEST_build-tsan = ctest --test-dir build-tsan -R "Concurrency|PictureQueue" --output-on-failure
TEST_build-fuzz = scripts/run-fuzzers build-fuzz $(FUZZ_SECONDS) $(FUZZ_WORKERS)
TEST_DEFAULT = ctest --test-dir $(1) -j $(JOBS) --output-on-failure

# The Windows host's output is compared with the 32-bit Linux host's.
test-build-win32: compile-build-i386

.PHONY: all deps test demo bench fuzz dist clean

all: compile-build

# Goals that build the native tree alone install only its packages (no
# Wine, MinGW or i386 libraries), and the bench's with make bench; any other
# goal installs everything.
NATIVE_GOALS := all demo bench compile-build test-build
DEPS_FLAGS := $(if $(filter-out $(NATIVE_GOALS),$(or $(MAKECMDGOALS),all)),,--native) \
  $(if $(filter bench,$(MAKECMDGOALS)),--bench)

deps:
	@scripts/install-deps $(DEPS_FLAGS)

define TREE_RULES
.PHONY: compile-$(1) test-$(1)
compile-$(1): deps
	@scripts/configure-tree $(1) $$(FLAGS_$(1))
	@cmake --build $(1) -j $$(JOBS) $$(if $$(TARGETS_$(1)),--target $$(TARGETS_$(1)))
test-$(1): compile-$(1)
	@echo "== tests in $(1)"
	@$$(or $$(TEST_$(1)),$$(call TEST_DEFAULT,$(1)))
endef
$(foreach tree,$(TREES),$(eval $(call TREE_RULES,$(tree))))

# It ends with one line: what its trees skipped, and why.
TESTED_TREES := build build-i386 build-asan build-win32 build-tsan
test: $(addprefix test-,$(TESTED_TREES))
ifdef CI
	@$(MAKE) --no-print-directory test-build-fuzz FUZZ_SECONDS=30
endif
	@scripts/skipped-tests $(TESTED_TREES)

demo: compile-build
	@scripts/demo

# A campaign: every target for FUZZ_SECONDS on FUZZ_WORKERS cores, its finds
# merged, minimized, into fuzz/corpus/ and its crashes into fuzz/regressions/.
fuzz: compile-build-fuzz
	@MERGE=1 scripts/run-fuzzers build-fuzz $(FUZZ_SECONDS) $(FUZZ_WORKERS)

# The plug-in beside libmpeg2, the host beside mpeg2dec, band decoding on
# 1 to 8 cores beside ffmpeg's threads and in the server case, on streams
# made once with ffmpeg and on the real streams beside the project (under
# Wine too, when the Windows tree is built).
# The single-core figures run on one core, BENCH_CORE: one band. The band
# benchmark runs BAND_ROUNDS interleaved rounds, with the host of commit
# e983ed4 (built from the history, where there is one) as its control, and
# draws its figures in build/band-bench.png.
BENCH_CORE ?= 0
BAND_ROUNDS ?= 7
CONTROL := build/control-e983ed4
bench: compile-build
	@bench/make-streams build/bench-streams ../shared/streams/real
	@taskset -c $(BENCH_CORE) build/bench/decode_bench --plugin build/mpegvideo.so build/bench-streams/sd_720x576.m2v \
	  build/bench-streams/hd_1920x1080.m2v build/bench-streams/mpeg1_352x240.m1v \
	  build/bench-streams/repack_720x480.m2v
	@taskset -c $(BENCH_CORE) bench/host-bench build/mpegvideo-host build/bench-streams
	@bench/build-control $(CONTROL) $(JOBS)
	@bench/band-bench build/mpegvideo-host build/bench/band_runner build/bench-streams $(BAND_ROUNDS) \
	  $(if $(wildcard build-win32/mpegvideo-host.exe),--wine build-win32/mpegvideo-host.exe) \
	  $$([ -x $(CONTROL)/build/mpegvideo-host ] && echo --control $(CONTROL)/build/mpegvideo-host) \
	  --tsv build/band-bench.tsv
	@bench/band-plot build/band-bench.tsv build/band-bench.png
	@echo "band-bench: its figures in build/band-bench.tsv, drawn in build/band-bench.png"

# dist/: the Windows zip and the Debian packages, checked as users get them
# (and by lintian).
dist: compile-build compile-build-win32
	@scripts/make-dist

clean:
	rm -rf $(TREES) dist
