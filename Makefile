# Builds and tests every tree: native x86-64 in build/, 32-bit x86 in
# build-i386/. Every target installs what is missing first.
JOBS ?= $(shell nproc)
TREES := build build-i386
CMAKE_FLAGS_build :=
CMAKE_FLAGS_build-i386 := -DCMAKE_TOOLCHAIN_FILE=cmake/i386-linux.cmake

.PHONY: all deps build test clean $(addprefix compile-,$(TREES))

all: build

deps:
	@scripts/install-deps

compile-%: deps
	@[ -f $*/CMakeCache.txt ] || cmake -S . -B $* -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS_$*) >/dev/null
	@cmake --build $* -j $(JOBS)

build: $(addprefix compile-,$(TREES))

test: build
	@for tree in $(TREES); do \
	  echo "== tests in $$tree"; \
	  ctest --test-dir $$tree -j $(JOBS) --output-on-failure || exit 1; \
	done

clean:
	rm -rf $(TREES)
