#!/usr/bin/env bash
# Bounded fuzzing of the readers of release-service input: builds the libFuzzer
# targets with clang into a folder beside the test build and runs each for a
# fixed time (FUZZ_SECONDS, 60 by default) from its seed corpus. A crash, a
# sanitizer report or a broken invariant fails the check and leaves the input
# that caused it in the fuzz build folder.
# Usage: 20-fuzz.sh <source root> <test build folder>
set -euo pipefail

root="$1"
build="$2-fuzz"
seconds="${FUZZ_SECONDS:-60}"
jobs="$(nproc)"
targets=(fuzz_manifest_readers fuzz_base64 fuzz_catalog_envelope fuzz_text_decoding)

cmake -S "$root" -B "$build" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DVELMORA_FUZZ=ON -DVELMORA_BUILD_TESTS=OFF -DVELMORA_BUILD_BENCHMARKS=OFF
cmake --build "$build" -j"$jobs" --target "${targets[@]}"

seeds="$root/app/tests/fuzz/seeds"
for target in "${targets[@]}"; do
  echo "-- $target (${seconds} s)"
  # The working corpus grows in the build folder; the committed seeds stay as they are.
  corpus="$build/corpus/$target"
  mkdir -p "$corpus"
  seed_dirs=()
  [ -d "$seeds/$target" ] && seed_dirs+=("$seeds/$target")
  (cd "$build" && "$build/app/tests/fuzz/$target" -max_total_time="$seconds" -max_len=4096 \
    -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 "$corpus" "${seed_dirs[@]}")
done
