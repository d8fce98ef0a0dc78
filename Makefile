# On a fresh Debian 12 machine, each installs what is missing first:
#   make run       build the release program and start it
#   make test      build and test each configuration in turn: release, the two sanitizer builds,
#                  clang and web (the first failure stops it)
#   make web       build the browser edition, build/web/index.html
#   make package   build release and make the Debian package build/danglewick_<version>_<arch>.deb
.PHONY: run test bench bench-readme build deps screenshot animation package clean web

SUITES ?= release asan ubsan clang web

deps:
	@./scripts/bootstrap

# Configure a preset once; afterwards Ninja re-runs CMake by itself when a CMakeLists.txt changes.
# A change of the presets configures afresh, so that no setting they dropped lingers in the cache.
build/%/build.ninja: CMakePresets.json
	cmake --preset $* --fresh -S . >/dev/null

build: deps build/release/build.ninja
	cmake --build --preset release

run: build
	./build/release/src/danglewick

web: deps build/web/build.ninja
	cmake --build --preset web --target page
	@echo "Open build/web/index.html in a browser."

test: deps
	@set -e; for p in $(SUITES); do \
	  echo "=== $$p: build"; $(MAKE) --no-print-directory build/$$p/build.ninja; \
	  cmake --build --preset $$p; \
	  echo "=== $$p: tests"; ctest --preset $$p; \
	done

package: build
	@./scripts/package build/release build

# The report and its plot go to build/; bench-readme also puts them into README.md and docs/,
# which it does only from a clean checkout, naming its commit.
bench: build
	./scripts/bench-report

bench-readme: build
	./scripts/bench-report --readme

screenshot: build
	./scripts/screenshot build/release/src/danglewick docs/screenshot.png

animation: build
	./scripts/animation build/release/src/danglewick docs/animation.webp

clean:
	rm -rf build

