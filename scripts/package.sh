#!/usr/bin/env bash
# Builds the Debian package build-deb/bookquiz_<version>_<arch>.deb with
# CPack (Release, Debian's hardening flags) and checks it with lintian,
# which must report no errors.  As root it first installs what this needs
# through apt-get; otherwise it says which packages to install.
# The path of the package is the one line on standard output; install it
# with: sudo apt-get install ./build-deb/bookquiz_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-deb

. scripts/packages.sh
need_packages "packaging bookquiz" cmake g++ make dpkg-dev file lintian

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
rm -f "$build"/bookquiz_*.deb
cmake --preset deb \
      -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >/dev/null
cmake --build "$build" -j"$(nproc)" >&2
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/bookquiz_*.deb)
# Errors fail the build; warnings and notes are shown.
lintian --fail-on error --tag-display-limit 0 "$deb" >&2
echo "$deb"
