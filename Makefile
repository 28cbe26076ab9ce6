# make test : install packages if needed, build, run every test.
# make run  : install packages if needed, build, start the program on ruv/default.par.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: deps configure build test run bench clean

deps:
	@sh scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release > /dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# Builds the program with the data beside it (RME/, ruv/, help/) and starts it on the default
# parameters. The program needs a display; without one it says how to use a virtual one.
run: configure
	@targets="tessalin tessalin_data"; \
	 if cmake --build $(BUILD) --target help 2>/dev/null | grep ' tessalin_rme$$' > /dev/null; then \
	   targets="$$targets tessalin_rme"; fi; \
	 cmake --build $(BUILD) -j $(JOBS) --target $$targets
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "make run: no display (neither DISPLAY nor WAYLAND_DISPLAY is set)."; \
	  echo "Start Tessalin on a virtual X display instead:"; \
	  echo "    xvfb-run -a make run"; \
	  echo "or, once built:"; \
	  echo "    cd $(BUILD)/bin && xvfb-run -a ./tessalin ruv/default.par"; \
	  exit 1; \
	fi
	@cd $(BUILD)/bin && ./tessalin ruv/default.par

bench: build
	@for b in $(BUILD)/bin/bench_*; do $$b; done

clean:
	rm -rf $(BUILD)
