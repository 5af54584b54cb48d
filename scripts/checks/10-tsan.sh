#!/usr/bin/env bash
# ThreadSanitizer check of the shared state: builds the launcher-core tests a
# second time with -fsanitize=thread into a folder beside the test build and
# runs their concurrency tests and the game starts with their exit watchers;
# any report (data race, lock-order inversion) fails the check.
# Usage: 10-tsan.sh <source root> <test build folder>
set -euo pipefail

root="$1"
build="$2-tsan"
jobs="$(nproc)"

# GCC's ThreadSanitizer works here; the compiler is named so that a cached
# configuration made with another one is not reused by accident.
cmake -S "$root" -B "$build" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ \
  -DVELMORA_SANITIZE=thread \
  -DVELMORA_BUILD_BENCHMARKS=OFF
cmake --build "$build" -j"$jobs" --target main_tests

tests="$build/app/tests/main/main_tests"
[ -x "$tests" ] || { echo "main_tests was not built" >&2; exit 1; }

TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}" \
  "$tests" --gtest_filter='*Concurrency*:CatalogCommand.TwoCallsAtOnce*:GameStart.*' --gtest_repeat=3
