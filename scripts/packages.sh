# Sourced by the scripts: makes sure Debian packages are installed.
#
#   need_packages "what needs them" package...
#     As root, installs the missing ones through apt-get; as another user,
#     names them with the sudo line to use and exits with status 1.
#   want_packages "what they are for" package...
#     The same, save that as another user it only says what is left out.

# The packages of the arguments that are not installed, one a line.
missing_packages() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || echo "$p"
  done
}

# Installs the packages named by "$@" when root; returns 1 otherwise.
install_as_root() {
  [ "$(id -u)" -eq 0 ] || return 1
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "$@" >/dev/null
}

# Installs the missing packages of "$@" (after the description "$1") as
# root and returns 0; as another user returns 1 with them in `missing`.
install_missing() {
  shift
  mapfile -t missing < <(missing_packages "$@")
  [ ${#missing[@]} -eq 0 ] || install_as_root "${missing[@]}"
}

need_packages() {
  local missing
  install_missing "$@" && return 0
  echo "$1 needs these Debian packages: ${missing[*]}" >&2
  echo "install them with: sudo apt-get install ${missing[*]}" >&2
  exit 1
}

want_packages() {
  local missing
  install_missing "$@" && return 0
  echo "without ${missing[*]} $1 is left out (sudo apt-get install ${missing[*]})" >&2
}
