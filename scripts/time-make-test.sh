#!/usr/bin/env bash
# Runs `make test` in a fresh clone of this checkout (nothing built before, no compiler cache),
# the way CI does, and prints how long each of its steps took:
#
#   scripts/time-make-test.sh [CLONE_DIR]     (default /tmp/lumetta-make-test)
#
# The whole output, each line after its second since the start, goes to CLONE_DIR.log. Fails
# when `make test` fails.
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
clone=${1:-/tmp/lumetta-make-test}
log=$clone.log
rm -rf "$clone"
git clone -q "$root" "$clone" || exit 1
cd "$clone" || exit 1

# The builds compile everything, as on a machine that never built Lumetta.
export CCACHE_DISABLE=1
start=$(date +%s)
make test 2>&1 | while IFS= read -r line; do
  printf '%6d %s\n' $(($(date +%s) - start)) "$line"
done | tee "$log"
status=${PIPESTATUS[0]}
end=$(($(date +%s) - start))

# A step begins at its first command line and ends where the next begins.
marks=(
  "asan build|cmake --preset asan"
  "asan tests|ctest --preset asan"
  "tsan build|cmake --preset tsan"
  "tsan tests|ctest --preset tsan"
  "fuzz|bash scripts/run-fuzzers.sh"
)
names=("deps")
times=(0)
for mark in "${marks[@]}"; do
  at=$(grep -m1 -F " ${mark#*|}" "$log" | awk '{print $1}')
  [ -n "$at" ] || continue
  names+=("${mark%%|*}")
  times+=("$at")
done
times+=("$end")
echo "== make test, step by step (status $status)"
for i in "${!names[@]}"; do
  printf '  %-11s %5d s\n' "${names[$i]}" $((times[i + 1] - times[i]))
done
printf '  %-11s %5d s\n' "in all" "$end"
exit "$status"
