#!/usr/bin/env bash
# Sets up, builds and starts the Tavin-1 Telemetry Decoder.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
if [ -x build/ui/tavin1-decoder ]; then
  exec build/ui/tavin1-decoder "$@"
else
  exec build/cli/tavin1-csv --summary samples/pass-sample.kss
fi
