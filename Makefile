# make run   - installs what is missing, builds, and runs the game (or the engine sample)
# make test  - installs what is missing, builds, and runs every test headless
# make bench - builds in Release and runs the benchmarks
# make fuzz  - builds the libFuzzer targets (every fuzz_* program) with clang into build-fuzz/
BUILD      ?= build
BENCH_BUILD ?= build-release
JOBS       ?= $(shell nproc)
GENERATOR  := -G Ninja
RUN_ARGS   ?=
# Each benchmark runs this many times; the median is the figure to quote.
BENCH_ARGS ?= --benchmark_repetitions=5 --benchmark_display_aggregates_only=true

.PHONY: run test bench deps configure build clean fuzz

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@if [ -x $(BUILD)/Classes/dapplegrove ]; then exec $(BUILD)/Classes/dapplegrove $(RUN_ARGS); \
	 else exec $(BUILD)/samples/owsample $(RUN_ARGS); fi

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: deps
	@cmake -S . -B $(BENCH_BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=Release -DOW_BUILD_TESTS=OFF >/dev/null
	@cmake --build $(BENCH_BUILD) -j $(JOBS)
	@for b in $(BENCH_BUILD)/bench/bench_*; do echo "== $$b"; $$b $(BENCH_ARGS); done

fuzz: deps
	@cmake -S . -B build-fuzz $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug -DOW_FUZZ=ON -DOW_BUILD_TESTS=OFF \
	  -DOW_BUILD_BENCH=OFF -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
	@cmake --build build-fuzz -j $(JOBS)

clean:
	rm -rf $(BUILD) $(BENCH_BUILD) build-fuzz
