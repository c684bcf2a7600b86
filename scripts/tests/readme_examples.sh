#!/usr/bin/env bash
# Runs the shell blocks the README marks as examples ("<!-- example -->" on
# the line before a ```sh fence), in order, in one shell, from the top of the
# tree, with a scratch home folder so that "~" stays inside the test. Any
# failing command fails the test; background jobs are ended afterwards.
set -euo pipefail
readme=$1
top=$(cd "$(dirname "$readme")" && pwd)
scratch=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$scratch"' EXIT

script=$scratch/examples.sh
awk '
  /^<!-- example -->$/ { marked = 1; next }
  marked && /^```sh$/ { inside = 1; marked = 0; next }
  inside && /^```$/ { inside = 0; print ""; next }
  inside { print; next }
  { marked = 0 }
' "$readme" > "$script"
if [ ! -s "$script" ]; then
  echo "readme_examples: no example blocks in $readme" >&2
  exit 1
fi

cd "$top"
HOME=$scratch/home
mkdir -p "$HOME"
export HOME
unset TRSM_ROOT
bash -euo pipefail "$script"
