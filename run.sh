#!/usr/bin/env bash
# Builds KESTRAND (installing what the build needs) and starts it in play/, which holds the
# player's data files. The shipped tables are copied there only when missing.
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
"$top/tools/setup.sh" play
# Quiet when all goes well; the whole output when the build fails.
quiet() { local out; out=$("$@" 2>&1) || { printf '%s\n' "$out" >&2; exit 1; }; }
# The player's configuration lives in one file, which test.sh builds too.
quiet cmake -S "$top" -B "$top/build-play" -G Ninja -C "$top/cmake/play.cmake"
quiet ninja -C "$top/build-play" kestrand shipped_data
mkdir -p "$top/play"
for f in WEP1.DAT ENGINES.DAT INTERNAL.DAT; do
  [ -e "$top/play/$f" ] || cp "$top/build-play/shipped/$f" "$top/play/$f"
done
cd "$top/play"
exec "$top/build-play/kestrand"
