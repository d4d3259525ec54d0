#!/usr/bin/env bash
# Runs every fuzz target of a fuzzing build (clang, -DSF_FUZZ=ON) for a given time each, over
# its corpus; what it finds new is added to the build's corpus folders, crashes are left as
# crash-* files in the current folder. Usage: scripts/fuzz.sh [seconds per target] [build dir] [name filter]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
dir=${2:-$root/build/clang-asan}
filter=${3:-}
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -eq 0 ]; then
  echo "fuzz: the time per target is a whole number of seconds" >&2
  exit 2
fi
if [ ! -f "$dir/CTestTestfile.cmake" ]; then
  echo "fuzz: $dir is not a configured build (configure it with -DSF_FUZZ=ON, clang)" >&2
  exit 2
fi
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# The smoke runs ctest knows, with their corpus folders; each runs here for the time given.
mapfile -t commands < <(cd "$dir" && ctest -N -V -L fuzz | sed -n 's/^.*Test command: //p')
if [ "${#commands[@]}" -eq 0 ]; then
  echo "fuzz: no fuzz targets in $dir" >&2
  exit 2
fi
status=0
for command in "${commands[@]}"; do
  name=$(basename "${command%% *}")
  if [ -n "$filter" ] && [[ "$name" != *"$filter"* ]]; then continue; fi
  if [ ! -x "${command%% *}" ]; then
    echo "fuzz: $name is not built (cmake --build $dir --target $name)" >&2
    status=1
    continue
  fi
  echo "== $name: ${seconds}s"
  run=$(sed -E "s/-runs=[0-9]+/-max_total_time=$seconds/" <<<"$command")
  # shellcheck disable=SC2086 # the command is a word list without quoted spaces
  if ! $run; then
    echo "fuzz: $name FAILED" >&2
    status=1
  fi
done
exit "$status"
