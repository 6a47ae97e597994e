#!/usr/bin/env bash
# Sets up, builds and runs every test: the normal build, then the same tests
# built with AddressSanitizer and UndefinedBehaviorSanitizer, then a bounded
# run of each fuzz target. The builds are the presets in CMakePresets.json.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
jobs="$(nproc)"

ctest --preset default -j"$jobs"

cmake --preset asan >/dev/null
cmake --build --preset asan -j"$jobs"
ctest --preset asan -j"$jobs"

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j"$jobs"
ctest --preset fuzz -j"$jobs"
