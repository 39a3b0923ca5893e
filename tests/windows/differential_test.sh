#!/usr/bin/env bash
# decurly.exe under Wine against decurly on Linux: both convert the same
# generated files to the same bytes, and for the same failures, devices and
# answers to the question both show the same dialogue and failure report
# and exit with the same status.
#
# usage: differential_test.sh LINUX_DECURLY WINDOWS_DECURLY_EXE WINE [WINE_ENV...]
#   WINE_ENV are NAME=VALUE settings for Wine (WINEPREFIX=..., WINEDEBUG=-all).
# Exits 0 when every case agrees; otherwise shows each disagreement and exits 1.
set -euo pipefail

if (($# < 3)); then
  echo "usage: $0 LINUX_DECURLY WINDOWS_DECURLY_EXE WINE [WINE_ENV...]" >&2
  exit 2
fi
linux=$(realpath "$1")
windows=$(realpath "$2")
wine=$3
shift 3
wine_environment=("$@")

scratch=$(mktemp -d)
trap 'chmod -R u+w "$scratch"; rm -rf "$scratch"' EXIT
# Run as root, the Linux binary would be let write a read-only file: there it
# runs as nobody, in folders that everyone may write.
chmod 777 "$scratch"
linux_as_user=()
if (($(id -u) == 0)); then
  linux_as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi

problems=0
disagree() {
  echo "DIFFERS: $*"
  problems=$((problems + 1))
}

# --- The documents -------------------------------------------------------
# awk with a fixed seed: the same bytes on every run. Codes are "{" and two
# capitals or digits, most of them real codes, some not, beside lone braces.
mkdir -m 777 "$scratch/in"
generate() { # NAME SEED LINES SHAPE LINE_END
  LC_ALL=C awk -v seed="$2" -v lines="$3" -v shape="$4" -v line_end="$5" '
    BEGIN {
      srand(seed)
      split("CS C1 2J B0 BU BO IT UL P1 XX ZZ 9Q QQ", codes, " ")
      split("the quick brown fox jumps over a lazy dog and then some more words", words, " ")
      for (n = 0; n < lines; n++) {
        line = ""
        if (shape == "dense") {
          for (i = 0; i < 40; i++) line = line "{" codes[int(rand() * 13) + 1]
        } else if (shape == "long") {
          width = 30000 + int(rand() * 2700)
          while (length(line) < width) line = line words[int(rand() * 14) + 1] "{" codes[int(rand() * 13) + 1] " "
          line = substr(line, 1, width)
        } else {
          count = int(rand() * 16)
          for (i = 0; i < count; i++) {
            r = rand()
            if (r < 0.15) line = line "{" codes[int(rand() * 13) + 1]
            else if (r < 0.2) line = line "{"
            else line = line words[int(rand() * 14) + 1] " "
          }
        }
        printf "%s%s", line, line_end
      }
    }' >"$scratch/in/$1"
}
generate prose.txt 1 2000 prose '\r\n'
generate dense.txt 2 500 dense '\r\n'
generate long.txt 3 40 long '\r\n'
generate cr-only.txt 4 1500 prose '\r'
generate lf-only.txt 5 300 prose '\n'
generate mixed.txt 6 800 prose '\r\r\n'
generate large.txt 7 70000 prose '\r\n' # over 1 MiB: the threaded path
{
  head -c 5000 "$scratch/in/prose.txt"
  printf 'ab{CS\x1acd\r\nnever read\r\n'
} >"$scratch/in/ctrl-z.txt"
{
  printf 'first\r\n'
  head -c 32750 /dev/zero | tr '\0' 'x'
  printf '\r\nlast'
} >"$scratch/in/at-limit.txt"
: >"$scratch/in/empty.txt"
head -c 4096 /dev/urandom >"$scratch/in/binary.txt"
{
  printf 'kept line\r\n'
  head -c 32751 /dev/zero | tr '\0' 'y'
  printf '\r\nnot reached\r\n'
} >"$scratch/in/too-long.txt"
mkdir "$scratch/in/folder"
cp "$scratch/in/dense.txt" "$scratch/in/übersicht-日本.txt"
chmod -R a+rX "$scratch/in"

# --- Running both ----------------------------------------------------------
# run SIDE WORK_DIR ARGS...: runs one binary in WORK_DIR, in a UTF-8 locale
# (Wine makes its files' names in the locale's character set), its standard input
# a pipe that holds the file $stdin_from of WORK_DIR, else $answers (nothing
# when both are unset); leaves its standard error, standard output and
# status in WORK_DIR.
standard_input() {
  if [[ -n ${stdin_from:-} ]]; then
    cat "$1/$stdin_from"
  else
    printf %s "${answers:-}"
  fi
}
run() {
  local side=$1 work=$2
  shift 2
  local status=0
  if [[ $side == linux ]]; then
    (cd "$work" && "${linux_as_user[@]}" env LC_ALL=C.UTF-8 "$linux" "$@" < <(standard_input "$work") \
      >"$work/.stdout" 2>"$work/.stderr") || status=$?
  else
    (cd "$work" && env "${wine_environment[@]}" "$wine" "$windows" "$@" < <(standard_input "$work") \
      >"$work/.stdout" 2>"$work/.stderr") || status=$?
  fi
  echo "$status" >"$work/.status"
}

# A fresh work folder for each side, with the documents in it.
prepare() {
  local work=$scratch/$1
  rm -rf "$work"
  mkdir -m 777 "$work"
  cp -r "$scratch/in/." "$work/"
  chmod -R a+rwX "$work"
  echo "$work"
}

# compare CASE ARGS...: both sides run with ARGS; the dialogue, standard
# output, status and every file of the work folder must be the same.
compare() {
  local name=$1
  shift
  local linux_work windows_work
  linux_work=$(prepare "linux-$name")
  windows_work=$(prepare "windows-$name")
  if [[ -n ${before_each:-} ]]; then
    "$before_each" "$linux_work"
    "$before_each" "$windows_work"
  fi
  run linux "$linux_work" "$@"
  run windows "$windows_work" "$@"
  local what before=$problems
  for what in .status .stderr .stdout; do
    cmp -s "$linux_work/$what" "$windows_work/$what" || {
      disagree "$name: ${what#.} (Linux, then Windows):"
      diff <(od -c "$linux_work/$what" | head -20) <(od -c "$windows_work/$what" | head -20) | head -20 || true
    }
  done
  local files_differ
  files_differ=$(diff -rq -x .status -x .stderr -x .stdout "$linux_work" "$windows_work" || true)
  [[ -z $files_differ ]] || disagree "$name: the files: $files_differ"
  ((problems > before)) || echo "ok: $name (status $(cat "$linux_work/.status"))"
}

for document in prose dense long cr-only lf-only mixed large ctrl-z at-limit empty binary; do
  compare "$document" "$document.txt" out.txt /B
done
compare too-long too-long.txt out.txt /B
compare names-beyond-ascii übersicht-日本.txt ärger-ñ.txt /B
compare missing-folder prose.txt no-such-folder/out.txt /B
compare folder-as-infile folder out.txt /B
compare missing-infile missing.txt out.txt /B
compare folder-as-outfile prose.txt folder /B
compare usage prose.txt
compare same-file prose.txt prose.txt /B
compare null-device prose.txt NULL: /B
compare console-device prose.txt CONS: /B
compare screen-device dense.txt SCRN: /B
# Standard input and output as "-".
stdin_from=dense.txt compare stdin-as-infile - out.txt /B
compare stdout-as-outfile dense.txt - /B
stdin_from=large.txt compare both-standard - - /B
# An Outfile there already, in $outfile_mode: everyone may write it (the
# Linux side runs as nobody), unless the mode says otherwise.
old_outfile() {
  printf 'old\r\n' >"$1/out.txt"
  chmod "${outfile_mode:-666}" "$1/out.txt"
}
before_each=old_outfile outfile_mode=444 compare read-only-outfile prose.txt out.txt /B
# The question about it, answered from a pipe.
before_each=old_outfile answers=$'x\ny\n' compare answered-yes prose.txt out.txt
before_each=old_outfile answers=$'n\r\n' compare answered-no prose.txt out.txt
before_each=old_outfile answers='' compare not-answered prose.txt out.txt

if ((problems > 0)); then
  echo "differential_test: decurly.exe and decurly disagree in $problems place(s)" >&2
  exit 1
fi
echo "differential_test: decurly.exe and decurly agree on every case"
