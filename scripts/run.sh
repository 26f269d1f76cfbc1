#!/usr/bin/env bash
# The main job: builds tovan for Linux, renders a preview picture, and starts the saver in a
# window on your display (q, Escape or closing the window ends it): the Wayland saver on a
# Wayland desktop, else the X11 one.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh app
cmake --preset app >/dev/null
cmake --build --preset app -j "$(nproc)"

preview="$PWD/build/app/preview.png"
build/app/render/tovan-render --seed 1 --frames 200 --size 640x480 --out "$preview"
echo "Preview rendered: $preview"

if [[ -n "${WAYLAND_DISPLAY:-}" ]]; then
  echo "Starting the saver in a window on $WAYLAND_DISPLAY (q or Escape to quit)"
  exec build/app/wayland/tovan-wayland -window
fi
if [[ -z "${DISPLAY:-}" ]]; then
  echo "No display (neither WAYLAND_DISPLAY nor DISPLAY is set): not starting the saver. On a desktop, run: build/app/wayland/tovan-wayland -window (Wayland) or build/app/xsaver/tovan -window (X11)"
  exit 0
fi
echo "Starting the saver in a window on $DISPLAY (q or Escape to quit)"
exec build/app/xsaver/tovan -window
