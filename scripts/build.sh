#!/usr/bin/env bash
# Builds bookquiz into build/bookquiz (the preset "release" of
# CMakePresets.json).  As root it first installs the
# compiler and CMake through apt-get if they are missing; otherwise it says
# which packages to install.
set -euo pipefail
cd "$(dirname "$0")/.."

. scripts/packages.sh
need_packages "building bookquiz" cmake g++ make
cmake --preset release >/dev/null
cmake --build --preset release -j"$(nproc)"
