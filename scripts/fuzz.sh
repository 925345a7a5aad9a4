#!/usr/bin/env bash
# Builds the fuzz preset (clang, libFuzzer, ASan and UBSan) and runs every target in fuzz/ for a
# bounded time, each from a scratch copy of its seed corpus (the repository's corpus is never
# written). Prints each target's executions and coverage; fails if any target crashed, leaked or
# tripped a sanitizer. Inputs that did are kept in artifacts/fuzz/.
#   scripts/fuzz.sh [seconds-per-target]   (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
if ! [[ $seconds =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: scripts/fuzz.sh [seconds-per-target]" >&2
  exit 2
fi

started=$SECONDS
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p artifacts/fuzz

# Leaks count as failures; UBSan already stops at the first finding (-fno-sanitize-recover).
export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1

# One target: its line in the summary goes to $scratch/<target>.line, its status to .status.
fuzz_target() {
  local target=$1
  local corpus="$scratch/$target" log="$scratch/$target.log" status=0
  mkdir -p "$corpus"
  if [ -d "fuzz/corpus/$target" ]; then cp -R "fuzz/corpus/$target/." "$corpus/"; fi
  local options=(-max_total_time="$seconds" -timeout=30 -print_final_stats=1
                 -artifact_prefix="artifacts/fuzz/$target-")
  if [ -f "fuzz/$target.dict" ]; then options+=(-dict="fuzz/$target.dict"); fi
  # The margin covers loading the corpus and the final pass; a run beyond it is stuck.
  timeout --kill-after=10 $((seconds + 120)) \
    "build/fuzz/fuzz/${target}_fuzzer" "${options[@]}" "$corpus" >"$log" 2>&1 || status=$?
  local runs last cov ft line
  runs=$(grep -Eo 'stat::number_of_executed_units: [0-9]+' "$log" | grep -Eo '[0-9]+$' || true)
  last=$(grep -E '^#[0-9]+.* cov: ' "$log" | tail -n1 || true)
  cov=$(grep -Eo ' cov: [0-9]+' <<<"$last" | grep -Eo '[0-9]+' || true)
  ft=$(grep -Eo ' ft: [0-9]+' <<<"$last" | grep -Eo '[0-9]+' || true)
  line=$(printf '%-16s %12s execs  cov: %-6s ft: %-6s' "$target" "${runs:-?}" "${cov:-?}" "${ft:-?}")
  if ((status != 0)); then
    cp "$log" "artifacts/fuzz/$target.log"
    echo "=== $target failed"
    tail -n 40 "$log"
    line="$line FAILED (exit $status, log in artifacts/fuzz/$target.log)"
  else
    line="$line ok"
  fi
  echo "$line" >"$scratch/$target.line"
  echo "$status" >"$scratch/$target.status"
}

# As many targets at a time as there are cores; each runs on one.
targets=()
for source in fuzz/*_fuzzer.cpp; do targets+=("$(basename "$source" _fuzzer.cpp)"); done
echo "=== fuzzing ${#targets[@]} targets, $seconds s each, $(nproc) at a time"
for target in "${targets[@]}"; do
  while (($(jobs -rp | wc -l) >= $(nproc))); do wait -n || true; done
  fuzz_target "$target" &
done
wait

failed=0
echo "=== fuzzing summary ($((SECONDS - started)) s in all)"
for target in "${targets[@]}"; do
  cat "$scratch/$target.line" 2>/dev/null || echo "$target: no result"
  [ "$(cat "$scratch/$target.status" 2>/dev/null)" = 0 ] || failed=1
done
exit "$failed"
