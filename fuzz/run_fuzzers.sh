#!/usr/bin/env bash
# Replays each fuzz target's seed corpus, then fuzzes each target for
# SECONDS, and says how many inputs each one ran.
#
#   fuzz/run_fuzzers.sh BUILD_DIR SECONDS
#
# BUILD_DIR is a build made with -DDECURLY_FUZZ=ON and clang. FUZZ_JOBS=N
# runs N fuzzing processes per target side by side (default 1);
# FUZZ_TARGETS="strip_fuzzer ..." picks targets; FUZZ_OPTIONS adds libFuzzer
# options (say "-max_len=512" for many short inputs). New inputs go to a scratch
# folder, never into the committed corpora; on a failure that folder is kept
# and named, with the input that failed in it.
set -euo pipefail

if (($# != 2)); then
  echo "usage: $0 BUILD_DIR SECONDS" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
seconds=$2
here=$(cd "$(dirname "$0")" && pwd)
jobs=${FUZZ_JOBS:-1}
targets=(${FUZZ_TARGETS:-strip_fuzzer line_reader_fuzzer line_batch_fuzzer split_batch_fuzzer
  one_thread_conversion_fuzzer mapped_batch_fuzzer shown_lines_fuzzer word_splitter_fuzzer
  answer_field_fuzzer key_decoder_fuzzer})

scratch=$(mktemp -d "${TMPDIR:-/tmp}/decurly-fuzz-XXXXXX")
failed=0

for target in "${targets[@]}"; do
  fuzzer=$build/fuzz/$target
  seeds=$here/corpus/$target
  options=(-timeout=10 -print_final_stats=1 ${FUZZ_OPTIONS:-})
  [[ -f $here/$target.dict ]] && options+=("-dict=$here/$target.dict")
  work=$scratch/$target
  mkdir -p "$work/new"

  # Every seed once, as a plain regression run.
  if ! "$fuzzer" "${options[@]}" "$seeds"/* >"$work/replay.log" 2>&1; then
    echo "$target: a seed input fails; see $work/replay.log" >&2
    failed=1
    continue
  fi

  # New inputs are written to the first folder only.
  cd "$work"
  if ((jobs > 1)); then
    "$fuzzer" "${options[@]}" -max_total_time="$seconds" -jobs="$jobs" -workers="$jobs" \
      -artifact_prefix="$work/" new "$seeds" >"$work/fuzz.log" 2>&1 || true
    logs=("$work"/fuzz-*.log)
  else
    "$fuzzer" "${options[@]}" -max_total_time="$seconds" -artifact_prefix="$work/" \
      new "$seeds" >"$work/fuzz-0.log" 2>&1 || true
    logs=("$work/fuzz-0.log")
  fi
  cd - >/dev/null

  executions=$(cat "${logs[@]}" | awk '/^stat::number_of_executed_units/ {n += $NF} END {print n + 0}')
  finished=$(grep -c '^stat::number_of_executed_units' "${logs[@]}" | awk -F: '{n += $NF} END {print n + 0}')
  crashes=$(find "$work" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l)
  if ((crashes > 0 || finished < jobs)); then
    echo "$target: FAILED after $executions executions; inputs and logs in $work" >&2
    grep -h -m 3 -E 'ERROR|SUMMARY|deadly signal' "${logs[@]}" >&2 || true
    failed=1
  else
    echo "$target: $executions executions in ${seconds}s x $jobs, $(ls "$work/new" | wc -l) new inputs, no failure"
  fi
done

if ((failed)); then
  echo "fuzzing found a failure; scratch folder kept: $scratch" >&2
  exit 1
fi
rm -rf "$scratch"
