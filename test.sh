#!/usr/bin/env bash
# Builds everything (installing what the build needs) and runs every test: the normal build,
# the same tests under the address and undefined-behaviour sanitizers, and the fuzz targets.
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
jobs=$(nproc)
"$top/tools/setup.sh" test

echo "== build"
cmake -S "$top" -B "$top/build" -G Ninja >/dev/null
ninja -C "$top/build" -j "$jobs"
echo "== tests"
(cd "$top/build" && ctest -j "$jobs" --output-on-failure)

echo "== tests under sanitizers"
cmake -S "$top" -B "$top/build-asan" -G Ninja -DKESTRAND_SANITIZE=ON -DKESTRAND_BENCH=OFF >/dev/null
ninja -C "$top/build-asan" -j "$jobs"
(cd "$top/build-asan" && ctest -j "$jobs" --output-on-failure)

echo "== fuzz targets"
CC=clang CXX=clang++ cmake -S "$top" -B "$top/build-fuzz" -G Ninja -DKESTRAND_FUZZ=ON \
  -DKESTRAND_TESTS=OFF -DKESTRAND_BENCH=OFF >/dev/null
targets=$(ninja -C "$top/build-fuzz" -t targets all | sed -n 's/^\(fuzz_[A-Za-z0-9_]*\): .*/\1/p' | sort -u)
[ -z "$targets" ] || ninja -C "$top/build-fuzz" -j "$jobs" $targets
fuzzed=0
for f in "$top"/build-fuzz/fuzz_*; do
  [ -x "$f" ] || continue
  corpus=$(mktemp -d)
  "$f" -max_total_time=10 -timeout=5 -rss_limit_mb=2048 "$corpus" >"$corpus.log" 2>&1 || {
    echo "fuzz target $(basename "$f") failed:"; tail -40 "$corpus.log"; exit 1; }
  echo "$(basename "$f"): $(grep -E '^(#[0-9]+|Done)' "$corpus.log" | tail -1)"
  rm -rf "$corpus" "$corpus.log"
  fuzzed=$((fuzzed + 1))
done
echo "fuzz targets run: $fuzzed"
