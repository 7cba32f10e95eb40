# PaperLantern: `make run` starts the organiser in ./run/, `make test` runs every test twice
# (plain, then with AddressSanitizer and UndefinedBehaviorSanitizer), `make fuzz` runs the
# libFuzzer targets of tests/fuzz/ for FUZZ_SECONDS each, `make bench` measures speed and
# memory against their limits.

PACKAGES := cmake g++ make pkg-config libsdl2-dev libfreetype-dev fonts-pc libpng-dev \
            googletest libgtest-dev xvfb xdotool xauth libcups2-dev cups clang-format \
            desktop-file-utils systemd appstream man-db groff-base libical-dev python3-vobject \
            python3-icalendar vdirsyncer radicale khal khard unicode-data locales-all \
            libnotify-dev dunst
# `make fuzz` builds with clang++ and libFuzzer (in libclang-rt-14-dev), not with g++.
FUZZ_PACKAGES := cmake make pkg-config libsdl2-dev libfreetype-dev fonts-pc libpng-dev \
                 libcups2-dev libical-dev unicode-data clang-14 libclang-rt-14-dev
# `make bench` also needs the X damage extension's headers (it watches the window's first
# frame) and the calendar programs it compares with.
BENCH_PACKAGES := $(PACKAGES) libxdamage-dev remind calcurse
BUILD := build
SANITIZE_BUILD := build-sanitize
FUZZ_BUILD := build-fuzz
FUZZ_CXX ?= clang++-14
FUZZ_SECONDS ?= 60
FUZZ_TARGETS := NoteFiles PhoneFile Settings Help Script VCard ICalendar Csv
PREFIX ?= /usr/local
# What `make install` installed (DESTDIR included), for `make uninstall`.
INSTALLED_LIST ?= $(BUILD)/installed-files.txt
JOBS ?= $(shell nproc)

.PHONY: all deps fuzz-deps bench-deps build run test sweep fuzz bench golden format format-check install \
        install-built uninstall clean

all: build

deps:
	@sh tools/install-deps.sh $(PACKAGES)

fuzz-deps:
	@sh tools/install-deps.sh $(FUZZ_PACKAGES)

bench-deps:
	@sh tools/install-deps.sh $(BENCH_PACKAGES)

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=$(PREFIX) >/dev/null
	cmake --build $(BUILD) -j$(JOBS)

# Only the window program is built: the test suite waits for `make test`.
run: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=$(PREFIX) >/dev/null
	cmake --build $(BUILD) -j$(JOBS) --target paperlantern
	mkdir -p run
	cp -u data/HELP.DAT run/HELP.DAT
	$(BUILD)/paperlantern --data-dir run

test: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPAPERLANTERN_WERROR=ON >/dev/null
	cmake --build $(BUILD) -j$(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)
	cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=Debug -DPAPERLANTERN_WERROR=ON -DPAPERLANTERN_SANITIZE=ON >/dev/null
	cmake --build $(SANITIZE_BUILD) -j$(JOBS)
	cd $(SANITIZE_BUILD) && ctest --output-on-failure -j$(JOBS)

# The fault-injection sweeps in their full form: every N of every fault form for each scripted
# run of the organiser and each scenario of paperlantern-data (make test runs a sample). A
# failing run is kept in $(BUILD)/sweep-failures/.
sweep: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD) -j$(JOBS) --target paperlantern_tests paperlantern-headless paperlantern-data
	PAPERLANTERN_SWEEP=full $(BUILD)/tests/paperlantern_tests --gtest_filter='Sweep*:DataSweep*'

# Every fuzzing target for FUZZ_SECONDS over a copy of its corpus, all at once; the findings
# stay in $(FUZZ_BUILD)/fuzz-runs/TARGET/findings/ and any finding fails the run.
fuzz: fuzz-deps
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=$(FUZZ_CXX) \
	    -DPAPERLANTERN_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null
	cmake --build $(FUZZ_BUILD) -j$(JOBS) --target $(addsuffix Fuzz,$(FUZZ_TARGETS))
	bash tests/fuzz/run-fuzzers.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_TARGETS)

# The benchmark table of bench/Bench.cpp on the RelWithDebInfo programs (about two minutes);
# it fails when a row misses its goal by more than the noise margin it prints.
bench: bench-deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD) -j$(JOBS) --target paperlantern paperlantern-headless paperlantern-bench
	$(BUILD)/paperlantern-bench

# Rewrites tests/fixtures/golden/*.png from the screens drawn now; look at each changed picture
# before committing it.
golden: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD) -j$(JOBS) --target paperlantern_tests paperlantern-headless
	PAPERLANTERN_REWRITE_GOLDEN=1 $(BUILD)/tests/paperlantern_tests --gtest_filter='*GoldenScreens*'

# Every C++ file of the tree in the committed .clang-format style.
format: deps
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

format-check: deps
	git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror

# Installs under PREFIX (and DESTDIR when set): both programs, the help file, the launcher
# entry, icons and metainfo, the manual pages, LICENSE and CREDITS, and the notifier's
# systemd user unit and XDG autostart entry (in /etc/xdg/autostart for PREFIX=/usr).
install: build
	@$(MAKE) --no-print-directory install-built

# The install step alone, of what $(BUILD) holds now.
install-built:
	cmake --install $(BUILD) --prefix $(PREFIX)
	sed 's|^|$(DESTDIR)|' $(BUILD)/install_manifest.txt > $(INSTALLED_LIST)

# Removes every file the last `make install` installed.
uninstall:
	@sh tools/uninstall.sh $(INSTALLED_LIST)

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(FUZZ_BUILD)
