#!/usr/bin/env bash
# Bounded fuzzing of the readers of release-service input and of the installer
# that unpacks what it downloads: builds the libFuzzer targets with clang,
# AddressSanitizer and UndefinedBehaviorSanitizer into a folder beside the test
# build and runs all of them at once, each for a fixed time (FUZZ_SECONDS, 120
# by default) from its seed corpus. A crash, a sanitizer report or a broken
# invariant fails the check and leaves the input that caused it in the fuzz
# build folder.
# Usage: 20-fuzz.sh <source root> <test build folder>
set -euo pipefail

root="$1"
build="$2-fuzz"
seconds="${FUZZ_SECONDS:-120}"
jobs="${JOBS:-$(nproc)}"  # as in test.sh
targets=(fuzz_manifest_readers fuzz_base64 fuzz_catalog_envelope fuzz_text_decoding
         fuzz_entry_names fuzz_zip_reader fuzz_package_unpack_swap)

cmake -S "$root" -B "$build" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DVELMORA_FUZZ=ON -DVELMORA_BUILD_TESTS=OFF -DVELMORA_BUILD_BENCHMARKS=OFF
cmake --build "$build" -j"$jobs" --target "${targets[@]}"

seeds="$root/app/tests/fuzz/seeds"
logs="$build/logs"
mkdir -p "$logs"
pids=()
for target in "${targets[@]}"; do
  # The working corpus grows in the build folder; the committed seeds stay as they are.
  corpus="$build/corpus/$target"
  mkdir -p "$corpus"
  seed_dirs=()
  [ -d "$seeds/$target" ] && seed_dirs+=("$seeds/$target")
  (cd "$build" && exec "$build/app/tests/fuzz/$target" -max_total_time="$seconds" -max_len=4096 \
    -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 "$corpus" "${seed_dirs[@]}") \
    >"$logs/$target.log" 2>&1 &
  pids+=("$!")
done
echo "-- ${#targets[@]} targets at once, ${seconds} s each"

failed=0
for i in "${!targets[@]}"; do
  target="${targets[$i]}"
  if wait "${pids[$i]}"; then
    echo "$target: $(grep -o 'stat::number_of_executed_units: *[0-9]*' "$logs/$target.log" |
      grep -o '[0-9]*$') runs, $(grep -o 'cov: [0-9]*' "$logs/$target.log" | tail -n 1)"
  else
    failed=1
    echo "-- $target failed:"
    tail -n 80 "$logs/$target.log"
  fi
done
exit "$failed"
