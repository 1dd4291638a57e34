#!/usr/bin/env bash
# Installs what is missing, builds, and runs the program on the built-in
# simulated tester (a multi-board tester with 2 x 4 heads). With a display the
# window opens beside the simulated tester's control window; without one the
# program runs under Xvfb, saves a screenshot once the first verdicts are drawn,
# prints its path and exits.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
# Every option is given, so a build/ configured by scripts/test.sh is set right
# (and a later scripts/test.sh turns the tests back on the same way).
"$root/scripts/build.sh" build -DVELTRA_BUILD_GUI=ON -DVELTRA_BUILD_TESTS=OFF
program="$root/build/app/veltraconduct"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$program" --simulate multi:2x4 "$@"
fi

shot="${VELTRA_SCREENSHOT:-$root/build/veltraconduct-simulated.png}"
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
xvfb-run -a -s "-screen 0 1920x1080x24" \
  "$program" --simulate multi:2x4 --screenshot "$shot" "$@"
