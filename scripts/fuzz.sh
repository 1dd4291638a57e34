#!/usr/bin/env bash
# Builds the fuzz targets with clang into build-fuzz and runs them.
#
#   fuzz.sh              every input of the committed corpus (fuzz/corpus/) once:
#                        a quick regression pass; fails on any crash, sanitizer
#                        report, failed check or hang
#   fuzz.sh --minutes N  fuzzes for N minutes in all (shared by the targets),
#                        growing a working corpus in build-fuzz/corpus/ that
#                        starts from the committed one; stops at the first
#                        finding, which lands in build-fuzz/artifacts/
#   fuzz.sh --merge      folds the working corpus into the committed one: at
#                        most 100 inputs per target covering the most edges,
#                        plus the finding_* reproducers, which always stay
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-fuzz"
targets=(device_link_fuzzer session_fuzzer image_file_fuzzer ini_file_fuzzer)

usage() { sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; }

mode=regression
minutes=0
while [ $# -gt 0 ]; do
  case "$1" in
    --minutes) mode=fuzz; minutes=${2:?--minutes needs a number}; shift 2 ;;
    --minutes=*) mode=fuzz; minutes=${1#--minutes=}; shift ;;
    --merge) mode=merge; shift ;;
    -h|--help) usage; exit 0 ;;
    *) echo "fuzz.sh: unknown argument $1" >&2; usage >&2; exit 2 ;;
  esac
done
if [ "$mode" = fuzz ] && ! [[ "$minutes" =~ ^[0-9]+$ && "$minutes" -gt 0 ]]; then
  echo "fuzz.sh: --minutes takes a whole number above 0" >&2
  exit 2
fi

command -v clang++ >/dev/null || { echo "fuzz.sh: clang++ not found (scripts/install-deps.sh)" >&2; exit 1; }

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELTRA_BUILD_GUI=OFF -DVELTRA_BUILD_TESTS=OFF -DVELTRA_FUZZ=ON >/dev/null
cmake --build "$build" --target "${targets[@]}" -j "$(nproc)"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
# A run of one input takes milliseconds; ten seconds is a hang.
common=(-timeout=10 -rss_limit_mb=2048)

case "$mode" in
  regression)
    for t in "${targets[@]}"; do
      corpus="$root/fuzz/corpus/$t"
      [ -d "$corpus" ] || { echo "fuzz.sh: no corpus at $corpus" >&2; exit 1; }
      echo "== $t over $(find "$corpus" -type f | wc -l) inputs"
      # -runs=0: run the corpus once, no mutation; nothing is written back.
      "$build/fuzz/$t" "${common[@]}" -runs=0 "$corpus"
    done
    ;;
  fuzz)
    seconds=$(( minutes * 60 / ${#targets[@]} ))
    [ "$seconds" -gt 0 ] || seconds=1
    workers=$(( $(nproc) < 2 ? $(nproc) : 2 ))
    mkdir -p "$build/artifacts"
    for t in "${targets[@]}"; do
      work="$build/corpus/$t"
      mkdir -p "$work"
      cp -n "$root/fuzz/corpus/$t"/* "$work"/ 2>/dev/null || true
      echo "== $t for $seconds s with $workers workers"
      "$build/fuzz/$t" "${common[@]}" -fork="$workers" -max_total_time="$seconds" \
        -artifact_prefix="$build/artifacts/$t-" "$work"
    done
    echo "working corpus in $build/corpus; fold it in with: scripts/fuzz.sh --merge"
    ;;
  merge)
    for t in "${targets[@]}"; do
      committed="$root/fuzz/corpus/$t"
      work="$build/corpus/$t"
      mkdir -p "$committed"
      sources=("$committed")
      [ -d "$work" ] && sources+=("$work")
      fresh=$(mktemp -d)
      # Edges only (no hit counts), then at most 100 inputs by greedy cover.
      "$build/fuzz/$t" "${common[@]}" -merge=1 -use_counters=0 \
        -merge_control_file="$fresh/control" "$fresh" "${sources[@]}" >/dev/null 2>&1
      mkdir "$fresh/picked"
      echo "== $t: $(python3 "$root/fuzz/trim_corpus.py" "$fresh/control" "$fresh/picked" 100)"
      # Named inputs (the reproducers of past findings) always stay.
      find "$committed" -type f ! -name 'finding_*' -delete
      cp -n "$fresh/picked"/* "$committed"/
      rm -rf "$fresh"
    done
    ;;
esac
