#!/usr/bin/env bash
# AddressSanitizer and UndefinedBehaviorSanitizer over every test: builds the
# project and all its tests a second time with clang and
# -fsanitize=address,undefined (undefined behaviour not recoverable) into a
# folder beside the test build, and runs the whole ctest suite under them, the
# window tests included: there the launcher and the host demo are
# instrumented, while WebKit's web and network processes are system programs
# that run as they are. Any sanitizer report fails the check, also one from a
# program whose output a test does not read (a child process, or a window
# program started by WebKitWebDriver): every report goes to a file of its own
# and all of them are printed at the end. A compiler warning of the clang
# build fails the check as well.
# Usage: 15-asan-ubsan.sh <source root> <test build folder>
set -euo pipefail

root="$1"
build="$2-asan"
jobs="${JOBS:-$(nproc)}"  # as in test.sh

# -O1, as the sanitizers advise, and line tables only: a report needs no more,
# and the build is quicker.
flags="-O1 -g1 -DNDEBUG"

# Named compilers, so that a cached configuration made with others is not reused.
cmake -S "$root" -B "$build" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="$flags" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$flags" \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DVELMORA_SANITIZE=address,undefined \
  -DVELMORA_BUILD_BENCHMARKS=OFF
cmake --build "$build" -j"$jobs" 2>&1 | tee "$build/build.log"

# The project builds warning-free with -Wall -Wextra under clang too; the
# warnings are counted here rather than made errors, so the tests still run.
warnings="$(grep -c ' warning: ' "$build/build.log" || true)"

reports="$build/sanitizer-reports"
rm -rf "$reports"
mkdir -p "$reports"

# Full unwinding on malloc: the system libraries have no frame pointers, and
# the suppressions name functions deep in their stacks.
common="log_path=$reports/report:log_exe_name=1:fast_unwind_on_malloc=0"
export ASAN_OPTIONS="$common:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:strict_string_checks=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="$common:print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
export LSAN_OPTIONS="suppressions=$root/scripts/checks/lsan-suppressions.txt:print_suppressions=0:${LSAN_OPTIONS:-}"

# The tests that hold the display lock run one at a time on a display, and
# under the sanitizers they are the longest chain of this run; so they are
# dealt over two virtual X servers of their own, and every other test runs
# beside them on a third, on half the cores (the installer's crash test sets
# that part's pace anyway, and instrumented window programs sharing the
# machine with fewer others open their windows within their tests' deadlines).
runs="$build/test-runs"
rm -rf "$runs"
mkdir -p "$runs"
python3 - "$build" "$runs" <<'PY'
import json, subprocess, sys
build, runs = sys.argv[1], sys.argv[2]
listing = json.loads(subprocess.run(["ctest", "--test-dir", build, "--show-only=json-v1"],
                                    check=True, capture_output=True, text=True).stdout)
display, rest = [], []
for number, test in enumerate(listing["tests"], start=1):
    locks = [lock for p in test.get("properties", []) if p["name"] == "RESOURCE_LOCK"
             for lock in p["value"]]
    (display if "velmora_x_display" in locks else rest).append(number)
for part, numbers in (("rest", rest), ("display-a", display[0::2]), ("display-b", display[1::2])):
    if numbers:
        with open(f"{runs}/{part}.tests", "w") as f:
            f.write("0,0,0," + ",".join(map(str, numbers)) + "\n")
PY

servers=()
trap '[ ${#servers[@]} -eq 0 ] || kill "${servers[@]}" 2>/dev/null || true' EXIT
# Starts a virtual X server on a display it finds free itself and sets $display.
start_display() {
  local file="$runs/$1.display"
  Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$file" >/dev/null 2>&1 &
  servers+=("$!")
  for _ in $(seq 100); do
    [ -s "$file" ] && break
    sleep 0.1
  done
  [ -s "$file" ] || { echo "Xvfb did not start" >&2; exit 1; }
  display=":$(head -n 1 "$file")"
}

parts=()
pids=()
for part in rest display-a display-b; do
  [ -e "$runs/$part.tests" ] || continue
  start_display "$part"
  part_jobs=1
  [ "$part" = rest ] && part_jobs=$(((jobs + 1) / 2))
  DISPLAY="$display" ctest --test-dir "$build" --output-on-failure -j"$part_jobs" \
    -I "$runs/$part.tests" >"$runs/$part.log" 2>&1 &
  parts+=("$part")
  pids+=("$!")
done
status=0
for i in "${!pids[@]}"; do
  wait "${pids[$i]}" || status=1
done
for part in "${parts[@]}"; do
  echo "-- tests: $part"
  cat "$runs/$part.log"
done

found=0
refused=0
for report in "$reports"/report.*; do
  [ -e "$report" ] || continue
  # A test that limits a program's address space on purpose (ulimit -v)
  # leaves the sanitizer no room for its shadow memory: the program does not
  # start, which that test expects of a limit; no finding.
  if grep -q 'ReserveShadowMemoryRange failed' "$report" && ! grep -q 'SUMMARY: ' "$report"; then
    refused=$((refused + 1))
    continue
  fi
  echo "-- $(basename "$report")"
  cat "$report"
  if grep -qE 'ERROR: |runtime error:|SUMMARY: ' "$report"; then found=1; fi
done
if [ "$refused" -ne 0 ]; then
  echo "$refused starts under an address-space limit found no room for the sanitizer"
fi
if [ "$found" -ne 0 ]; then
  echo "sanitizer reports above" >&2
  exit 1
fi
if [ "$warnings" -ne 0 ]; then
  echo "clang warnings in the build:" >&2
  grep ' warning: ' "$build/build.log" >&2
  exit 1
fi
exit "$status"
