#!/usr/bin/env bash
# Brings the native build's reference programs up to date for the browser tests:
#   build_references.sh SOURCE_DIR NATIVE_BUILD_DIR
set -euo pipefail
source_dir=$1
build_dir=$2
if [[ ! -f "$build_dir/CMakeCache.txt" ]]; then
  cmake -S "$source_dir" -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build_dir" --target tovan-render web_core_picture -j 4
