# On a fresh Debian 12 machine, each installs what is missing first:
#   make run       build the release program and start it
#   make test      build release, sanitizer, clang and web builds, run every suite
#   make web       build the browser edition, build/web/index.html
#   make package   build release and make the Debian package build/danglewick_<version>_<arch>.deb
.PHONY: run test bench build deps screenshot animation package clean web

SUITES ?= release asan clang web

deps:
	@./scripts/bootstrap

# Configure a preset once; afterwards Ninja re-runs CMake by itself when a CMakeLists.txt changes.
build/%/build.ninja:
	cmake --preset $* -S . >/dev/null

build: deps build/release/build.ninja
	cmake --build --preset release

run: build
	./build/release/src/danglewick

web: deps build/web/build.ninja
	cmake --build --preset web --target page
	@echo "Open build/web/index.html in a browser."

test: deps $(SUITES:%=build/%/build.ninja)
	@set -e; for p in $(SUITES); do \
	  echo "=== $$p: build"; cmake --build --preset $$p; \
	done
	@set -e; for p in $(SUITES); do \
	  echo "=== $$p: tests"; ctest --preset $$p; \
	done

package: build
	@./scripts/package build/release build

bench: build
	./scripts/bench-report

screenshot: build
	./scripts/screenshot build/release/src/danglewick docs/screenshot.png

animation: build
	./scripts/animation build/release/src/danglewick docs/animation.webp

clean:
	rm -rf build

