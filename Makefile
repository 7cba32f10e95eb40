# PaperLantern: `make run` starts the organiser in ./run/, `make test` runs every test twice
# (plain, then with AddressSanitizer and UndefinedBehaviorSanitizer).

PACKAGES := cmake g++ make pkg-config libsdl2-dev libfreetype-dev fonts-pc libpng-dev \
            googletest libgtest-dev xvfb xdotool xauth libcups2-dev cups clang-format
BUILD := build
SANITIZE_BUILD := build-sanitize
PREFIX ?= /usr/local
JOBS ?= $(shell nproc)

.PHONY: all deps build run test sweep golden format format-check install clean

all: build

deps:
	@sh tools/install-deps.sh $(PACKAGES)

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=$(PREFIX) >/dev/null
	cmake --build $(BUILD) -j$(JOBS)

run: build
	mkdir -p run
	cp -u data/HELP.DAT run/HELP.DAT
	cd run && ../$(BUILD)/paperlantern

test: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPAPERLANTERN_WERROR=ON >/dev/null
	cmake --build $(BUILD) -j$(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)
	cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=Debug -DPAPERLANTERN_WERROR=ON -DPAPERLANTERN_SANITIZE=ON >/dev/null
	cmake --build $(SANITIZE_BUILD) -j$(JOBS)
	cd $(SANITIZE_BUILD) && ctest --output-on-failure -j$(JOBS)

# The fault-injection sweep in its full form: every N of every fault form for each scripted
# run (make test runs a sample). A failing run is kept in $(BUILD)/sweep-failures/.
sweep: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD) -j$(JOBS) --target paperlantern_tests paperlantern-headless
	PAPERLANTERN_SWEEP=full $(BUILD)/tests/paperlantern_tests --gtest_filter='Sweep*'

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

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD)
