#!/usr/bin/env bash
# Installs the build into a fresh prefix, checks that nothing installed
# points back into the build tree and that every program has a manual page,
# that the installed renderer finds the installed sample database by itself,
# then builds a program of another project against the installed cmatch and
# htone, once through pkg-config and once through the CMake package, and
# runs both builds on the installed sample database.
#   installed_libraries_test.sh BUILD_DIR CONSUMER_SOURCE CMAKE CXX PICTURE.png [CXXFLAGS]
set -euo pipefail
build=$1 consumer=$2 cmake=$3 cxx=$4 picture=$5 flags=${6:-}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix

fail() { echo "FAIL: $*" >&2; exit 1; }
# Runs a step whose output goes to LOG; shows the log when the step fails.
logged() {
  local log=$1
  shift
  "$@" > "$log" 2>&1 || { cat "$log" >&2; fail "$*"; }
}

logged "$scratch/install.log" "$cmake" --install "$build" --prefix "$prefix"

# RUNPATHs are relative to each file, never the build tree's.
while IFS= read -r -d '' file; do
  head -c 4 "$file" | grep -q ELF || continue
  runpath=$(readelf -d "$file" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
  case "$runpath" in
    ''|'$ORIGIN'|'$ORIGIN/'*) ;;
    *) fail "$file has RUNPATH $runpath" ;;
  esac
done < <(find "$prefix" -type f -print0)

lib=$(find "$prefix" -name libcmatch.so.1 -printf '%h\n')
[ -n "$lib" ] || fail "libcmatch.so.1 is not installed"
soname=$(readelf -d "$lib/libhtone.so.1" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[ "$soname" = libhtone.so.1 ] || fail "libhtone.so.1 has SONAME '$soname'"

for program in "$prefix"/bin/*; do
  name=$(basename "$program")
  [ -x "$program" ] || fail "$program is not a program (a dangling link?)"
  [ -f "$prefix/share/man/man1/$name.1" ] || fail "$name has no manual page"
done

export TRSM_ROOT=$scratch/root
mkdir -p "$TRSM_ROOT"
database=$prefix/share/trsm-system

# The root has no database of its own, and nothing installed names the
# build's: the renderer's default must be the installed one.
"$prefix/bin/trsm-render" --quiet --quality 0 --media 0 "$picture" "$scratch/render" > /dev/null
[ -f "$scratch/render/$(basename "$picture" .png)-dots.png" ] || fail "trsm-render wrote no dots"

export PKG_CONFIG_PATH=$lib/pkgconfig
# shellcheck disable=SC2046,SC2086
"$cxx" -std=c++20 $flags -o "$scratch/consumer-pc" "$consumer/consumer.cpp" $(pkg-config --cflags --libs cmatch htone) \
  -Wl,-rpath,"$lib"
"$scratch/consumer-pc" "$database"

logged "$scratch/consumer-configure.log" "$cmake" -S "$consumer" -B "$scratch/consumer-build" -G Ninja \
  -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags"
logged "$scratch/consumer-build.log" "$cmake" --build "$scratch/consumer-build"
"$scratch/consumer-build/consumer" "$database"
echo "installed libraries work through pkg-config and the CMake package"
