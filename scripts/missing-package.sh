#!/usr/bin/env bash
# Reads a failed CMake configure log on standard input and says in one line
# which Debian package would most likely mend it.
set -uo pipefail
log=$(cat)
# The first match wins: a dependency named inside another's message comes first.
rules=(
  "Qt6OpenGL|libqt6opengl6-dev"
  "Qt6Charts|qt6-charts-dev"
  "Qt6SerialPort|qt6-serialport-dev"
  "OpenGL::GL|libgl-dev"
  "WrapOpenGL|libgl-dev"
  "Qt6Test|qt6-base-dev"
  "Qt6Widgets|qt6-base-dev"
  "Qt6Gui|qt6-base-dev"
  "Qt6Core|qt6-base-dev"
  "Could not find a package configuration file provided by \"Qt6\"|qt6-base-dev"
  "GTest|libgtest-dev"
  "benchmark|libbenchmark-dev"
  "CMAKE_MAKE_PROGRAM|ninja-build"
  "Ninja|ninja-build"
  "CMAKE_CXX_COMPILER|g++"
  "PkgConfig|pkg-config"
)
for rule in "${rules[@]}"; do
  if grep -qF -- "${rule%%|*}" <<<"$log"; then
    echo "setup: configure failed; missing Debian package: ${rule##*|} (sudo apt-get install ${rule##*|})"
    exit 0
  fi
done
echo "setup: configure failed: $(grep -m1 -E 'CMake Error|Could not|not found' <<<"$log" || echo 'see the log above')"
