#!/usr/bin/env bash
# Installs what is needed, builds from scratch and runs every test.
# The window tests run under a virtual X server.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VELMORA_TEST_BUILD_DIR:-$root/build-test}"
jobs="${JOBS:-$(nproc)}"  # the build's and the tests' parallelism

bash "$root/scripts/install-deps.sh"

rm -rf "$build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j"$jobs"

summary="$build/ctest-summary.txt"
status=0
xvfb-run -a -s "-screen 0 1600x1000x24" \
  ctest --test-dir "$build" --output-on-failure -j"$jobs" | tee "$summary" || status=$?

# The closing line CI reads: the counts of the main test run.
closing_line() {
  local total failed
  total=$(sed -n 's/.*tests failed out of \([0-9]*\).*/\1/p' "$summary" | tail -n 1)
  failed=$(sed -n 's/.* \([0-9]*\) tests failed out of.*/\1/p' "$summary" | tail -n 1)
  echo "ctest: $((${total:-0} - ${failed:-0})) passed, ${failed:-0} failed"
}
if [ "$status" -ne 0 ]; then
  closing_line
  exit "$status"
fi

# Further checks (sanitizer builds, bounded fuzzing, …): each script in
# scripts/checks/ runs in name order with the root and the test build folder.
for check in "$root"/scripts/checks/*.sh; do
  [ -e "$check" ] || continue
  echo "== $(basename "$check")"
  bash "$check" "$root" "$build"
done

closing_line
