#!/usr/bin/env bash
# Sets up, builds and starts the Tavin-1 Telemetry Decoder.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
if [ -x build/ui/tavin1-decoder ]; then
  exec build/ui/tavin1-decoder "$@"
elif [ -x build/cli/tavin1-csv ]; then
  exec build/cli/tavin1-csv --summary samples/pass-sample.kss
else
  exec build/tools/tavin1-demo samples/pass-sample.kss
fi
