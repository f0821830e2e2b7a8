# The two set-up commands for a new machine: `make run` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# The vendor origin of the launcher built for the end-to-end tests.
E2E_ORIGIN ?= http://127.0.0.1:18766

.PHONY: all deps page build e2e-launcher run dev test test-native test-page lint test-windows bench fuzz clean

all: build

deps:
	@./tools/install-deps.sh

page: deps
	./tools/make-art.sh
	cd web && npm run build

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DKORVELIN_E2E_ORIGIN=$(E2E_ORIGIN) $(CMAKE_FLAGS)

build: page $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# Builds only what the demo needs (the page, the launcher and the vendor server) and starts it.
run:
	@./tools/run-demo.sh --check-display
	@./tools/install-deps.sh
	@./tools/make-art.sh
	@JOBS=$(JOBS) ./tools/run-demo.sh

dev: deps
	cmake -S . -B build-dev -DCMAKE_BUILD_TYPE=Debug -DKORVELIN_DEV=ON -DKORVELIN_TESTS=OFF
	cmake --build build-dev -j $(JOBS) --target korvelin-launcher
	./tools/run-dev.sh

# A launcher built against the local vendor server, for the end-to-end tests.
e2e-launcher: page
	cd web && VITE_VENDOR_ORIGIN=$(E2E_ORIGIN) npx vite build --outDir ../build-e2e/dist --emptyOutDir --logLevel warn
	cmake -S . -B build-e2e -DCMAKE_BUILD_TYPE=Release -DKORVELIN_TESTS=OFF \
	  -DKORVELIN_VENDOR_ORIGIN=$(E2E_ORIGIN) -DKORVELIN_DIST_DIR=$(CURDIR)/build-e2e/dist > /dev/null
	cmake --build build-e2e -j $(JOBS) --target korvelin-launcher

test: build e2e-launcher
	$(MAKE) test-native test-page lint
	./tools/test-windows.sh --if-available

test-native:
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-page:
	cd web && npm test

# The C++ formatting (tools/format.sh formats), the layer rule and the folder list of
# docs/ARCHITECTURE.md, the page's lint, the page's and its tests' types.
# Each check runs even when one before it fails, so that one run lists everything.
lint: deps
	@status=0; \
	./tools/format.sh --check || status=1; \
	./tools/check-layers.sh || status=1; \
	(cd web && npm run --silent lint) || status=1; \
	(cd web && npm run --silent typecheck) || status=1; \
	exit $$status

bench: build e2e-launcher
	./bench/run.sh

fuzz: deps
	./tools/fuzz.sh

test-windows: page
	./tools/test-windows.sh

clean:
	rm -rf $(BUILD) build-dev dist
