#!/usr/bin/env bash
# Every test: installs what is missing, then configures, builds and runs the tests of each build:
# Linux (plain and with AddressSanitizer + UndefinedBehaviorSanitizer), both Windows builds under
# Wine and the web page in headless Chromium, then makes the release files (scripts/package.sh) and
# tests them. Each build's tests start their own Xvfb and Wine prefix; the web tests their own
# Chromium, and compare with the native build's renderer.
set -uo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test || exit 1

jobs=$(nproc)
failed=()
for preset in native sanitize mingw-i686 mingw-x86_64 web; do
  echo "=== $preset"
  if cmake --preset "$preset" >/dev/null &&
     cmake --build --preset "$preset" -j "$jobs" &&
     ctest --preset "$preset" -j "$jobs" --timeout 600; then
    :
  else
    failed+=("$preset")
  fi
done

# The .deb and the zip in dist/, tested by the native build's package tests.
echo "=== package"
if scripts/package.sh && ctest --preset package -j "$jobs" --timeout 600; then
  :
else
  failed+=(package)
fi

if [[ ${#failed[@]} -gt 0 ]]; then
  echo "FAILED builds: ${failed[*]}"
  exit 1
fi
echo "All test builds passed."
