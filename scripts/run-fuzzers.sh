#!/usr/bin/env bash
# Runs the fuzz targets of the asan build: each first replays its kept regression inputs
# (fuzz/regressions/<target>/), then fuzzes for the given time over its seed corpus with
# AddressSanitizer, UndefinedBehaviorSanitizer and leak checking.
#
#   [FUZZ_JOBS=N] [FUZZ_SEED=S] scripts/run-fuzzers.sh BUILD_DIR SECONDS_EACH [TARGET...]
#
# FUZZ_JOBS targets run at a time (default 1); each fuzzes on one core. FUZZ_SEED fixes the
# seed of the mutations: over the same seed corpus (made the same everywhere) runs then follow
# nearly the same path, so that what CI tried can be tried here again for longer; without it
# each run draws its own.
# New inputs go to BUILD_DIR/fuzz-work/<target>/, crashes, leaks and hangs to
# BUILD_DIR/fuzz-artifacts/<target>/. Ends with a table of the executions each target ran and
# fails when any target failed.
set -euo pipefail

build=${1:?usage: run-fuzzers.sh BUILD_DIR SECONDS_EACH [TARGET...]}
seconds_each=${2:?usage: run-fuzzers.sh BUILD_DIR SECONDS_EACH [TARGET...]}
shift 2
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(project_file caption_record caption_overlay picture_info picture_decoder audio_info
    audio_feed conversion)
fi

# The seed corpus is made again whenever its script changed.
corpus=$build/corpus
if [ ! -f "$corpus/.made" ] || [ "$root/scripts/make-fuzz-corpus.sh" -nt "$corpus/.made" ]; then
  bash "$root/scripts/make-fuzz-corpus.sh" "$corpus"
  touch "$corpus/.made"
fi

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
# What the libraries keep until exit (fontconfig's configuration, reached when captions are
# drawn) is the tests' list.
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

jobs=${FUZZ_JOBS:-1}
results=$build/fuzz-results
rm -rf "$results"
mkdir -p "$results"

# One target: replays its kept inputs, then fuzzes; its line of the summary goes to
# $results/<target>, and its status is the run's.
run_target() {
  local target=$1
  local program=$build/bin/fuzz_$target
  local timeout_seconds
  # One input may take this long before it counts as a hang: a conversion encodes a second of
  # video, everything else reads one small file.
  if [ "$target" = conversion ]; then timeout_seconds=60; else timeout_seconds=10; fi
  local options=(-timeout="$timeout_seconds" -rss_limit_mb=3072)
  [ -n "${FUZZ_SEED:-}" ] && options+=(-seed="$FUZZ_SEED")
  local work=$build/fuzz-work/$target
  local artifacts=$build/fuzz-artifacts/$target
  local log=$build/fuzz-logs/$target.log
  mkdir -p "$work" "$artifacts" "$(dirname "$log")"

  local regressions=$root/fuzz/regressions/$target
  local kept=()
  if [ -d "$regressions" ]; then
    mapfile -t kept < <(find "$regressions" -type f | sort)
  fi
  if [ ${#kept[@]} -gt 0 ]; then
    echo "== $target: replaying ${#kept[@]} kept inputs"
    if ! "$program" "${options[@]}" "${kept[@]}" >"$log" 2>&1; then
      tail -n 40 "$log"
      echo "$target: FAILED on a kept regression input (see $log)" >"$results/$target"
      return 1
    fi
  fi

  echo "== $target: fuzzing for $seconds_each s"
  local corpora=("$work" "$corpus/$target")
  [ -d "$regressions" ] && corpora+=("$regressions")
  if "$program" "${options[@]}" -max_total_time="$seconds_each" -print_final_stats=1 \
    -artifact_prefix="$artifacts/" "${corpora[@]}" >"$log" 2>&1; then
    local executions
    executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    echo "$target: ${executions:-?} executions, clean" >"$results/$target"
  else
    tail -n 40 "$log"
    echo "$target: FAILED (see $log and $artifacts/)" >"$results/$target"
    return 1
  fi
}

failed=0
running=0
for target in "${targets[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
  run_target "$target" &
  running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done

echo "== fuzzing summary ($seconds_each s each)"
for target in "${targets[@]}"; do
  echo "  $(cat "$results/$target" 2>/dev/null || echo "$target: no result")"
done
exit "$failed"
