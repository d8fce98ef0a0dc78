# On a fresh Debian 12 machine these commands do everything:
#   make run    install what is missing, build the release program and start it
#   make test   install what is missing, build release, sanitizer, clang and web builds, run every suite
#   make web    install what is missing and build the browser edition, build/web/index.html
.PHONY: run test bench build deps screenshot clean web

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

bench: build
	./scripts/bench-report

screenshot: build
	./scripts/screenshot build/release/src/danglewick docs/screenshot.png

clean:
	rm -rf build

