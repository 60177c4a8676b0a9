# The README's commands. Everything goes through CMake; this file only orders
# the steps.
BUILD     ?= build
CHECK     ?= build-check
JOBS      ?= $(shell nproc)
GENERATOR := $(shell command -v ninja >/dev/null 2>&1 && echo Ninja || echo "Unix Makefiles")

.PHONY: all deps configure build test check check-thread demo demo-reset gallery bench fuzz format clean

# A build that fails stops the targets that show the program with a word on
# what to do.
BUILT = $(MAKE) --no-print-directory build || { \
	echo "make: the build failed: the first error above names the file and line to fix (\`make clean\` starts the build over)."; \
	exit 1; }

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

# With a display: Pellora in a window on the demo phone. Without: a headless
# tour of every screen, one picture a step in build/demo-tour/.
demo:
	@echo "demo: checking the packages and building Pellora (the first build takes a few minutes) ..."
	@$(BUILT)
	@scripts/demo $(BUILD)

# The same on a demo phone made anew.
demo-reset:
	@echo "demo: checking the packages and building Pellora (the first build takes a few minutes) ..."
	@$(BUILT)
	@scripts/demo --reset $(BUILD)

# Every screen at every size, in English and Russian, in build/gallery/.
gallery:
	@echo "gallery: checking the packages and building Pellora (the first build takes a few minutes) ..."
	@$(BUILT)
	@scripts/gallery $(BUILD)

bench: build
	@scripts/bench $(BUILD)

fuzz: deps
	@GENERATOR="$(GENERATOR)" scripts/fuzz

format:
	@find src tools tests bench fuzz -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	@rm -rf $(BUILD) $(CHECK) $(CHECK)-thread build-fuzz
