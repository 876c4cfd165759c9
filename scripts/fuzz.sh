#!/usr/bin/env bash
# Builds the fuzz preset (clang 14, libFuzzer, AddressSanitizer, UBSan) and runs
# every fuzz program for the given number of seconds, FUZZ_JOBS of them at a
# time (default 2).
#
#   scripts/fuzz.sh [seconds] [program...]   default: 60 seconds, every program
#   scripts/fuzz.sh --make-seeds             rewrites fuzz/seeds/ with MakeSeeds
#
# Each program starts from its seeds (fuzz/seeds/<program>/, and what MakeSeeds
# makes from the current writers) and grows its corpus in
# build/fuzz/corpus/<program>/. An input that crashes a program, breaks one of
# its checks, runs out of time (20 s) or memory is kept in
# build/fuzz/crashes/<program>/ (until the program's next run) with the
# program's report beside it; the script then exits with 1.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
# VELORA_FUZZ_PRESET=ci runs the fuzz programs of the CI build, which has them
# beside the tests, instead of building the libraries a second time.
preset=${VELORA_FUZZ_PRESET:-fuzz}
build=$root/build/$preset

./scripts/install-deps.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"

export TZ=Europe/Berlin
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:symbolize=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
if [[ -x /usr/lib/llvm-14/bin/llvm-symbolizer ]]; then
  export ASAN_SYMBOLIZER_PATH=/usr/lib/llvm-14/bin/llvm-symbolizer
fi
# The readers' scratch files go to a folder of this run, in memory where the
# machine has /dev/shm (the preferences and language files are saved with
# fsync); no journal is written to.
scratch_base=/dev/shm
[[ -d $scratch_base && -w $scratch_base ]] || scratch_base=$build
export TMPDIR=$scratch_base/velora-fuzz-run-$$
mkdir -p "$TMPDIR"
trap 'rm -rf "$TMPDIR"' EXIT
unset JOURNAL_STREAM

# MakeSeeds writes the foundation's seeds; SeedWriters and every other
# fuzz/<Name>Seeds program write those of <Name>Fuzz into a folder of that name.
write_seeds() {
  local folder=$1
  "$build/fuzz/MakeSeeds" "$folder" "$root/tests/data"
  "$build/fuzz/SeedWriters" "$folder"
  for gen in "$build"/fuzz/*Seeds; do
    local name
    name=$(basename "$gen")
    [[ $name == MakeSeeds ]] && continue
    mkdir -p "$folder/${name%Seeds}Fuzz"
    "$gen" "$folder/${name%Seeds}Fuzz"
  done
}

if [[ ${1:-} == --make-seeds ]]; then
  rm -rf "$root/fuzz/seeds"
  write_seeds "$root/fuzz/seeds"
  echo "seeds written to fuzz/seeds/"
  exit 0
fi

seconds=${1:-60}
shift || true
if (($#)); then
  programs=("$@")
else
  programs=()
  for bin in "$build"/fuzz/*Fuzz; do
    name=$(basename "$bin")
    # FUZZ_SKIP names programs with an open finding (fuzz/crashes-found/).
    [[ " ${FUZZ_SKIP:-} " == *" $name "* ]] && continue
    programs+=("$name")
  done
fi
jobs=${FUZZ_JOBS:-2}

# The seeds as the writers make them now; a difference to the checked-in ones
# is only reported, both are used.
rm -rf "$build/seeds"
write_seeds "$build/seeds"
if ! diff -rq "$root/fuzz/seeds" "$build/seeds" >/dev/null; then
  echo "note: fuzz/seeds/ differs from what the writers make now (scripts/fuzz.sh --make-seeds)"
fi

mkdir -p "$build/logs"
run() {
  local name=$1
  local corpus=$build/corpus/$name crashes=$build/crashes/$name
  rm -rf "$crashes"
  mkdir -p "$corpus" "$crashes"
  local dirs=("$corpus")
  [[ -d $root/fuzz/seeds/$name ]] && dirs+=("$root/fuzz/seeds/$name")
  [[ -d $build/seeds/$name ]] && dirs+=("$build/seeds/$name")
  local status=0
  "$build/fuzz/$name" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
    -close_fd_mask=3 -print_final_stats=1 -artifact_prefix="$crashes/" "${dirs[@]}" \
    >"$build/logs/$name.log" 2>&1 || status=$?
  local execs cov
  execs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$build/logs/$name.log" | grep -o '[0-9]*$' || true)
  cov=$(grep -o 'cov: [0-9]*' "$build/logs/$name.log" | tail -1 | grep -o '[0-9]*$' || true)
  # Slow units (over 10 seconds, but within the time-out) are kept and named,
  # but do not fail the run; crashes, time-outs, leaks and memory limits do.
  local found slow
  found=$(find "$crashes" -maxdepth 1 -type f ! -name '*.txt' ! -name 'slow-unit-*' | sort)
  slow=$(find "$crashes" -maxdepth 1 -type f -name 'slow-unit-*' ! -name '*.txt' | sort)
  if [[ -n $slow ]]; then
    echo "note: $name kept slow inputs: $slow"
  fi
  if [[ $status -ne 0 || -n $found ]]; then
    # Once more on each input kept, with the program's own output, for the report.
    for input in $found; do
      "$build/fuzz/$name" "$input" >"$input.txt" 2>&1 || true
    done
    printf '%-22s CRASH (exit %s) after %s runs, cov %s: %s\n' "$name" "$status" "${execs:-?}" \
      "${cov:-?}" "${found:-see build/fuzz/logs/$name.log}"
    for input in $found; do
      grep -E 'ERROR|SUMMARY|fuzz check failed|^ *#[0-9]+ .* in velora' "$input.txt" | head -12 | sed 's/^/    /'
    done
    return 1
  fi
  printf '%-22s %10s runs  cov %5s\n' "$name" "${execs:-?}" "${cov:-?}"
}

failed=0
running=0
for name in "${programs[@]}"; do
  if ((running >= jobs)); then
    wait -n || failed=1
    running=$((running - 1))
  fi
  run "$name" &
  running=$((running + 1))
done
while ((running > 0)); do
  wait -n || failed=1
  running=$((running - 1))
done

if ((failed)); then
  echo "fuzzing found crashes: see build/fuzz/crashes/"
  exit 1
fi
