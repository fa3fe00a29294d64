#!/usr/bin/env bash
# Runs the fuzz targets built by the fuzz preset: each first replays its kept regression
# inputs (fuzz/regressions/<target>/), then fuzzes for the given time over its seed corpus
# with AddressSanitizer, UndefinedBehaviorSanitizer and leak checking.
#
#   scripts/run-fuzzers.sh BUILD_DIR SECONDS_EACH [TARGET...]
#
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
  targets=(project_file caption_record picture_info picture_decoder audio_info conversion)
fi

# The seed corpus is made again whenever its script changed.
corpus=$build/corpus
if [ ! -f "$corpus/.made" ] || [ "$root/scripts/make-fuzz-corpus.sh" -nt "$corpus/.made" ]; then
  bash "$root/scripts/make-fuzz-corpus.sh" "$corpus"
  touch "$corpus/.made"
fi

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

summary=()
failed=0
for target in "${targets[@]}"; do
  program=$build/bin/fuzz_$target
  # One input may take this long before it counts as a hang: a conversion encodes a second of
  # video, everything else reads one small file.
  if [ "$target" = conversion ]; then timeout_seconds=60; else timeout_seconds=10; fi
  options=(-timeout="$timeout_seconds" -rss_limit_mb=3072)
  work=$build/fuzz-work/$target
  artifacts=$build/fuzz-artifacts/$target
  log=$build/fuzz-logs/$target.log
  mkdir -p "$work" "$artifacts" "$(dirname "$log")"

  regressions=$root/fuzz/regressions/$target
  kept=()
  if [ -d "$regressions" ]; then
    mapfile -t kept < <(find "$regressions" -type f | sort)
  fi
  if [ ${#kept[@]} -gt 0 ]; then
    echo "== $target: replaying ${#kept[@]} kept inputs"
    if ! "$program" "${options[@]}" "${kept[@]}" >"$log" 2>&1; then
      tail -n 40 "$log"
      summary+=("$target: FAILED on a kept regression input (see $log)")
      failed=1
      continue
    fi
  fi

  echo "== $target: fuzzing for $seconds_each s"
  corpora=("$work" "$corpus/$target")
  [ -d "$regressions" ] && corpora+=("$regressions")
  if "$program" "${options[@]}" -max_total_time="$seconds_each" -print_final_stats=1 \
    -artifact_prefix="$artifacts/" "${corpora[@]}" >"$log" 2>&1; then
    executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    summary+=("$target: ${executions:-?} executions, clean")
  else
    tail -n 40 "$log"
    summary+=("$target: FAILED (see $log and $artifacts/)")
    failed=1
  fi
done

echo "== fuzzing summary ($seconds_each s each)"
printf '  %s\n' "${summary[@]}"
exit "$failed"
