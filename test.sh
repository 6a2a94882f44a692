#!/usr/bin/env bash
# Builds everything (installing what the build needs) and runs every test: the player's build
# (the one run.sh makes, with g++ and with clang), the normal build, the same tests under the
# address and undefined-behaviour sanitizers, and the fuzz targets. Warnings are errors here.
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
jobs=$(nproc)
"$top/tools/setup.sh" test

configure() { # folder, then cmake options; the compilers come from CC/CXX
  cmake -S "$top" -B "$top/$1" -G Ninja -DKESTRAND_WERROR=ON "${@:2}" >/dev/null
}
# The player's configuration comes from the same file run.sh uses.
configure build-play-ci -C "$top/cmake/play.cmake"
CC=clang CXX=clang++ configure build-play-clang -C "$top/cmake/play.cmake"
configure build -DKESTRAND_PLAY_BUILD="$top/build-play-ci"
configure build-asan -DKESTRAND_SANITIZE=ON -DKESTRAND_BENCH=OFF
CC=clang CXX=clang++ configure build-fuzz -DKESTRAND_FUZZ=ON -DKESTRAND_TESTS=OFF -DKESTRAND_BENCH=OFF

echo "== build: the player's build (g++, clang) and the normal build"
ninja -C "$top/build-play-ci" -j "$jobs" kestrand kestrand-data shipped_data
ninja -C "$top/build-play-clang" -j "$jobs" kestrand kestrand-data shipped_data
ninja -C "$top/build" -j "$jobs"

# The sanitizer build compiles while the normal tests run; its output is shown when it is done.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
ninja -C "$top/build-asan" -j "$jobs" >"$log" 2>&1 &
asan_build=$!

echo "== tests"
(cd "$top/build" && ctest -j "$jobs" --output-on-failure)

echo "== tests under sanitizers"
wait "$asan_build" || { cat "$log"; echo "the sanitizer build failed"; exit 1; }
(cd "$top/build-asan" && ctest -j "$jobs" --output-on-failure)

echo "== fuzz targets"
targets=$(ninja -C "$top/build-fuzz" -t targets all | sed -n 's/^\(fuzz_[A-Za-z0-9_]*\): .*/\1/p' | sort -u)
[ -z "$targets" ] || ninja -C "$top/build-fuzz" -j "$jobs" $targets
# The targets run side by side, ten seconds each.
pids=()
for f in "$top"/build-fuzz/fuzz_*; do
  [ -x "$f" ] || continue
  corpus=$(mktemp -d)
  ("$f" -max_total_time=10 -timeout=5 -rss_limit_mb=2048 "$corpus" >"$corpus.log" 2>&1 || {
    echo "fuzz target $(basename "$f") failed:"; tail -40 "$corpus.log"; exit 1; }
   echo "$(basename "$f"): $(grep -E '^(#[0-9]+|Done)' "$corpus.log" | tail -1)"
   rm -rf "$corpus" "$corpus.log") &
  pids+=($!)
done
failed=0
for i in "${!pids[@]}"; do wait "${pids[$i]}" || failed=1; done
[ "$failed" -eq 0 ] || exit 1
echo "fuzz targets run: ${#pids[@]}"
