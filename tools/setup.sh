#!/usr/bin/env bash
# Installs the Debian packages a build needs (only those missing) and configures a build folder.
# Usage: tools/setup.sh play|test
set -euo pipefail
kind=${1:-test}
top=$(cd "$(dirname "$0")/.." && pwd)

# The program writes record sheets as PDF itself: cairo, FreeType and the font it embeds.
packages=(cmake ninja-build g++ libsqlite3-dev libcairo2-dev libfreetype-dev fonts-dejavu-core pkg-config)
if [ "$kind" = test ]; then
  packages+=(libgtest-dev libgmock-dev libbenchmark-dev sqlite3 tmux clang libclang-rt-14-dev
    poppler-utils)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi
