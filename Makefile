# On a fresh Debian 12 or 13 machine, each installs what it needs and is missing first:
#   make run       build the program alone (optimised, no tests) and start it
#   make test      build and test each configuration in turn: release, asan, ubsan, clang and
#                  web, each tested once it is built while the next ones build beside its tests
#                  (the first failure stops it; the screen reader's tests, in web, run with
#                  nothing beside them)
#   make web       build the browser edition: the folder to publish, build/site/
#   make package   build the program and make its Debian package build/danglewick_<version>_<arch>.deb
#   make cross     build and test the arm64, armhf and Windows builds, and make their packages:
#                  build/danglewick_<version>_arm64.deb, _armhf.deb, danglewick-<version>-win64.zip
#   make dist      the release: every file it publishes in build/dist/, with SHA256SUMS and the
#                  version's notes, checked there (scripts/dist, tests/check-dist)
#   make bench, make screenshot, make animation: see docs/performance.md and docs/building.md
#   make debian13  the README's set-up tried, as a user with sudo, in a clean Debian 13 made from
#                  this machine's mirror (scripts/debian13, as root), with the release's amd64
#                  package
# Each installs its own group of Debian packages first (scripts/bootstrap, as root) and builds as
# the checkout's owner.
.PHONY: run test bench bench-readme build deps screenshot animation package clean web cross dist \
        release-files debian13

SUITES ?= release asan ubsan clang web
CROSS ?= arm64 armhf win64

# Root may install packages in anyone's checkout, but builds only in a tree it owns: a build as
# root in someone else's tree would leave files there that its owner cannot replace.
define setup
@if [ "$$(id -u)" -eq 0 ] && [ "$$(stat -c %u .)" -ne 0 ]; then echo "make: not building as root in $$(stat -c %U .)'s checkout: install with 'sudo scripts/bootstrap $(1)', then run make as $$(stat -c %U .)" >&2; exit 1; fi
@./scripts/bootstrap $(1)
endef

# The program alone, optimised: no test or benchmark is built.
define program
@$(MAKE) --no-print-directory build/program/build.ninja
cmake --build --preset program
endef

deps:
	$(call setup,test)

# Configure a preset once; afterwards Ninja re-runs CMake by itself when a CMakeLists.txt changes.
# A change of the presets configures afresh, so that no setting they dropped lingers in the cache.
build/%/build.ninja: CMakePresets.json
	cmake --preset $* --fresh -S . >/dev/null

build: deps build/release/build.ninja
	cmake --build --preset release

# Only what the program needs: no test tools are installed and no test is built.
run:
	$(call setup,run)
	$(program)
	./build/program/src/danglewick

web:
	$(call setup,web)
	@$(MAKE) --no-print-directory build/web/build.ninja
	cmake --build --preset web --target page
	@echo "Open build/site/index.html in a browser; publish the folder build/site/."

# scripts/suites builds the presets in turn and tests each once it is built; it runs $(MAKE)
# to configure them.
test: deps
	@MAKE="$(MAKE)" ./scripts/suites $(SUITES)

package:
	$(call setup,package)
	$(program)
	@./scripts/package build/program build

# SDL2 for Windows is built once from Debian's source package and kept in build/sdl2-mingw; the
# wine prefix is made before the build runs the first Windows program.
define cross_setup
./scripts/sdl2-mingw build/sdl2-mingw
./scripts/wine-run
endef

cross:
	$(call setup,cross)
	$(cross_setup)
	@MAKE="$(MAKE)" ./scripts/suites --package $(CROSS)

# The release's files, in build/dist/ (scripts/dist), from the builds that make package, make
# cross and make web make: each is built here if it is not yet (the cross builds as make cross
# builds them, their tests not run; the page with its native side, which the offline check
# compares it with), so that after make test and make cross nothing is built again and the
# packages are only packed.
release-files:
	$(call setup,dist)
	$(program)
	$(cross_setup)
	@for p in arm64 armhf win64; do \
	    $(MAKE) --no-print-directory build/$$p/build.ninja && cmake --build --preset $$p || exit 1; \
	done
	@$(MAKE) --no-print-directory build/web/build.ninja
	cmake --build --preset web --target page native
	./scripts/dist build build/dist

# The release, checked as a user receives it (tests/check-dist) and made again to the same bytes.
dist: release-files
	./tests/check-dist build/dist
	./tests/check-reproducible --release build build/dist

# The report and its plot go to build/; bench-readme also puts them into docs/performance.md and
# docs/, which it does only from a clean checkout, naming its commit. The program-level figures
# (the program at rest, hidden and moving beside the minimal window; latency) and the page's cold
# start-up against its floor in headless Chromium (scripts/bench-page) are measured first.
define benchmarks
@$(MAKE) --no-print-directory build/release/build.ninja
cmake --build --preset release --target danglewick_bench danglewick minimal_window frametiming
./scripts/frame-timing
./scripts/latency --label "the release build"
@$(MAKE) --no-print-directory build/web/build.ninja
cmake --build --preset web --target page floorpage
./scripts/bench-page
endef

bench:
	$(call setup,bench)
	$(benchmarks)
	./scripts/bench-report

bench-readme:
	$(call setup,bench)
	$(benchmarks)
	./scripts/bench-report --readme

screenshot:
	$(call setup,shots)
	$(program)
	./scripts/screenshot build/program/src/danglewick docs/screenshot.png

animation:
	$(call setup,shots)
	$(program)
	./scripts/animation build/program/src/danglewick docs/animation.webp

# The release's package is made here (Debian 12) and installed there; then a clone of HEAD follows
# the README. After make dist, the release's files are only packed again.
debian13: release-files
	$(call setup,debian13)
	./scripts/debian13 build/dist/danglewick_*_$$(dpkg --print-architecture).deb

clean:
	rm -rf build

