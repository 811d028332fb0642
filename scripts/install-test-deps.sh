#!/usr/bin/env bash
# Installs what building and testing bookquiz needs on Debian 12.
# As root it installs through apt-get; otherwise it lists what is missing.
set -euo pipefail

# locales: localedef makes the 8-bit locale that the locale tests run in.
# kitty-terminfo: kitty's description (direct colour by Tc, no Ss).
# man-db and bsdextrautils (col): the manual page's test.
# strace: the write calls that doc/benchmarks.md quotes, checked by a test.
# webkit2gtk-driver, xvfb, xdotool: the web page's tests in WebKitGTK
# (WebKitWebDriver's MiniBrowser on an Xvfb display; xdotool gives each
# window the keyboard's focus, which no window manager gives there).
# nginx, libnginx-mod-http-brotli-static: the web page's hosting test
# serves the site as the sample configuration in doc/web.md does.
# libncurses-dev: ncurses' tiparm, the reference of the parameter
# expansion's fuzz target (the program links no terminal library).
# clang-format: the sources' format, the first stage of scripts/test.sh.
# tzdata: the zone files the local time is compared on with the C library's.
packages=(cmake g++ make pkg-config libgtest-dev libgmock-dev libvterm-dev
          libncurses-dev ncurses-term screen lintian dpkg-dev file
          faketime tmux clang libclang-rt-14-dev time procps locales
          emscripten node-terser console-data chromium firefox-esr kitty-terminfo man-db bsdextrautils
          webkit2gtk-driver xvfb xdotool nginx libnginx-mod-http-brotli-static
          strace clang-format tzdata)

. "$(dirname "$0")/packages.sh"
need_packages "testing bookquiz" "${packages[@]}"
# The browser tests run on Node.js and npm; any installation of them will
# do (Debian's, or one that bundles npm).
node=()
command -v node >/dev/null || node+=(nodejs)
command -v npm >/dev/null || node+=(npm)
[ ${#node[@]} -eq 0 ] || need_packages "the browser tests" "${node[@]}"
