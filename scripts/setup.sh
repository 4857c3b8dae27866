#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running Quillet need.
# Idempotent: packages already present are not touched, and apt is not even
# consulted when everything is installed.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  ccache                             # another clone or build directory reuses what was compiled
  clang libclang-rt-14-dev          # libFuzzer and the fuzz target
  googletest libgtest-dev libgmock-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev
  fonts-wqy-zenhei fonts-dejavu-core fonts-dejavu-extra fontconfig   # the viewer's Chinese and Latin texts
  xvfb xauth                         # xvfb-run, for the viewer on a machine without a display
  xdg-utils                          # opening web addresses with the desktop's handler
  libssl-dev nlohmann-json3-dev      # quillet-dump: SHA-1/SHA-256 (libcrypto); the tests read its JSON
  libfuzzy-dev                       # quillet-dump: the ssdeep fuzzy hash
  python3-fastjsonschema             # the tests check quillet-dump's JSON against its schema
  libzydis-dev libcapstone-dev       # the code: x86/x64 (Zydis) and ARM64/Thumb-2 (Capstone) decoders
  dpkg-dev fakeroot lintian          # the Debian package: dependencies (dpkg-shlibdeps) and its check
)
if [ "${QUILLET_SETUP_EXTRA:-}" != "" ]; then
  # shellcheck disable=SC2206
  packages+=(${QUILLET_SETUP_EXTRA})
fi

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "setup: installing ${missing[*]}" >&2
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
