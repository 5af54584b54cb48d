#!/usr/bin/env bash
# ThreadSanitizer check of the shared state: builds the back end's test
# programs that start work at once a second time with gcc and
# -fsanitize=thread into a folder beside the test build and runs every test of
# them twice: the dispatcher's and the commands' tests that start commands and
# tasks at once, the install guard's, the catalog's and the event sink's, the
# game starts with their exit watchers, the guide commands, the fetches and
# downloads that share a store, the process watcher. Any report (data race,
# lock-order inversion, a thread leaked or a signal handled unsafely) fails
# the check. The window host's programs stay out: GTK runs threads of its own
# that the sanitizer cannot see into (tsan-suppressions.txt says what is left
# unchecked of GLib's).
# Usage: 10-tsan.sh <source root> <test build folder>
set -euo pipefail

root="$1"
build="$2-tsan"
jobs="${JOBS:-$(nproc)}"  # as in test.sh
programs=(platform_tests releases_tests main_tests guide_commands_tests download_tests install_tests)
# Each program runs as this many shards at once (gtest's own sharding), so
# that its long tests (time-outs of the fetches) do not add up.
shards=4

# -O1, as the sanitizers advise, and line tables only: a report needs no more,
# and the build takes a third less time.
flags="-O1 -g1 -DNDEBUG"

# gcc's ThreadSanitizer works here; the compiler is named so that a cached
# configuration made with another one is not reused by accident.
cmake -S "$root" -B "$build" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="$flags" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$flags" \
  -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ \
  -DVELMORA_SANITIZE=thread \
  -DVELMORA_BUILD_BENCHMARKS=OFF
cmake --build "$build" -j"$jobs" --target "${programs[@]}"

logs="$build/tsan-logs"
rm -rf "$logs"
mkdir -p "$logs"
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/scripts/checks/tsan-suppressions.txt ${TSAN_OPTIONS:-}"

runs=()
pids=()
for program in "${programs[@]}"; do
  # Found by name, wherever the build puts it.
  binary="$(find "$build" -type f -name "$program" -perm -u+x | head -n 1)"
  [ -n "$binary" ] || { echo "$program was not built" >&2; exit 1; }
  for ((shard = 0; shard < shards; shard++)); do
    log="$logs/$program.$shard.log"
    GTEST_TOTAL_SHARDS="$shards" GTEST_SHARD_INDEX="$shard" \
      "$binary" --gtest_repeat=2 >"$log" 2>&1 &
    runs+=("$log")
    pids+=("$!")
  done
done

failed=0
for i in "${!pids[@]}"; do
  if ! wait "${pids[$i]}"; then
    failed=1
    echo "-- failed: $(basename "${runs[$i]}")"
    cat "${runs[$i]}"
  fi
done
for program in "${programs[@]}"; do
  echo "$program: $(cat "$logs/$program".*.log | grep -c '^\[       OK \]') test runs passed"
done
exit "$failed"
