#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ with clang, AddressSanitizer and UndefinedBehaviorSanitizer (in
# build-fuzz/) and runs each for SECONDS on its seed corpus, printing its executions.
#   bench/fuzz.sh [SECONDS]        default 60 s per target
#   JOBS=2 bench/fuzz.sh 600       two targets at a time
# Inputs that add coverage go to build-fuzz/corpus/NAME (the committed seeds in fuzz/corpus/NAME
# are only read); a crash or a failed property keeps its input as build-fuzz/crashes/NAME-* and
# makes the exit status non-zero, after every target has run.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}

./scripts/install-deps fuzz
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++-16 -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARN_FUZZ=ON >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target fuzz_targets >/dev/null

# The longest input each target is given: about the largest real input of its kind, so that the
# fuzzer's time goes to the structure of inputs rather than to their length.
max_len() {
    case $1 in
        ymodem_sender) echo 128 ;;     # a receiver's answers to a header and two blocks, with retries
        version_answer) echo 512 ;;    # a short JSON object
        qi_decoder) echo 512 ;;        # a few dozen packets
        frame_codec) echo 1024 ;;      # a few frames of up to 265 bytes
        session_csv) echo 1024 ;;      # a few dozen rows
        battery_model) echo 2048 ;;    # a model of about a hundred points
        test_plan) echo 2048 ;;        # a plan of a dozen rules
        settings) echo 4096 ;;         # a settings.json with its palettes
        *) echo 4096 ;;
    esac
}

# AddressSanitizer keeps 256 MB of freed memory out of use by default, so the small allocations of
# every input land on fresh pages (a page fault and a fill each): a quarter of the targets' time.
# 32 MB still holds the frees of thousands of inputs for catching a use after free.
export ASAN_OPTIONS=${ASAN_OPTIONS:-quarantine_size_mb=32}

# Runs one target; its log is build-fuzz/fuzz_NAME.log, its exit status the fuzzer's.
run_target() {
    local name=$1
    mkdir -p "build-fuzz/corpus/$name"
    "build-fuzz/fuzz/fuzz_$name" -max_total_time="$seconds" -max_len="$(max_len "$name")" -print_final_stats=1 \
        -artifact_prefix="build-fuzz/crashes/$name-" "build-fuzz/corpus/$name" "fuzz/corpus/$name" \
        >"build-fuzz/fuzz_$name.log" 2>&1
}

mkdir -p build-fuzz/crashes
names=()
for target in build-fuzz/fuzz/fuzz_*; do
    [ -f "$target" ] && [ -x "$target" ] && names+=("${target##*/fuzz_}")
done

# JOBS targets run at a time (default 1), each on one core.
jobs=${JOBS:-1}
failed=()
for ((first = 0; first < ${#names[@]}; first += jobs)); do
    batch=("${names[@]:first:jobs}")
    pids=()
    for name in "${batch[@]}"; do
        run_target "$name" &
        pids+=($!)
    done
    for i in "${!batch[@]}"; do
        name=${batch[$i]}
        status=ok
        wait "${pids[$i]}" || { status=FAILED; failed+=("$name"); }
        log="build-fuzz/fuzz_$name.log"
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
        elapsed=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -1)
        runs=${runs:-0}
        elapsed=${elapsed:-$seconds}
        printf '%-16s %10s executions in %4s s  %8s exec/s  %s\n' "$name" "$runs" "$elapsed" \
            "$(( runs / (elapsed > 0 ? elapsed : 1) ))" "$status"
    done
done

if [ ${#failed[@]} -gt 0 ]; then
    echo "Failed: ${failed[*]} (logs build-fuzz/fuzz_NAME.log, inputs build-fuzz/crashes/)" >&2
    exit 1
fi
