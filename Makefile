# Thin driver over CMake: `make` builds build/qz, `make test` builds and runs every test,
# `make sanitize` does the same in build-sanitize with AddressSanitizer and UBSan,
# `make install` puts bin/qz and share/man/man1/qz.1 under PREFIX (DESTDIR staged).
BUILD ?= build
CMAKE_FLAGS ?=
# The tests run in parallel, one job per processor (`make test JOBS=1` runs them one by one).
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local
GENERATOR := $(shell command -v ninja >/dev/null 2>&1 && echo Ninja || echo "Unix Makefiles")

.PHONY: all test clean sanitize install

all: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) --parallel

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -G "$(GENERATOR)" $(CMAKE_FLAGS)

test: all
	cd $(BUILD) && ctest -j$(JOBS) --output-on-failure

# cmake --install reads DESTDIR from the environment; make passes it on.
install: all
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

sanitize:
	$(MAKE) test BUILD=build-sanitize CMAKE_FLAGS="-DQZ_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug"

clean:
	rm -rf build build-sanitize
