#!/usr/bin/env bash
# run_benchmarks.sh BUILD_DIR
#
# Times decurly against `cat IN > OUT` on generated documents, file to file
# on one disk, and prints:
#   - decurly/cat per kind of document (256 MiB each), medians of ROUNDS
#     interleaved runs (cat, dd, decurly, cat, dd, decurly, ...); `cat`
#     copies inside the kernel, `dd bs=64K` is a plain loop of read and
#     write doing no work, what any program pays that reads the bytes into
#     its own memory; and the processor time decurly's threads took in all;
#   - decurly against the perl script of the 150 passes on the dense document;
#   - growth: the time for 256 MiB over the time for 64 MiB;
#   - the cost per byte of 32,750-byte lines over that of 100-byte lines;
#   - decurly's peak resident memory for 64 MiB, 256 MiB and 1 GiB.
# BUILD_DIR is a build made with -DDECURLY_BUILD_BENCHMARKS=ON. The documents
# go into a fresh folder inside it, removed at the end. ROUNDS (default 9)
# and PERL_ROUNDS (default 1) can be set in the environment.
set -euo pipefail

if (($# != 1)); then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
decurly=$build/decurly
make_documents=$build/bench/make_documents
perl_passes=$here/strip_150_passes.pl
rounds=${ROUNDS:-9}
perl_rounds=${PERL_ROUNDS:-1}
for tool in "$decurly" "$make_documents" /usr/bin/time perl dd; do
  command -v "$tool" > /dev/null || { echo "$0: $tool is missing" >&2; exit 1; }
done

scratch=$(mktemp -d "$build/bench-scratch.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# --- timing --------------------------------------------------------------

microseconds() { local t=$EPOCHREALTIME; echo "${t/./}"; }

# timed STDOUT COMMAND...: runs COMMAND with standard output to STDOUT, a
# file in the scratch folder, and sets `elapsed` (ms), `cpu_ms` (user and
# system time of all its threads) and `peak_kib`. Every
# command writes to a file that is not there yet (STDOUT, or out.txt for
# decurly and perl): emptying the last run's output would be timed too.
timed() {
  local stdout=$1
  shift
  rm -f "$stdout" "$scratch/out.txt"
  local start end
  start=$(microseconds)
  if ! /usr/bin/time -v -o "$scratch/time.txt" "$@" > "$stdout" 2> "$scratch/stderr.txt"; then
    echo "$0: failed: $*" >&2
    cat "$scratch/stderr.txt" >&2
    exit 1
  fi
  end=$(microseconds)
  elapsed=$(((end - start) / 1000))
  peak_kib=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$scratch/time.txt")
  cpu_ms=$(awk -F': ' '/User time|System time/ {s += $2} END {printf "%d", s * 1000}' "$scratch/time.txt")
}

median() { printf '%s\n' "$@" | sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
mib() { awk -v k="$1" 'BEGIN {printf "%.1f", k / 1024}'; }

# cat_and_decurly IN: ROUNDS of cat, dd and decurly on IN; sets `cat_ms`,
# `dd_ms`, `decurly_ms`, `decurly_cpu_ms` (medians) and `decurly_peak_kib`
# (the highest).
cat_and_decurly() {
  local in=$1 cats=() dds=() decurlys=() cpus=()
  decurly_peak_kib=0
  for ((round = 0; round < rounds; round++)); do
    timed "$scratch/out.txt" cat "$in"
    cats+=("$elapsed")
    timed "$scratch/stdout.txt" dd if="$in" of="$scratch/out.txt" bs=64K status=none
    dds+=("$elapsed")
    timed "$scratch/stdout.txt" "$decurly" "$in" "$scratch/out.txt" /B
    decurlys+=("$elapsed")
    cpus+=("$cpu_ms")
    if ((peak_kib > decurly_peak_kib)); then decurly_peak_kib=$peak_kib; fi
  done
  cat_ms=$(median "${cats[@]}")
  dd_ms=$(median "${dds[@]}")
  decurly_ms=$(median "${decurlys[@]}")
  decurly_cpu_ms=$(median "${cpus[@]}")
}

# decurly_only IN...: ROUNDS of decurly on each IN in turn; sets
# `medians` (ms, in the order of the inputs) and `peaks` (KiB).
decurly_only() {
  local -A times=()
  local in
  medians=()
  peaks=()
  for ((round = 0; round < rounds; round++)); do
    for in in "$@"; do
      timed "$scratch/stdout.txt" "$decurly" "$in" "$scratch/out.txt" /B
      times[$in]+=" $elapsed"
      peaks+=("$peak_kib")
    done
  done
  for in in "$@"; do
    # shellcheck disable=SC2086
    medians+=("$(median ${times[$in]})")
  done
}

# --- the documents -------------------------------------------------------

echo "generating documents in $scratch ..."
kinds=(prose dense long)
for kind in "${kinds[@]}"; do
  "$make_documents" "$kind" "$scratch/$kind-256M.txt" --size 256M
  "$make_documents" "$kind" "$scratch/$kind-64M.txt" --size 64M
done
for pattern in dense long; do
  for length in 100 32750; do
    "$make_documents" "$pattern" "$scratch/$pattern-$length.txt" --size 64M --line-length "$length"
  done
done
# Whatever is still being written back would slow the first runs.
sync

machine="$(nproc) cores, $(awk -F': ' '/model name/ {print $2; exit}' /proc/cpuinfo)"
disk=$(df --output=source,fstype "$scratch" | tail -1 | awk '{print $1 " (" $2 ")"}')
echo
echo "decurly on $machine; files on $disk; medians of $rounds interleaved runs"
echo "load average when the runs began: $(cut -d' ' -f1-3 /proc/loadavg)"

# --- the output is what the 150 passes give --------------------------------

for kind in "${kinds[@]}"; do
  # The first lines of the 256 MiB document: the same seed gives the same lines.
  "$make_documents" "$kind" "$scratch/sample.txt" --size 4M
  perl "$perl_passes" "$scratch/sample.txt" "$scratch/sample-perl.txt"
  "$decurly" "$scratch/sample.txt" "$scratch/sample-decurly.txt" /B 2> /dev/null
  if ! cmp -s "$scratch/sample-perl.txt" "$scratch/sample-decurly.txt"; then
    echo "$0: decurly and the 150 passes differ on 4 MiB of $kind" >&2
    exit 1
  fi
done
echo "output: the same bytes as the 150 passes on 4 MiB of each kind"

# --- decurly against cat ---------------------------------------------------

echo
printf '%-7s %8s %8s %11s %7s %12s %8s %16s\n' input cat_ms dd_ms decurly_ms dd/cat decurly/cat target \
  decurly_cpu_ms
declare -A target=([prose]=1.25 [dense]=2.0 [long]=2.0) decurly_256=() peak_256=()
for kind in "${kinds[@]}"; do
  cat_and_decurly "$scratch/$kind-256M.txt"
  decurly_256[$kind]=$decurly_ms
  peak_256[$kind]=$decurly_peak_kib
  printf '%-7s %8s %8s %11s %7s %12s %8s %16s\n' "$kind" "$cat_ms" "$dd_ms" "$decurly_ms" \
    "$(ratio "$dd_ms" "$cat_ms")" "$(ratio "$decurly_ms" "$cat_ms")" "<= ${target[$kind]}" \
    "$decurly_cpu_ms"
done

# --- decurly against the perl script of the 150 passes ---------------------

perls=()
for ((round = 0; round < perl_rounds; round++)); do
  timed "$scratch/stdout.txt" perl "$perl_passes" "$scratch/dense-256M.txt" "$scratch/out.txt"
  perls+=("$elapsed")
done
perl_ms=$(median "${perls[@]}")
echo
echo "dense, 256 MiB: the perl script of the 150 passes ${perl_ms} ms, decurly ${decurly_256[dense]} ms:" \
  "$(ratio "$perl_ms" "${decurly_256[dense]}") times as fast (target >= 50)"

# --- growth ------------------------------------------------------------------

echo
echo "growth, decurly's time for 256 MiB over its time for 64 MiB, interleaved (target <= 4.4):"
declare -A peak_64=()
for kind in "${kinds[@]}"; do
  decurly_only "$scratch/$kind-64M.txt" "$scratch/$kind-256M.txt"
  peak_64[$kind]=0
  for ((j = 0; j < ${#peaks[@]}; j += 2)); do
    if ((peaks[j] > peak_64[$kind])); then peak_64[$kind]=${peaks[j]}; fi
    if ((peaks[j + 1] > peak_256[$kind])); then peak_256[$kind]=${peaks[j + 1]}; fi
  done
  printf '  %-7s %6s ms -> %6s ms: %s\n' "$kind" "${medians[0]}" "${medians[1]}" \
    "$(ratio "${medians[1]}" "${medians[0]}")"
done

# --- long lines against short ones -------------------------------------------

echo
echo "cost per byte of 32,750-byte lines over 100-byte lines, 64 MiB each (target <= 2):"
for pattern in dense long; do
  short=$scratch/$pattern-100.txt
  long=$scratch/$pattern-32750.txt
  decurly_only "$short" "$long"
  short_ns=$(awk -v ms="${medians[0]}" -v b="$(stat -c %s "$short")" 'BEGIN {print ms * 1e6 / b}')
  long_ns=$(awk -v ms="${medians[1]}" -v b="$(stat -c %s "$long")" 'BEGIN {print ms * 1e6 / b}')
  printf '  %-5s pattern: %.2f ns/byte -> %.2f ns/byte: %s\n' "$pattern" "$short_ns" "$long_ns" \
    "$(ratio "$long_ns" "$short_ns")"
done

# --- peak memory -------------------------------------------------------------

rm -f "$scratch"/*-64M.txt "$scratch"/*-100.txt "$scratch"/*-32750.txt
declare -A peak_1g=()
for kind in "${kinds[@]}"; do
  rm -f "$scratch/$kind-256M.txt"
  "$make_documents" "$kind" "$scratch/$kind-1G.txt" --size 1G
  sync
  timed "$scratch/stdout.txt" "$decurly" "$scratch/$kind-1G.txt" "$scratch/out.txt" /B
  peak_1g[$kind]=$peak_kib
  rm -f "$scratch/$kind-1G.txt" "$scratch/out.txt"
done
echo
echo "decurly's peak resident memory, MiB (target <= 4):"
printf '  %-7s %8s %8s %8s\n' input 64M 256M 1G
for kind in "${kinds[@]}"; do
  printf '  %-7s %8s %8s %8s\n' "$kind" "$(mib "${peak_64[$kind]}")" "$(mib "${peak_256[$kind]}")" \
    "$(mib "${peak_1g[$kind]}")"
done
