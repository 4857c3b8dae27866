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
"$root/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=Release -DQUILLET_TESTS=OFF
rm -f "$build"/quillet_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/quillet_*.deb)
echo "package: $deb" >&2
lintian --fail-on error --suppress-tags-from-file "$root/packaging/lintian-suppressed" "$deb"

if [ "$install" = yes ]; then
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "$deb" >/dev/null
  echo "installed: $(command -v quillet quillet-dump quillet-addsection | tr '\n' ' ')" >&2
fi
