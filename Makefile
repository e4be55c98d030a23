# Thin wrapper over CMake. `make play` and `make test` install what is missing first.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: all deps configure build test play bench format clean web-deps web-configure web-build web test-web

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

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	@rm -rf $(BUILD)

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

# The test folders under node, the desktop and WebAssembly programs' dumps side by side, and
# the page in headless Chromium.
# AudioWave plays a tone in a child process of the test program (std::system): native only.
WEB_NATIVE_ONLY = ^AudioWave

test-web: build web-build
	@cd $(WEB_BUILD) && ctest --output-on-failure -j $(WEB_JOBS) --timeout 600 -E '$(WEB_NATIVE_ONLY)'
	@node --no-experimental-fetch $(WEB_BUILD)/app/sinkhole.js --headless --level 1 --script tests/web/play.script \
		2> /dev/null | python3 tests/web/check-font-glyphs.py $(WEB_BUILD)/web-files/fonts
	@bash tests/web/compare-dumps.sh $(BUILD)/app/sinkhole $(WEB_BUILD)/app/sinkhole.js
	@SK_NATIVE=$(BUILD)/app/sinkhole node --experimental-websocket tests/web/browser-test.mjs $(WEB_BUILD)/site $(WEB_BUILD)/browser-test.png
