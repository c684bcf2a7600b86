#!/usr/bin/env bash
# Builds the Debian package, unpacks it into a scratch folder as dpkg would
# install it, makes a fresh machine root from the unpacked system and runs
# the unpacked self-check on that root.
#   debian_package_test.sh BUILD_DIR CPACK
set -euo pipefail
build=$1 cpack=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/package" > "$scratch/cpack.log" ||
  { cat "$scratch/cpack.log" >&2; fail "cpack failed"; }
deb=$(find "$scratch/package" -maxdepth 1 -name '*.deb')
[ -n "$deb" ] || fail "cpack wrote no .deb"
depends=$(dpkg-deb --field "$deb" Depends)
case "$depends" in
  *libsqlite3*) ;;
  *) fail "the package does not depend on SQLite: '$depends'" ;;
esac

files=$scratch/files
dpkg -x "$deb" "$files"
root=$scratch/root
logged() {
  local log=$1
  shift
  "$@" > "$log" 2>&1 || { cat "$log" >&2; fail "$*"; }
}
# The unpacked trsm-machine must copy from the unpacked system, not the build's.
logged "$scratch/init.log" "$files/usr/bin/trsm-machine" init "$root"
grep -qF "$files/usr/lib/trsm/system" "$scratch/init.log" ||
  { cat "$scratch/init.log" >&2; fail "trsm-machine did not copy from the package's system directory"; }
logged "$scratch/check.log" "$files/usr/bin/trsm-machine" check "$root"
TRSM_ROOT=$root "$files/usr/bin/trsm-selfcheck"
