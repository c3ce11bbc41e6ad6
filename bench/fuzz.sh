#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ with clang, AddressSanitizer and UndefinedBehaviorSanitizer (in
# build-fuzz/) and runs each for SECONDS on its seed corpus, printing its executions.
#   bench/fuzz.sh [SECONDS]        default 60 s per target
# Inputs that add coverage go to build-fuzz/corpus/NAME (the committed seeds in fuzz/corpus/NAME
# are only read); a crash or a failed property keeps its input as build-fuzz/crashes/NAME-* and
# makes the exit status non-zero, after every target has run.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}

./scripts/install-deps fuzz
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++-16 -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARN_FUZZ=ON >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target fuzz_targets >/dev/null

mkdir -p build-fuzz/crashes
failed=()
for target in build-fuzz/fuzz/fuzz_*; do
    [ -f "$target" ] && [ -x "$target" ] || continue
    name=${target##*/fuzz_}
    mkdir -p "build-fuzz/corpus/$name"
    log="build-fuzz/fuzz_$name.log"
    if "$target" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="build-fuzz/crashes/$name-" \
        "build-fuzz/corpus/$name" "fuzz/corpus/$name" >"$log" 2>&1; then
        status=ok
    else
        status=FAILED
        failed+=("$name")
    fi
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    elapsed=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -1)
    runs=${runs:-0}
    elapsed=${elapsed:-$seconds}
    printf '%-16s %10s executions in %4s s  %8s exec/s  %s\n' "$name" "$runs" "$elapsed" \
        "$(( runs / (elapsed > 0 ? elapsed : 1) ))" "$status"
done

if [ ${#failed[@]} -gt 0 ]; then
    echo "Failed: ${failed[*]} (logs build-fuzz/fuzz_NAME.log, inputs build-fuzz/crashes/)" >&2
    exit 1
fi
