# On a fresh Debian 12 machine, each installs what it needs and is missing first:
#   make run       build the program alone (optimised, no tests) and start it
#   make test      build and test each configuration in turn: release, the two sanitizer builds,
#                  clang and web (the first failure stops it)
#   make web       build the browser edition, build/web/index.html
#   make package   build release and make the Debian package build/danglewick_<version>_<arch>.deb
#   make cross     build and test the arm64, armhf and Windows builds, and make their packages:
#                  build/danglewick_<version>_arm64.deb, _armhf.deb, danglewick-<version>-win64.zip
.PHONY: run test bench bench-readme build deps screenshot animation package clean web cross

SUITES ?= release asan ubsan clang web
CROSS ?= arm64 armhf win64

deps:
	@./scripts/bootstrap test

# Configure a preset once; afterwards Ninja re-runs CMake by itself when a CMakeLists.txt changes.
# A change of the presets configures afresh, so that no setting they dropped lingers in the cache.
build/%/build.ninja: CMakePresets.json
	cmake --preset $* --fresh -S . >/dev/null

build: deps build/release/build.ninja
	cmake --build --preset release

# Only what the program needs: no test tools are installed and no test is built.
run:
	@./scripts/bootstrap run
	@$(MAKE) --no-print-directory build/program/build.ninja
	cmake --build --preset program --target danglewick
	./build/program/src/danglewick

web:
	@./scripts/bootstrap web
	@$(MAKE) --no-print-directory build/web/build.ninja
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

# SDL2 for Windows is built once from Debian's source package and kept in build/sdl2-mingw; the
# wine prefix is made before the build runs the first Windows program.
cross:
	@./scripts/bootstrap cross
	./scripts/sdl2-mingw build/sdl2-mingw
	./scripts/wine-run
	@set -e; for p in $(CROSS); do \
	  echo "=== $$p: build"; $(MAKE) --no-print-directory build/$$p/build.ninja; \
	  cmake --build --preset $$p; \
	  echo "=== $$p: tests"; ctest --preset $$p; \
	  ./scripts/package build/$$p build; \
	done

# The report and its plot go to build/; bench-readme also puts them into README.md and docs/,
# which it does only from a clean checkout, naming its commit. The program-level figures (frame
# timing at rest, hidden and moving beside the minimal window; latency) are measured first.
bench: build
	./scripts/frame-timing
	./scripts/latency --label "the release build"
	./scripts/bench-report

bench-readme: build
	./scripts/frame-timing
	./scripts/latency --label "the release build"
	./scripts/bench-report --readme

screenshot: build
	./scripts/screenshot build/release/src/danglewick docs/screenshot.png

animation: build
	./scripts/animation build/release/src/danglewick docs/animation.webp

clean:
	rm -rf build

