#!/bin/sh
# Remakes res/tovan.ico from a frame the animation draws (needs a native g++ and ImageMagick).
# The icon is committed, so builds need neither.
set -e
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
g++ -std=c++17 -O2 -ffp-contract=off -I"$root" -o "$work/make_icon" "$here/make_icon.cpp" \
    "$root"/common/*.cpp "$root"/image/*.cpp "$root"/spiral/*.cpp
"$work/make_icon" 256 "${1:-7}" "${2:-60}" >"$work/frame.ppm"
convert "$work/frame.ppm" -define icon:auto-resize=256,48,32,16 "$here/tovan.ico"
