# Thin wrapper over CMake. `make play` and `make test` install what is missing first.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

BALANCE_OUT ?= $(BUILD)/balance

.PHONY: all deps configure build test play bench balance balance-docs format clean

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

# Plays the build list as five player models over seeds 1-5: $(BALANCE_OUT)/report.html and balance.json.
balance: build
	@bash scripts/install-deps.sh balance
	@$(BUILD)/app/sinkhole --headless --balance $(BALANCE_OUT)

# The same, then the README's balance summary and docs/balance.png from it.
balance-docs: balance
	@/usr/bin/python3 tools/balance_plots.py $(BALANCE_OUT) --readme README.md --docs docs

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	@rm -rf $(BUILD)
