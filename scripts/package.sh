#!/usr/bin/env bash
# Builds the Debian package (release build in build-pkg, CPack), checks it
# with lintian, and installs it with apt so that its dependencies come along.
# Usage: package.sh [--no-install]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
install=yes
case "${1:-}" in
  "") ;;
  --no-install) install=no ;;
  *) echo "usage: package.sh [--no-install]" >&2; exit 2 ;;
esac
"$root/scripts/setup.sh"

build=$root/build-pkg
# Debian's hardening flags (fortified functions, stack protector, read-only
# relocations, immediate binding), as a package built by dpkg would have them.
# Fortified headers add warnings of their own (unused results), which must not
# stop a package build: warnings stay warnings here.
"$root/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=Release -DQUILLET_TESTS=OFF -DQUILLET_WERROR=OFF \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS) -Wl,-z,now"
rm -f "$build"/quillet_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/quillet_*.deb)
echo "package: $deb" >&2
lintian --fail-on error,warning "$deb"

if [ "$install" = yes ]; then
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "$deb" >/dev/null
  echo "installed: $(command -v quillet quillet-dump quillet-addsection | tr '\n' ' ')" >&2
fi
