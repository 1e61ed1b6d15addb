#!/usr/bin/env bash
# Builds everything and runs the whole test suite: the Release build's unit and
# host-level tests (on a bare virtual X server, and the suites named
# ...UnderWindowManager on one of their own with a window manager, see
# tests/with-window-manager.sh), then the unit tests (the state fuzz test among
# them) and the host-level state tests again in a Debug build with
# AddressSanitizer and UndefinedBehaviorSanitizer, then the tests that run the product's code on
# several threads in a build with ThreadSanitizer.
source "$(dirname "$0")/scripts/common.sh"

install_packages

# The bare virtual X server: one screen as large as the window tests assume.
XVFB_SCREEN=(-s "-screen 0 2560x1600x24")

echo "==> Release build"
configure_and_build "$ROOT/build" Release
(cd "$ROOT/build" && xvfb-run -a "${XVFB_SCREEN[@]}" ctest --output-on-failure --timeout 900)

echo "==> Debug build with AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S "$ROOT" -B "$ROOT/build-asan" -DCMAKE_BUILD_TYPE=Debug -DQUORIL_SANITIZE=ON \
      -DQUORIL_BUILD_BENCHMARKS=OFF
cmake --build "$ROOT/build-asan" --parallel "$JOBS" --target QuorilTests QuorilHostTests
# Every unit test, and the host-level tests that hand crafted states to the bundle
# (built with the sanitizers too); the host's windows and the bare-host tests
# run in the Release build only.
ASAN_SKIPPED='^(Host[A-Za-z]*OnScreen\.|HostUnderWindowManager$|HostWindowFitsA)|_NOT_BUILT$'
(cd "$ROOT/build-asan" && UBSAN_OPTIONS=print_stacktrace=1 \
    xvfb-run -a "${XVFB_SCREEN[@]}" ctest --output-on-failure --timeout 1800 -E "$ASAN_SKIPPED")

echo "==> Build with ThreadSanitizer: the tests that run the product's code on several threads"
cmake -S "$ROOT" -B "$ROOT/build-tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORIL_TSAN=ON \
      -DQUORIL_BUILD_HOST=OFF -DQUORIL_BUILD_BENCHMARKS=OFF
cmake --build "$ROOT/build-tsan" --parallel "$JOBS" --target QuorilTests
# Rendering, preset loads and state saves at once; listings of the folder cache
# from several threads and while a file is swapped; the submissions' threads, their
# cancellers and the unload that waits for them; the editor opened and closed, and
# automated, while the host renders. Address-space randomisation off:
# ThreadSanitizer's fixed shadow layout clashes with the high mmap randomisation of
# recent kernels. Any report fails the run.
TSAN_TESTS='^(PresetConcurrency|PresetFolderCache|SubmitPreset|SubmissionCancel|SubmissionNetwork|EditorLifetime)\.'
TSAN_TESTS+='|^UserPresets\.APipeSwappedInUnderAPresetWhileListingNeverBlocks$'
TSAN_TESTS+='|^EditorValueTexts\.SyncFollowsAutomationFromAnotherThread$'
(cd "$ROOT/build-tsan" && TSAN_OPTIONS="halt_on_error=1 exitcode=66" \
    setarch "$(uname -m)" -R xvfb-run -a "${XVFB_SCREEN[@]}" ctest --output-on-failure --timeout 900 -R "$TSAN_TESTS")
