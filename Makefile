# Thin wrapper over CMake. `make play` and `make test` install what is missing first.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

# Sanitizer and fuzzing builds: clang with AddressSanitizer and UndefinedBehaviorSanitizer, every
# finding fatal, coverage for libFuzzer compiled in; one build folder serves both targets. SQLite,
# the one C part, is compiled by clang too: one compiler family, one sanitizer runtime.
SANITIZE_BUILD ?= build-sanitize
SANITIZE_FLAGS = -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer
FUZZ_SECONDS ?= 60
BALANCE_OUT ?= $(BUILD)/balance
# More options for the balance run, e.g. BALANCE_ARGS="--balance-models casual,none --balance-seeds 3".
BALANCE_ARGS ?=

.PHONY: all deps configure build test play bench golden balance balance-docs format clean sanitize-build test-sanitize fuzz \
	web-deps web-configure web-build web test-web bench-web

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

# Plays the build list as six player models over seeds 1-5, and each fight level alone with one
# track: $(BALANCE_OUT)/report.html and balance.json, and the difficulty bands of
# content/levels/targets.json checked on stderr (reported; the balance test fails on them).
balance: build
	@bash scripts/install-deps.sh balance
	@$(BUILD)/app/sinkhole --headless --balance $(BALANCE_OUT) $(BALANCE_ARGS)

# The same, then the README's balance summary, docs/balance.png and the levels README's table
# of blocks from it.
balance-docs: balance
	@/usr/bin/python3 tools/balance_plots.py $(BALANCE_OUT) --readme README.md --docs docs \
		--levels-readme content/levels/README.md

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

sanitize-build:
	@bash scripts/install-deps.sh sanitize
	@cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
		-DSK_BENCH=OFF -DSK_FUZZ=ON -DCMAKE_CXX_FLAGS="$(SANITIZE_FLAGS) -fsanitize=fuzzer-no-link" \
		-DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" > /dev/null
	@cmake --build $(SANITIZE_BUILD) -j $(JOBS)

# The whole suite and whole runs of the game under the sanitizers; fails on any report.
test-sanitize: sanitize-build
	@bash scripts/test-sanitize.sh $(SANITIZE_BUILD) $(JOBS)

# Each fuzzer for FUZZ_SECONDS seconds.
fuzz: sanitize-build
	@bash scripts/fuzz.sh $(SANITIZE_BUILD) $(FUZZ_SECONDS) $(FUZZ_SEED)

clean:
	@rm -rf $(BUILD) $(SANITIZE_BUILD)

# The web build (WebAssembly + WebGL2, for phones' browsers): emscripten, and the game's libraries
# built for it from Debian's sources, all installed and built by the scripts on first use.
WEB_BUILD ?= build-web
WEB_JOBS ?= $(JOBS)
WEB_BIND ?= 127.0.0.1
WEB_PORT ?= 8080
WEB_ENV = NODE_PATH=/usr/share/nodejs EM_CACHE_QUIET=1

web-deps:
	@bash scripts/install-web-deps.sh
	@$(WEB_ENV) JOBS=$(WEB_JOBS) bash scripts/build-web-deps.sh $(WEB_BUILD)

web-configure: web-deps
	@$(WEB_ENV) emcmake cmake -S . -B $(WEB_BUILD) -DCMAKE_BUILD_TYPE=Release > $(WEB_BUILD)/configure.log 2>&1 \
		|| { cat $(WEB_BUILD)/configure.log; exit 1; }

web-build: web-configure
	@$(WEB_ENV) cmake --build $(WEB_BUILD) -j $(WEB_JOBS)

web: web-build
	@python3 scripts/serve-web.py $(WEB_BUILD)/site --bind $(WEB_BIND) --port $(WEB_PORT)

# The test folders under node (all but those labelled native-only, tests/TestLabels.cmake), the
# desktop and WebAssembly programs' dumps side by side, both going on with the campaign where a
# data folder left it, the page in headless Chromium (its play and its layout), its core in
# WebKitGTK and Firefox ESR (real windows under Xvfb), and Lighthouse's accessibility,
# best-practice, SEO and installability checks.
test-web: build web-build
	@cd $(WEB_BUILD) && ctest --output-on-failure -j $(WEB_JOBS) --timeout 600 -LE native-only
	@node --no-experimental-fetch $(WEB_BUILD)/app/sinkhole.js --headless --level 1 --script tests/web/play.script \
		2> /dev/null | python3 tests/web/check-font-glyphs.py $(WEB_BUILD)/web-files/fonts
	@bash tests/web/compare-dumps.sh $(BUILD)/app/sinkhole $(WEB_BUILD)/app/sinkhole.js
	@bash tests/web/resume.sh $(BUILD)/app/sinkhole $(WEB_BUILD)/app/sinkhole.js
	@SK_NATIVE=$(BUILD)/app/sinkhole node --experimental-websocket tests/web/browser-test.mjs $(WEB_BUILD)/site $(WEB_BUILD)/browser-test.png
	@node --experimental-websocket tests/web/layout-test.mjs $(WEB_BUILD)/site $(WEB_BUILD)
	@xvfb-run -a node tests/web/engines-test.mjs $(WEB_BUILD)/site
	@node tests/web/lighthouse.mjs $(WEB_BUILD)/site --check

# The page's speed in one run: first visit on fast 3G, the repeat visit, the longest start-up
# task, the frame callback at 4x CPU slowdown, Lighthouse's mobile performance, and how often
# the program is downloaded on a first visit; then the collecting frame of 10,000 units under wasm.
# BENCH_BEFORE=DIR (a copy of an older build's site) measures it side by side with this one.
bench-web: web-build
	@node tests/web/bench-web.mjs $(BENCH_BEFORE) $(WEB_BUILD)/site
	@node --no-experimental-fetch $(WEB_BUILD)/bench/collecting_timer.js 10000 3
