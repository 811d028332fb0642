#!/usr/bin/env bash
# Installs what building and testing bookquiz needs on Debian 12.
# As root it installs through apt-get; otherwise it lists what is missing.
set -euo pipefail

# locales: localedef makes the 8-bit locale that the locale tests run in.
packages=(cmake g++ make pkg-config libgtest-dev libgmock-dev libvterm-dev
          faketime tmux clang libclang-rt-14-dev time procps locales
          emscripten console-data chromium)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# The browser tests run on Node.js and npm; any installation of them will
# do (Debian's, or one that bundles npm).
command -v node >/dev/null || missing+=(nodejs)
command -v npm >/dev/null || missing+=(npm)
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
else
  echo "bookquiz tests need these Debian packages: ${missing[*]}" >&2
  echo "install them with: sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
