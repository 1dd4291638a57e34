#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite: the normal
# build (with the short soak), then the core again under AddressSanitizer +
# UndefinedBehaviorSanitizer and under ThreadSanitizer, then the widget tests
# and the short soak under ThreadSanitizer; the fuzz targets run over their
# corpus before that last stage. Any failure or sanitizer report fails the run.
# A long soak: see tests/soak/README.md; long fuzzing: scripts/fuzz.sh --minutes N.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/tsan.supp"

run_ctest() {
  ctest --test-dir "$root/$1" --output-on-failure --no-tests=error -j "$(nproc)" --timeout 300 "${@:2}"
}

echo "== formatting"
(cd "$root" && git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror)

echo "== build and test"
# Every option is given, so a build/ configured by scripts/run.sh is set right.
"$root/scripts/build.sh" build -DVELTRA_BUILD_GUI=ON -DVELTRA_BUILD_TESTS=ON -DVELTRA_BUILD_BENCH=ON
run_ctest build

echo "== core under address,undefined"
"$root/scripts/build.sh" build-asan -DVELTRA_SANITIZE=address,undefined -DVELTRA_BUILD_GUI=OFF \
  -DVELTRA_BUILD_TESTS=ON
run_ctest build-asan -L core

echo "== core under thread"
"$root/scripts/build.sh" build-tsan -DVELTRA_SANITIZE=thread -DVELTRA_BUILD_GUI=OFF \
  -DVELTRA_BUILD_TESTS=ON
run_ctest build-tsan -L core

echo "== fuzz targets over their corpus"
"$root/scripts/fuzz.sh"

echo "== widgets and soak under thread"
# Qt and GLib are not instrumented: tests/tsan.supp excuses only what their own
# code does (called_from_lib), never a report with a frame of ours, so a race in
# our GUI-thread code fails this stage.
"$root/scripts/build.sh" build-tsan-gui -DVELTRA_SANITIZE=thread -DVELTRA_BUILD_GUI=ON \
  -DVELTRA_BUILD_TESTS=ON -DVELTRA_BUILD_BENCH=OFF
run_ctest build-tsan-gui -L 'widget|soak'
