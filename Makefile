# The README's commands. Everything goes through CMake; this file only orders
# the steps.
BUILD     ?= build
CHECK     ?= build-check
JOBS      ?= $(shell nproc)
GENERATOR := $(shell command -v ninja >/dev/null 2>&1 && echo Ninja || echo "Unix Makefiles")

.PHONY: all deps configure build test check check-thread demo bench fuzz format clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -G "$(GENERATOR)" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The whole suite built with AddressSanitizer and UndefinedBehaviorSanitizer
# in its own folder; the first report fails the test that caused it.
check: deps
	@cmake -S . -B $(CHECK) -G "$(GENERATOR)" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELLORA_SANITIZE=address,undefined >/dev/null
	@cmake --build $(CHECK) -j $(JOBS)
	@scripts/check $(CHECK)

# The same with ThreadSanitizer, in a folder of its own.
check-thread: deps
	@cmake -S . -B $(CHECK)-thread -G "$(GENERATOR)" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELLORA_SANITIZE=thread >/dev/null
	@cmake --build $(CHECK)-thread -j $(JOBS)
	@scripts/check $(CHECK)-thread

demo: build
	@scripts/demo $(BUILD)

bench: build
	@scripts/bench $(BUILD)

fuzz: deps
	@GENERATOR="$(GENERATOR)" scripts/fuzz

format:
	@find src tools tests bench fuzz -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	@rm -rf $(BUILD) $(CHECK) $(CHECK)-thread build-fuzz
