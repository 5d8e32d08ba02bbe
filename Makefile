# The two commands of the project: `make run` starts the virtual camera,
# `make check` runs every test. Both install the Debian packages they lack first.
#
# Stages of `make check`, each a target of its own:
#   check-native  warnings as errors, the whole suite
#   check-asan    AddressSanitizer + UndefinedBehaviorSanitizer, the whole suite
#   check-tsan    ThreadSanitizer, the whole suite
#   check-armhf   32-bit ARM cross-build, the unit tests under qemu-arm
#   check-armhf-clients  the conformance clients against the ARM daemon under qemu-arm

SHELL := /bin/bash
JOBS ?= $(shell nproc)
BUILD ?= build
# Arguments for the launcher: make run ARGS="--listen 127.0.0.1:8081"
ARGS ?=
# Warnings are errors in every stage (WERROR=OFF for a quick local try).
WERROR ?= ON

CTEST := scripts/run-ctest
CONFIGURE = mkdir -p $(BUILD) && cmake -S . -B $(BUILD)/$(1) -DONVIF_WERROR=$(WERROR) -DCMAKE_INSTALL_PREFIX=/usr $(2) >$(BUILD)/$(1).configure.log 2>&1 || { cat $(BUILD)/$(1).configure.log; exit 1; }
COMPILE = cmake --build $(BUILD)/$(1) -j$(JOBS) $(if $(2),--target $(2))

# Tests that start processes of their own (camsim, onvifd, nginx, camrtsp) or need
# network namespaces, and the Python conformance tests (which check the native
# daemon): their labels, as tests/CMakeLists.txt writes the expression; the
# armhf stage runs only the unit tests.
ARMHF_EXCLUDE = $$(cat $(BUILD)/armhf/process_labels)
# Death tests in the "threadsafe" style re-execute the test program, and
# qemu-user cannot start an ARM program without binfmt_misc: they run natively.
ARMHF_EXCLUDE_TESTS := DeathTest

# camrtsp (the RTSP stand-in) is left out where it cannot be checked: under
# ThreadSanitizer every hand-over through GStreamer's own locks, which the
# sanitizer cannot see, reads as a race; the camera's cross build has no
# GStreamer. Its device reads are plain C++ and tested in every stage.
ASAN_FLAGS := -DONVIF_SANITIZE=address,undefined -DONVIF_BUILD_BENCH=OFF
TSAN_FLAGS := -DONVIF_SANITIZE=thread -DONVIF_BUILD_BENCH=OFF -DONVIF_BUILD_RTSP=OFF
ARMHF_FLAGS := -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/toolchain-armhf.cmake -DONVIF_BUILD_BENCH=OFF \
  -DONVIF_BUILD_RTSP=OFF

# Fuzzing with libFuzzer (not part of check): make fuzz FUZZ_RUNS=10000000
# FUZZ_SECONDS=600 FUZZ_JOBS=3 FUZZ_MAX_LEN=16384 FUZZ_TARGETS="http_intake digest_header".
FUZZ_RUNS ?= 1000000
FUZZ_SECONDS ?= 0
FUZZ_JOBS ?= 1
FUZZ_MAX_LEN ?= 0
FUZZ_TARGETS ?=

.PHONY: all deps deps-armhf build run check check-native check-asan check-tsan check-armhf \
  check-armhf-clients fuzz clean \
  package package-armhf

all: build

deps:
	@scripts/install-deps

deps-armhf:
	@scripts/install-deps --armhf

build: deps
	@$(call CONFIGURE,native,)
	@$(call COMPILE,native,)

run: build
	scripts/virtual-camera --build $(BUILD)/native $(ARGS)

check-native: build
	@$(CTEST) native $(BUILD)/native -j$(JOBS)

check-asan: deps
	@$(call CONFIGURE,asan,$(ASAN_FLAGS))
	@$(call COMPILE,asan,)
	@$(CTEST) asan $(BUILD)/asan -j$(JOBS)

check-tsan: deps
	@$(call CONFIGURE,tsan,$(TSAN_FLAGS))
	@$(call COMPILE,tsan,)
	@scripts/tsan-run $(BUILD)/tsan $(CTEST) tsan $(BUILD)/tsan -j$(JOBS)

check-armhf: deps-armhf
	@$(call CONFIGURE,armhf,$(ARMHF_FLAGS))
	@$(call COMPILE,armhf,)
	@$(CTEST) armhf $(BUILD)/armhf -j$(JOBS) -LE "$(ARMHF_EXCLUDE)" -E '$(ARMHF_EXCLUDE_TESTS)'

# The conformance tests (python-zeep on the official WSDLs, the schema checks
# of every reply) against the camera's ARM daemon, run under qemu-arm in a
# virtual camera whose camsim, nginx and streams are the native build's: the
# clients check the binary the camera runs, the one make package-armhf ships.
check-armhf-clients: build deps-armhf
	@$(call CONFIGURE,armhf,$(ARMHF_FLAGS))
	@$(call COMPILE,armhf,onvifd)
	@ONVIF_TEST_ARCH=armhf ONVIF_TEST_ONVIFD=$(CURDIR)/$(BUILD)/armhf/onvifd \
	  $(CTEST) --log-dir $(BUILD)/armhf-clients armhf-clients $(BUILD)/native -j$(JOBS) -L conformance -L e2e

# All stages, even after one fails, then one summary over all of them.
STAGES := native asan tsan armhf armhf-clients
check:
	@failed=; for s in $(STAGES); do \
	  start=$$(date +%s); \
	  echo "=== stage $$s"; rm -f $(BUILD)/$$s/ctest.log; \
	  $(MAKE) --no-print-directory check-$$s || failed="$$failed $$s"; \
	  echo "=== stage $$s: $$(( $$(date +%s) - start )) s"; \
	done; \
	scripts/ctest-summary --list $(BUILD)/passed-on-rerun.txt $(foreach s,$(STAGES),$(BUILD)/$(s)/ctest.log); \
	if [ -n "$$failed" ]; then echo "check: failed stages:$$failed"; exit 1; fi

# Debian packages of the daemon and its settings file (cmake/install.cmake):
# build/native/onvifd_<version>_<arch>.deb and build/armhf/onvifd_<version>_armhf.deb,
# from the same build folders (and so the same binaries) that make check tests.
package: build
	@cd $(BUILD)/native && cpack -G DEB

package-armhf: deps-armhf
	@$(call CONFIGURE,armhf,$(ARMHF_FLAGS))
	@$(call COMPILE,armhf,onvifd)
	@cd $(BUILD)/armhf && cpack -G DEB

fuzz:
	@scripts/install-deps --fuzz
	@JOBS=$(JOBS) scripts/fuzz --runs $(FUZZ_RUNS) --seconds $(FUZZ_SECONDS) --jobs $(FUZZ_JOBS) \
	  --max-len $(FUZZ_MAX_LEN) $(FUZZ_TARGETS)

clean:
	rm -rf $(BUILD)

