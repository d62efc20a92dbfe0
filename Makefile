# Set-up is two commands: `make run` and `make test`. Everything else is for developers.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc)
# Paths below the checkout count as relative, so clones in other folders share the cache.
export CCACHE_BASEDIR ?= $(CURDIR)
export CCACHE_NOHASHDIR ?= 1
# Precompiled headers are cached only when ccache overlooks what they change by design.
export CCACHE_SLOPPINESS ?= pch_defines,time_macros,include_file_mtime,include_file_ctime

.PHONY: run test bench fuzz deps configure build install sanitize-test tsan-test format clean

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	$(BUILD_DIR)/src/app/Glossmere

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# The program, its data library and the desktop files under PREFIX (DESTDIR for staging).
PREFIX ?= /usr/local
install: build
	cmake --install $(BUILD_DIR) --prefix $(PREFIX)
	@if [ -z "$(DESTDIR)" ]; then \
		command -v update-mime-database >/dev/null && update-mime-database $(PREFIX)/share/mime || true; \
		command -v update-desktop-database >/dev/null && update-desktop-database -q $(PREFIX)/share/applications || true; \
	fi

# The same tests once more under AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize-test:
	$(MAKE) test BUILD_DIR=build-sanitize BUILD_TYPE=Debug CMAKE_FLAGS=-DGM_SANITIZE=ON

# The store's tests under ThreadSanitizer: contexts saved on worker threads into a parent, and
# the library's readers on connections of their own beside its saves.
# Qt itself is not instrumented; cmake/tsan-suppressions.txt names what that hides.
tsan-test: deps
	@cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGM_TSAN=ON >/dev/null
	@cmake --build build-tsan -j $(JOBS) --target \
	  $$(cmake --build build-tsan --target help | sed -n 's/^\(test_data_store_[A-Za-z0-9_]*\|test_data_database_TestGMLibraryReaderPool\):.*/\1/p')
	cd build-tsan && TSAN_OPTIONS="die_after_fork=0 halt_on_error=1 second_deadlock_stack=1 \
	  suppressions=$(CURDIR)/cmake/tsan-suppressions.txt" ctest --output-on-failure -j $(JOBS) -R '^data\.(store\.|database\.TestGMLibraryReaderPool$$)'

bench:
	$(MAKE) build BUILD_DIR=build-bench BUILD_TYPE=Release CMAKE_FLAGS=-DGM_BUILD_BENCH=ON
	@for b in build-bench/bench/Bench*; do \
		if [ -f "$$b" ] && [ -x "$$b" ]; then QT_QPA_PLATFORM=offscreen "$$b" || exit 1; fi; \
	done

# libFuzzer targets over the readers (clang and the sanitizers; not needed by `make test`),
# each run FUZZ_SECONDS over its checked-in seed corpus.
FUZZ_SECONDS ?= 60
fuzz: deps
	@command -v clang++ >/dev/null || { echo "make fuzz needs clang and libclang-rt-dev"; exit 1; }
	@cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGM_BUILD_FUZZ=ON -DGM_SANITIZE=ON \
	  -DBUILD_TESTING=OFF -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
	@cmake --build build-fuzz -j $(JOBS) --target gm_fuzz_targets
	@for f in build-fuzz/fuzz/Fuzz*; do [ -f "$$f" ] && [ -x "$$f" ] || continue; n=$$(basename $$f); mkdir -p build-fuzz/corpus/$$n; \
	  d=""; [ -f fuzz/$$n.dict ] && d="-dict=fuzz/$$n.dict"; \
	  "$$f" -max_total_time=$(FUZZ_SECONDS) -rss_limit_mb=2048 -timeout=10 $$d build-fuzz/corpus/$$n fuzz/corpus/$$n || exit 1; done

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf build build-sanitize build-bench build-tsan
