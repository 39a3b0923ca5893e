#!/usr/bin/env bash
# run_benchmarks.sh BUILD_DIR
#
# Times decurly against `cat IN > OUT`, file to file on one disk, on every
# input of bench/ and prints one table: for each input and each set of
# cores (all, 2, 1; `taskset` pins both programs to the same ones) the
# medians of ROUNDS interleaved runs of cat, decurly on the input and
# decurly on a quarter of it:
#   cat_ms, decurly_ms and decurly/cat, wall time;
#   cpu/cat: the processor time of all decurly's threads (user + system)
#     over cat's;
#   /prose: decurly's time per input byte over its time per byte of prose
#     of the same size on the same cores;
#   peak: decurly's highest peak resident memory, MiB;
#   growth: its time on the input over its time on the quarter;
#   spread: (slowest - fastest) / median of decurly's runs, how noisy.
# The three documents (prose, dense, long) are 256 MiB, the hard inputs
# 64 MiB. Then: the "SCRN:" and "CONS:" devices into a pipe against
# `cat IN | cat > OUT`; decurly against the perl script of the 150 passes;
# peak memory on LARGEST bytes; with CALLGRIND=1, the instructions per input
# byte on one core over prose's, counted by valgrind, which do not move from
# run to run as times do.
#
# Before any timing, decurly's output on a sample of every input is checked
# against the perl script of the 150 passes.
#
# BUILD_DIR is a build made with -DDECURLY_BUILD_BENCHMARKS=ON; DECURLY, when
# set, names another decurly to time with the same documents. BEFORE, when
# set, names an earlier decurly timed in the same rounds, right before each
# run of DECURLY: every table and figure then comes for both. The documents
# go into a fresh folder inside BUILD_DIR, removed at the end. Settings from
# the environment: BEFORE, ROUNDS (default 7), INPUTS (the inputs to time, default
# all), CORE_SETS (default "all 2 1"), PIPE_ROUNDS (default 3), LARGEST
# (default 4G), PERL_ROUNDS (default 1), CALLGRIND (default 0), ONLY_PIPES (1: after
# the check of the output, only the devices into a pipe).
set -euo pipefail

if (($# != 1)); then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
decurly=${DECURLY:-$build/decurly}
decurly=$(realpath "$decurly")
# The programs timed: the one to measure, and an earlier one beside it.
programs=("$decurly")
labels=("decurly")
if [[ -n ${BEFORE:-} ]]; then
  programs=("$(realpath "$BEFORE")" "$decurly")
  labels=("before" "after")
fi
make_documents=$build/bench/make_documents
measured_run=$build/bench/measured_run
perl_passes=$here/strip_150_passes.pl
rounds=${ROUNDS:-7}
perl_rounds=${PERL_ROUNDS:-1}
pipe_rounds=${PIPE_ROUNDS:-3}
largest=${LARGEST:-4G}
core_sets=(${CORE_SETS:-all 2 1})
only_pipes=${ONLY_PIPES:-0}
((only_pipes == 1)) && core_sets=()
documents=(prose dense long)
hard_inputs=(cr-only x-cr-y-lf braces chain cascade vocabulary-cascade code-run sparse lone-lf nul
  one-byte longest-prose longest-dense ctrl-z)
inputs=(${INPUTS:-${documents[*]} ${hard_inputs[*]}})
# Prose is the measure of the cost per byte: its 256 MiB for the documents,
# its quarter (64 MiB) for the hard inputs.
[[ " ${inputs[*]} " == *" prose "* ]] || inputs=(prose "${inputs[@]}")
for tool in "${programs[@]}" "$make_documents" "$measured_run" perl taskset; do
  command -v "$tool" > /dev/null || { echo "$0: $tool is missing" >&2; exit 1; }
done
if [[ ${CALLGRIND:-0} == 1 ]]; then
  command -v valgrind > /dev/null || { echo "$0: valgrind is missing" >&2; exit 1; }
fi

scratch=$(mktemp -d "$build/bench-scratch.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

is_document() { [[ " ${documents[*]} " == *" $1 "* ]]; }
size_of() { if is_document "$1"; then echo 256M; else echo 64M; fi; }
quarter_of() { if is_document "$1"; then echo 64M; else echo 16M; fi; }

# The cores of each set: the last ones, which the system's own work uses least.
processors=$(nproc)
declare -A cores=([all]="0-$((processors - 1))" [2]="$((processors - 2)),$((processors - 1))"
  [1]="$((processors - 1))")

# --- timing --------------------------------------------------------------

# timed CORES STDOUT COMMAND...: runs COMMAND on CORES with standard output
# to STDOUT, a file in the scratch folder, and sets `elapsed` (ms), `cpu_ms`
# (user and system time of all its threads) and `peak_kib`. Every command
# writes to a file that is not there yet (STDOUT, or out.txt for decurly):
# emptying the last run's output would be timed too.
timed() {
  local on=$1 stdout=$2
  shift 2
  rm -f "$stdout" "$scratch/out.txt"
  if ! taskset -c "$on" "$measured_run" "$stdout" "$@" > "$scratch/measured.txt" \
    2> "$scratch/stderr.txt"; then
    echo "$0: failed: $*" >&2
    cat "$scratch/stderr.txt" >&2
    exit 1
  fi
  read -r elapsed cpu_ms peak_kib < "$scratch/measured.txt"
}

median() { printf '%s\n' "$@" | sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
spread() {
  printf '%s\n' "$@" | sort -n |
    awk '{v[NR] = $1} END {m = v[int((NR + 1) / 2)]; printf "%.2f", (m > 0 ? (v[NR] - v[1]) / m : 0)}'
}
ms() { awk -v t="$1" 'BEGIN {printf "%.0f", t}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {if (b > 0) printf "%.2f", a / b; else print "-"}'; }
mib() { awk -v k="$1" 'BEGIN {printf "%.1f", k / 1024}'; }
bytes_of() { stat -c %s "$1"; }

# --- the documents -------------------------------------------------------

echo "generating documents in $scratch ..."
for input in "${inputs[@]}"; do
  "$make_documents" "$input" "$scratch/$input.txt" --size "$(size_of "$input")"
  "$make_documents" "$input" "$scratch/$input-quarter.txt" --size "$(quarter_of "$input")"
done
# Whatever is still being written back would slow the first runs.
sync

machine="$processors cores, $(awk -F': ' '/model name/ {print $2; exit}' /proc/cpuinfo)"
disk=$(df --output=source,fstype "$scratch" | tail -1 | awk '{print $1 " (" $2 ")"}')
echo
for ((p = 0; p < ${#programs[@]}; p++)); do echo "${labels[p]}: ${programs[p]}"; done
echo "on $machine; files on $disk; medians of $rounds interleaved runs"
echo "load average when the runs began: $(cut -d' ' -f1-3 /proc/loadavg)"

# --- the output is what the 150 passes give --------------------------------

for input in "${inputs[@]}"; do
  # The first bytes of the timed input: the same seed gives the same ones.
  "$make_documents" "$input" "$scratch/sample.txt" --size 2M
  perl "$perl_passes" "$scratch/sample.txt" "$scratch/sample-perl.txt"
  for program in "${programs[@]}"; do
    "$program" "$scratch/sample.txt" "$scratch/sample-decurly.txt" /B 2> /dev/null
    if ! cmp -s "$scratch/sample-perl.txt" "$scratch/sample-decurly.txt"; then
      echo "$0: $program and the 150 passes differ on 2 MiB of $input" >&2
      exit 1
    fi
  done
done
echo "output: the same bytes as the 150 passes on 2 MiB of every input"

# --- the table -----------------------------------------------------------

# One pass over every input of the table on the cores of `set`, ROUNDS
# times, the inputs interleaved, each program right after cat; fills the
# arrays below, keyed by input (cat) or by program number and input.
declare -A cat_runs cat_cpus decurly_runs decurly_cpus quarter_runs peaks
measure_set() {
  local set=$1 on=${cores[$1]} input round p
  cat_runs=() cat_cpus=() decurly_runs=() decurly_cpus=() quarter_runs=() peaks=()
  for ((round = 0; round < rounds; round++)); do
    for input in "${inputs[@]}"; do
      local in=$scratch/$input.txt
      timed "$on" "$scratch/out.txt" cat "$in"
      cat_runs[$input]+=" $elapsed"
      cat_cpus[$input]+=" $cpu_ms"
      for ((p = 0; p < ${#programs[@]}; p++)); do
        timed "$on" "$scratch/stdout.txt" "${programs[p]}" "$scratch/$input-quarter.txt" \
          "$scratch/out.txt" /B
        quarter_runs[$p:$input]+=" $elapsed"
        timed "$on" "$scratch/stdout.txt" "${programs[p]}" "$in" "$scratch/out.txt" /B
        decurly_runs[$p:$input]+=" $elapsed"
        decurly_cpus[$p:$input]+=" $cpu_ms"
        if ((peak_kib > ${peaks[$p:$input]:-0})); then peaks[$p:$input]=$peak_kib; fi
      done
    done
  done
}

# One row of the table for program `p` and `input`.
table_row() {
  local p=$1 input=$2 set=$3 in=$scratch/$2.txt
  # shellcheck disable=SC2086
  {
    cat_ms=$(median ${cat_runs[$input]})
    cat_cpu=$(median ${cat_cpus[$input]})
    decurly_ms=$(median ${decurly_runs[$p:$input]})
    decurly_cpu=$(median ${decurly_cpus[$p:$input]})
    quarter_ms=$(median ${quarter_runs[$p:$input]})
    noise=$(spread ${decurly_runs[$p:$input]})
    if is_document "$input"; then
      prose_ms=$(median ${decurly_runs[$p:prose]})
      prose_bytes=$(bytes_of "$scratch/prose.txt")
    else
      prose_ms=$(median ${quarter_runs[$p:prose]})
      prose_bytes=$(bytes_of "$scratch/prose-quarter.txt")
    fi
  }
  per_byte=$(awk -v ms="$decurly_ms" -v b="$(bytes_of "$in")" -v pms="$prose_ms" -v pb="$prose_bytes" \
    'BEGIN {printf "%.2f", (ms / b) / (pms / pb)}')
  growth=$(awk -v ms="$decurly_ms" -v b="$(bytes_of "$in")" -v qms="$quarter_ms" \
    -v qb="$(bytes_of "$scratch/$input-quarter.txt")" 'BEGIN {printf "%.2f", (qms > 0 ? ms / qms * (qb * 4 / b) : 0)}')
  printf '%-19s %5s %5s %8s %10s %11s %8s %7s %8s %7s %7s\n' "$input" "$(size_of "$input")" "$set" \
    "$(ms "$cat_ms")" "$(ms "$decurly_ms")" "$(ratio "$decurly_ms" "$cat_ms")" "$(ratio "$decurly_cpu" "$cat_cpu")" \
    "$per_byte" "$(mib "${peaks[$p:$input]}")" "$growth" "$noise"
}

declare -A rows=()
for set in "${core_sets[@]}"; do
  measure_set "$set"
  for ((p = 0; p < ${#programs[@]}; p++)); do
    for input in "${inputs[@]}"; do
      rows[$p]+="$(table_row "$p" "$input" "$set")"$'\n'
    done
  done
done
for ((p = 0; p < ${#programs[@]} && ${#core_sets[@]} > 0; p++)); do
  echo
  echo "${labels[p]}:"
  printf '%-19s %5s %5s %8s %10s %11s %8s %7s %8s %7s %7s\n' input size cores cat_ms decurly_ms \
    decurly/cat cpu/cat /prose peak_MiB growth spread
  printf '%s' "${rows[$p]}"
done
echo "targets: decurly/cat with 4 or more cores <= 1.10; with 2 cores <= 1.15 prose, <= 1.4 dense and"
echo "long; with 1 core <= 1.2 prose, <= 1.5 dense and long. cpu/cat <= 1.5 prose, <= 3 dense and long."
echo "/prose <= 3 on every input, sparse <= 1.15. peak <= 4 MiB. growth (4 x the input) <= 4.4."
echo "growth is scaled to exactly four times the bytes of the quarter."

# --- the devices into a pipe ------------------------------------------------

# PIPE_ROUNDS=0 leaves them out.
if ((pipe_rounds > 0)); then
  echo
  echo "into a pipe, all cores, 256 MiB, medians of $pipe_rounds: decurly IN DEVICE /B | cat > OUT"
  echo "against cat IN | cat > OUT"
  echo "(target <= 1.3 for SCRN: on prose and dense)"
  printf '  %-7s %-7s %8s %10s %10s %9s %9s\n' program input cat_ms SCRN:_ms CONS:_ms SCRN:/cat CONS:/cat
  for input in prose dense; do
    [[ " ${inputs[*]} " == *" $input "* ]] || continue
    declare -A screens=() consoles=()
    pipe_cats=()
    in=$scratch/$input.txt
    for ((round = 0; round < pipe_rounds; round++)); do
      timed "${cores[all]}" "$scratch/stdout.txt" bash -c 'cat "$1" | cat > "$2"' - "$in" "$scratch/out.txt"
      pipe_cats+=("$elapsed")
      for ((p = 0; p < ${#programs[@]}; p++)); do
        # The console is standard error.
        timed "${cores[all]}" "$scratch/stdout.txt" bash -c '"$1" "$2" SCRN: /B 2>&1 | cat > "$3"' - \
          "${programs[p]}" "$in" "$scratch/out.txt"
        screens[$p]+=" $elapsed"
        timed "${cores[all]}" "$scratch/stdout.txt" bash -c '"$1" "$2" CONS: /B 2> /dev/null | cat > "$3"' - \
          "${programs[p]}" "$in" "$scratch/out.txt"
        consoles[$p]+=" $elapsed"
      done
    done
    pipe_cat_ms=$(median "${pipe_cats[@]}")
    for ((p = 0; p < ${#programs[@]}; p++)); do
      # shellcheck disable=SC2086
      screen_ms=$(median ${screens[$p]})
      # shellcheck disable=SC2086
      console_ms=$(median ${consoles[$p]})
      printf '  %-7s %-7s %8s %10s %10s %9s %9s\n' "${labels[p]}" "$input" "$(ms "$pipe_cat_ms")" \
        "$(ms "$screen_ms")" "$(ms "$console_ms")" "$(ratio "$screen_ms" "$pipe_cat_ms")" \
        "$(ratio "$console_ms" "$pipe_cat_ms")"
    done
  done
fi

((only_pipes == 1)) && exit 0

# --- decurly against the perl script of the 150 passes ---------------------

if [[ " ${inputs[*]} " == *" dense "* ]] && ((perl_rounds > 0)); then
  perls=()
  decurlys=()
  for ((round = 0; round < perl_rounds; round++)); do
    timed "${cores[all]}" "$scratch/stdout.txt" perl "$perl_passes" "$scratch/dense-quarter.txt" "$scratch/out.txt"
    perls+=("$elapsed")
    timed "${cores[all]}" "$scratch/stdout.txt" "$decurly" "$scratch/dense-quarter.txt" "$scratch/out.txt" /B
    decurlys+=("$elapsed")
  done
  perl_ms=$(median "${perls[@]}")
  decurly_ms=$(median "${decurlys[@]}")
  echo
  echo "dense, 64 MiB: the perl script of the 150 passes $(ms "$perl_ms") ms, decurly $(ms "$decurly_ms") ms:" \
    "$(ratio "$perl_ms" "$decurly_ms") times as fast"
fi

# --- instructions per byte ------------------------------------------------------

if [[ ${CALLGRIND:-0} == 1 ]]; then
  echo
  echo "instructions per input byte on one core over prose's (valgrind --tool=callgrind, 4 MiB):"
  instructions() {
    "$make_documents" "$2" "$scratch/counted.txt" --size 4M
    taskset -c "${cores[1]}" valgrind --tool=callgrind --callgrind-out-file="$scratch/callgrind.out" \
      "$1" "$scratch/counted.txt" "$scratch/out.txt" /B > /dev/null 2>&1
    awk -v b="$(bytes_of "$scratch/counted.txt")" '/^(summary|totals):/ {print $2 / b; exit}' \
      "$scratch/callgrind.out"
  }
  for ((p = 0; p < ${#programs[@]}; p++)); do
    echo "  ${labels[p]}:"
    prose_instructions=$(instructions "${programs[p]}" prose)
    for input in "${inputs[@]}"; do
      per_byte=$(instructions "${programs[p]}" "$input")
      printf '    %-19s %8.2f per byte %7s\n' "$input" "$per_byte" "$(ratio "$per_byte" "$prose_instructions")"
    done
  done
fi

# --- peak memory on the largest input -------------------------------------------

rm -f "$scratch"/*.txt
echo
echo "decurly's peak resident memory on $largest, all cores, MiB (target <= 4):"
for input in "${inputs[@]}"; do
  case $input in
    prose | dense | long | chain | cascade | longest-dense) ;;
    *) continue ;;
  esac
  "$make_documents" "$input" "$scratch/largest.txt" --size "$largest"
  sync
  for ((p = 0; p < ${#programs[@]}; p++)); do
    timed "${cores[all]}" "$scratch/stdout.txt" "${programs[p]}" "$scratch/largest.txt" "$scratch/out.txt" /B
    printf '  %-7s %-19s %6s MiB %8s ms\n' "${labels[p]}" "$input" "$(mib "$peak_kib")" "$(ms "$elapsed")"
  done
  rm -f "$scratch/largest.txt" "$scratch/out.txt"
done
