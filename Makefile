# Thin wrapper over CMake. `make example` builds the two programs and runs
# the poster on the bundled node; `make test` builds and runs every test.
# Each first installs the Debian packages it needs when they are missing.
#
# build/ is a user's build: the programs only, warnings never errors.
# build-test/ and the sanitizer and fuzz builds are the developers': the
# test suite, and every warning an error.
BUILD ?= build
TEST_BUILD ?= $(BUILD)-test
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local
PACKAGES = sh tools/install-packages.sh

.PHONY: all build example test install uninstall dist package sanitize fuzz format clean

all: build

BUILD_PROGRAMS = cmake -S . -B $(BUILD) -G Ninja -DQUILLOX_TESTS=OFF -DQUILLOX_WERROR=OFF >/dev/null && \
	cmake --build $(BUILD) -j $(JOBS)

build:
	@$(PACKAGES) build
	$(BUILD_PROGRAMS)

example: build
	sh examples/run-example.sh $(BUILD)/poster/quillox

test:
	@$(PACKAGES) test
	cmake -S . -B $(TEST_BUILD) -G Ninja -DQUILLOX_TESTS=ON -DQUILLOX_WERROR=ON >/dev/null
	cmake --build $(TEST_BUILD) -j $(JOBS)
	cd $(TEST_BUILD) && ctest --output-on-failure --timeout 300 -j $(JOBS) </dev/null

# make install PREFIX=/usr DESTDIR=/tmp/stage
# A packager's step: it builds what is missing but never installs packages.
install:
	$(BUILD_PROGRAMS)
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# Removes what the last make install put, as CMake listed it in
# $(BUILD)/install_manifest.txt, and the directories it made once empty.
uninstall:
	sh tools/uninstall.sh $(BUILD)/install_manifest.txt "$(DESTDIR)"

# The upstream tarball of the committed sources: build-dist/quillox-VERSION.tar.gz.
dist:
	sh tools/make-dist.sh build-dist

# The Debian package, built from a clean copy of the sources and checked.
package:
	@$(PACKAGES) package
	sh tools/build-package.sh

# The whole test suite again, built with AddressSanitizer and
# UndefinedBehaviorSanitizer. faketime is preloaded before the sanitizer's
# runtime, which the sanitizer is told to accept.
sanitize:
	@$(PACKAGES) test
	cmake -S . -B $(BUILD)-sanitize -G Ninja -DQUILLOX_TESTS=ON -DQUILLOX_WERROR=ON -DQUILLOX_SANITIZE=ON >/dev/null
	cmake --build $(BUILD)-sanitize -j $(JOBS)
	cd $(BUILD)-sanitize && ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS)

# The fuzz targets, each run for FUZZ_SECONDS on its seed corpus.
FUZZ_SECONDS ?= 60
fuzz:
	@$(PACKAGES) ci
	cmake -S . -B $(BUILD)-fuzz -G Ninja -DQUILLOX_FUZZ=ON -DQUILLOX_WERROR=ON -DCMAKE_CXX_COMPILER=clang++ >/dev/null
	cmake --build $(BUILD)-fuzz -j $(JOBS)
	sh tests/fuzz/run-fuzzers.sh $(BUILD)-fuzz $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD) $(TEST_BUILD) $(BUILD)-sanitize $(BUILD)-fuzz build-dist build-package

# The C++ sources in the style of .clang-format; .ci/run fails on a file
# that this would change.
FORMATTED = git ls-files '*.cpp' '*.h' '*.c'
format:
	$(FORMATTED) | xargs clang-format -i
