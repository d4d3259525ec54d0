#!/usr/bin/env bash
# Sets up, builds and runs every test twice: a gcc build, then a clang build with
# AddressSanitizer and UndefinedBehaviorSanitizer. Exits non-zero on any failure.
# The clang tree builds while the gcc tree's tests run: those spend most of their time waiting on
# game clocks, so the build takes the idle cores, at the lowest priority, so that the tests' real-
# time clients still get the CPU they ask for. Every phase prints its wall time, and a table of
# them closes the run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
start=$SECONDS
timings=()

# phase NAME COMMAND...: runs COMMAND and records its wall time under NAME; returns its status.
phase() {
  local name=$1 t0=$SECONDS rc=0
  shift
  "$@" || rc=$?
  timings+=("$(printf '%-26s %5ds%s' "$name" $((SECONDS - t0)) "$([ "$rc" -eq 0 ] || echo "  (failed: $rc)")")")
  echo "== $name: $((SECONDS - t0))s"
  return "$rc"
}

print_timings() {
  echo "== time per phase"
  printf '   %s\n' "${timings[@]}"
  printf '   %-26s %5ds\n' total $((SECONDS - start))
}

phase setup "$root/scripts/setup.sh"

jobs=$(nproc)
export SF_REQUIRE_PEERS=1  # interop tests fail, not skip, when the npm peers are missing
status=0
gcc_dir=$root/build/gcc
clang_dir=$root/build/clang-asan
clang_options=(-DCMAKE_CXX_COMPILER=clang++ -DSF_SANITIZE=ON -DSF_FUZZ=ON -DSF_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug)
sanitizer_env=(ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
               UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1)

check_content() {
  local dir=$1
  if [ -x "$dir/bin/squadfall" ] && "$dir/bin/squadfall" --help 2>/dev/null | grep -q check-content; then
    "$dir/bin/squadfall" check-content --content "$root/content"
  fi
}

run_tests() {
  (cd "$1" && ctest --output-on-failure --parallel "$jobs" --timeout 600)
}

# The clang build in the background, its output kept for the log once the gcc tests are done.
# Its test binaries list their tests as they link, under the sanitizers' options.
clang_build_log=$(mktemp)
clang_build_time=$(mktemp)
trap 'rm -f "$clang_build_log" "$clang_build_time"' EXIT
start_clang_build() {
  (
    t0=$SECONDS
    rc=0
    env "${sanitizer_env[@]}" nice -n 19 "$root/scripts/build.sh" "$clang_dir" "${clang_options[@]}" \
      > "$clang_build_log" 2>&1 || rc=$?
    echo "$((SECONDS - t0)) $rc" > "$clang_build_time"
    exit "$rc"
  ) &
  clang_build_pid=$!
}

echo "== gcc: build"
if phase "gcc build" "$root/scripts/build.sh" "$gcc_dir" -DCMAKE_CXX_COMPILER=g++; then
  echo "== gcc: check-content"
  phase "gcc check-content" check_content "$gcc_dir" || status=1
  echo "== gcc: tests (the clang tree builds meanwhile)"
  start_clang_build
  phase "gcc tests" run_tests "$gcc_dir" || status=1
else
  status=1
  start_clang_build
fi

echo "== clang-asan: build (beside the gcc tests; its output follows)"
clang_ok=1
phase "clang-asan build, rest" wait "$clang_build_pid" || clang_ok=0
cat "$clang_build_log"
read -r clang_seconds clang_rc < "$clang_build_time"
timings+=("$(printf '%-26s %5ds  (in all, beside the gcc tests and the rest)' "clang-asan build" "$clang_seconds")")
echo "== clang-asan: build: ${clang_seconds}s in all, status $clang_rc"

if [ "$clang_ok" -eq 1 ]; then
  export "${sanitizer_env[@]}"
  echo "== clang-asan: check-content"
  phase "clang-asan check-content" check_content "$clang_dir" || status=1
  echo "== clang-asan: tests"
  phase "clang-asan tests" run_tests "$clang_dir" || status=1
else
  status=1
fi

print_timings
if [ "$status" -ne 0 ]; then
  echo "test: FAILED"
else
  echo "test: all suites passed"
fi
exit "$status"
