#!/usr/bin/env bash
# Builds bookquiz into build/bookquiz.  As root it first installs the
# compiler, CMake and the terminfo library (ncurses) through apt-get if they
# are missing; otherwise it says which packages to install.
set -euo pipefail
cd "$(dirname "$0")/.."

. scripts/packages.sh
need_packages "building bookquiz" cmake g++ make pkg-config libncurses-dev
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBOOKQUIZ_TESTS=OFF >/dev/null
cmake --build build -j"$(nproc)" --target bookquiz
