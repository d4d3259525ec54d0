#!/usr/bin/env bash
# Sets up, builds and runs every test twice: a gcc build, then a clang build with
# AddressSanitizer and UndefinedBehaviorSanitizer. Exits non-zero on any failure.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"

jobs=$(nproc)
export SF_REQUIRE_PEERS=1  # interop tests fail, not skip, when the npm peers are missing
status=0

run_suite() {
  local name=$1 dir=$2
  shift 2
  echo "== $name: build"
  "$root/scripts/build.sh" "$dir" "$@"
  if [ -x "$dir/bin/squadfall" ] && "$dir/bin/squadfall" --help 2>/dev/null | grep -q check-content; then
    echo "== $name: check-content"
    "$dir/bin/squadfall" check-content --content "$root/content" || return 1
  fi
  echo "== $name: tests"
  (cd "$dir" && ctest --output-on-failure --parallel "$jobs" --timeout 600)
}

run_suite gcc "$root/build/gcc" -DCMAKE_CXX_COMPILER=g++ || status=1

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
run_suite clang-asan "$root/build/clang-asan" -DCMAKE_CXX_COMPILER=clang++ \
  -DSF_SANITIZE=ON -DSF_FUZZ=ON -DSF_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug || status=1

if [ "$status" -ne 0 ]; then
  echo "test: FAILED"
else
  echo "test: all suites passed"
fi
exit "$status"
