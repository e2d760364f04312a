#!/usr/bin/env bash
# Installs the Debian packages the build, the demo and the tests need, when any is missing.
# Usage: setup.sh [PACKAGE...]
set -euo pipefail

# dpkg-dev gives dpkg-shlibdeps, which CPack uses for the Debian package's dependencies;
# groff-base checks the manual pages; nlohmann-json3-dev writes and reads the result log;
# lintian checks the Debian package; ncurses-term gives the descriptions of terminals beyond
# the few of ncurses-base (the key tests read some of them); python3's csv module reads the
# shift report's CSV back; librsvg2-bin's rsvg-convert renders the shift report's picture for
# its test.
# Further packages a caller needs may be named as arguments (scripts/fuzz.sh: clang).
packages=(cmake g++ make pkg-config libncurses-dev libvterm-dev libgtest-dev libgmock-dev
          srecord ncurses-bin ncurses-term dpkg-dev groff-base nlohmann-json3-dev lintian python3
          librsvg2-bin
          "$@")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq "${missing[@]}" </dev/null
