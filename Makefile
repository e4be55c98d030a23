# Thin wrapper over CMake. `make play` and `make test` install what is missing first.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

# Sanitizer and fuzzing builds: clang with AddressSanitizer and UndefinedBehaviorSanitizer, every
# finding fatal, coverage for libFuzzer compiled in; one build folder serves both targets.
SANITIZE_BUILD ?= build-sanitize
SANITIZE_FLAGS = -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer
FUZZ_SECONDS ?= 60
BALANCE_OUT ?= $(BUILD)/balance

.PHONY: all deps configure build test play bench golden balance balance-docs format clean sanitize-build test-sanitize fuzz

all: build

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) > /dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600

play: build
	@$(BUILD)/app/sinkhole

bench: build
	@for b in $(BUILD)/bench/bench_*; do echo "== $$b"; $$b || exit 1; done

# Re-records the golden dumps of tests/e2e/golden/ from the current code. Only for a change of
# behaviour made on purpose, committed on its own with the reason.
golden: build
	@SK_RECORD_GOLDEN=1 $(BUILD)/tests/test_e2e --gtest_filter='Runs/GoldenDumpTest.*'

# Plays the build list as five player models over seeds 1-5: $(BALANCE_OUT)/report.html and balance.json.
balance: build
	@bash scripts/install-deps.sh balance
	@$(BUILD)/app/sinkhole --headless --balance $(BALANCE_OUT)

# The same, then the README's balance summary and docs/balance.png from it.
balance-docs: balance
	@/usr/bin/python3 tools/balance_plots.py $(BALANCE_OUT) --readme README.md --docs docs

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

sanitize-build:
	@bash scripts/install-deps.sh sanitize
	@cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
		-DSK_BENCH=OFF -DSK_FUZZ=ON -DCMAKE_CXX_FLAGS="$(SANITIZE_FLAGS) -fsanitize=fuzzer-no-link" \
		-DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" > /dev/null
	@cmake --build $(SANITIZE_BUILD) -j $(JOBS)

# The whole suite and whole runs of the game under the sanitizers; fails on any report.
test-sanitize: sanitize-build
	@bash scripts/test-sanitize.sh $(SANITIZE_BUILD) $(JOBS)

# Each fuzzer for FUZZ_SECONDS seconds.
fuzz: sanitize-build
	@bash scripts/fuzz.sh $(SANITIZE_BUILD) $(FUZZ_SECONDS)

clean:
	@rm -rf $(BUILD) $(SANITIZE_BUILD)
