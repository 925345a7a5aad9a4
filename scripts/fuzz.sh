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

summary=()
failed=0
for source in fuzz/*_fuzzer.cpp; do
  target=$(basename "$source" _fuzzer.cpp)
  corpus="$scratch/$target"
  mkdir -p "$corpus"
  if [ -d "fuzz/corpus/$target" ]; then cp -R "fuzz/corpus/$target/." "$corpus/"; fi
  options=(-max_total_time="$seconds" -timeout=30 -print_final_stats=1
           -artifact_prefix="artifacts/fuzz/$target-")
  if [ -f "fuzz/$target.dict" ]; then options+=(-dict="fuzz/$target.dict"); fi
  log="$scratch/$target.log"
  echo "=== $target ($seconds s)"
  status=0
  # The margin covers loading the corpus and the final pass; a run beyond it is stuck.
  timeout --kill-after=10 $((seconds + 120)) \
    "build/fuzz/fuzz/${target}_fuzzer" "${options[@]}" "$corpus" >"$log" 2>&1 || status=$?
  runs=$(grep -Eo 'stat::number_of_executed_units: [0-9]+' "$log" | grep -Eo '[0-9]+$' || true)
  last=$(grep -E '^#[0-9]+.* cov: ' "$log" | tail -n1 || true)
  cov=$(grep -Eo ' cov: [0-9]+' <<<"$last" | grep -Eo '[0-9]+' || true)
  ft=$(grep -Eo ' ft: [0-9]+' <<<"$last" | grep -Eo '[0-9]+' || true)
  line=$(printf '%-16s %12s execs  cov: %-6s ft: %-6s' "$target" "${runs:-?}" "${cov:-?}" "${ft:-?}")
  if ((status != 0)); then
    failed=1
    cp "$log" "artifacts/fuzz/$target.log"
    tail -n 40 "$log"
    summary+=("$line FAILED (exit $status, log in artifacts/fuzz/$target.log)")
  else
    summary+=("$line ok")
  fi
  echo "${summary[-1]}"
done

echo "=== fuzzing summary ($((SECONDS - started)) s in all)"
printf '%s\n' "${summary[@]}"
exit "$failed"
