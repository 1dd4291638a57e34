#!/usr/bin/env bash
# Installs what is missing, builds, and runs the program on the simulated tester.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" build -DVELTRA_BUILD_TESTS=OFF
ctl="$root/build/cli/veltractl"
echo "== veltractl --simulate single info"
"$ctl" --simulate single info
echo "== veltractl --simulate single raw"
"$ctl" --simulate single raw
