#!/usr/bin/env bash
# Runs one fuzz target for a while under AddressSanitizer and
# UndefinedBehaviorSanitizer, from its committed corpus, in a small clang
# build of that target alone (build-fuzz/).
#   fuzz/run_smoke.sh TARGET SECONDS      e.g. fuzz/run_smoke.sh paramdb_reader 20
set -euo pipefail
cd "$(dirname "$0")/.."
target=$1
seconds=$2

find_clang() {
  clangxx=$(command -v clang++ || command -v clang++-14 || true)
  clangc=$(command -v clang || command -v clang-14 || true)
}
find_clang
if [ -z "$clangxx" ] || [ -z "$clangc" ]; then
  echo "run_smoke: installing clang for the fuzz build"
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends clang
  find_clang
fi

cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER="$clangxx" -DCMAKE_C_COMPILER="$clangc" \
  -DTRSM_SANITIZE="address;undefined" -DTRSM_LIBFUZZER=ON >/dev/null
cmake --build build-fuzz --target "${target}_fuzzer"

# New inputs go to a scratch folder so that the committed corpus stays as it is.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
build-fuzz/bin/"${target}_fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 "$scratch" "fuzz/corpus/$target"
