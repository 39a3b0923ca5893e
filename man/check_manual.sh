#!/usr/bin/env bash
# Holds decurly's manual page to the numbers the code defines: every error
# number in failure.h must be a tag of ERRORS, every Location number a tag of
# LOCATIONS, every exit status in exit_status.h a tag of EXIT STATUS, and no
# section may list a number the code does not define. A tag is the line after
# a .TP whose text starts with the number (".B 61", ".BI 128+ n").
#
# usage: check_manual.sh MANUAL FAILURE_H EXIT_STATUS_H
# Exits 0 when the page and the headers agree; otherwise names every number
# that is missing or stale and exits 1. Exits 2 when a file cannot be read or
# a header holds a definition this script cannot read, so that a change of
# layout never turns into a check that passes on nothing.
set -euo pipefail

if (($# != 3)); then
  echo "usage: $0 MANUAL FAILURE_H EXIT_STATUS_H" >&2
  exit 2
fi
manual=$1 failure_h=$2 exit_status_h=$3
for file in "$manual" "$failure_h" "$exit_status_h"; do
  if [[ ! -r $file ]]; then
    echo "check_manual: cannot read $file" >&2
    exit 2
  fi
done

# definitions BLOCK_START BLOCK_END PATTERN FILE: prints "number name" for each
# definition inside the block. Every line of the block that starts with a
# constant's name (kSomething), or with "constexpr", must match PATTERN (a sed
# expression with the name as \1 and the number as \2); any that does not is
# named and the script stops, rather than leave that number unchecked.
definitions() {
  local start=$1 end=$2 pattern=$3 file=$4
  local block unreadable
  block=$(sed -n "/$start/,/$end/p" "$file")
  unreadable=$(grep -E '^[[:space:]]*(k[A-Z]|constexpr)' <<<"$block" |
    grep -vE "$pattern" || true)
  if [[ -n $unreadable ]]; then
    echo "check_manual: cannot read these definitions in $file:" >&2
    echo "$unreadable" >&2
    exit 2
  fi
  sed -nE "s/$pattern.*/\2 \1/p" <<<"$block"
}

# tags SECTION: the numbers that start the tags of .TP items in that section
# of the manual, one a line. Font macros and escapes are taken off first.
tags() {
  sed -n "/^\.SH \"\{0,1\}$1\"\{0,1\}\$/,/^\.SH /p" "$manual" |
    sed -n '/^\.TP/{n;p;}' |
    sed -E -e 's/^\.[A-Z]+[[:space:]]+//' -e 's/\\f[BIRP]//g' -e 's/"//g' |
    grep -oE '^[0-9]+' || true
}

problems=0

# compare SECTION HEADER DEFINED_LINES: reports numbers defined but not
# listed, and numbers listed but not defined.
compare() {
  local section=$1 header=$2 defined=$3
  local listed number name
  if [[ -z $defined ]]; then
    echo "check_manual: found no numbers for $section in $header" >&2
    exit 2
  fi
  listed=$(tags "$section")
  while read -r number name; do
    if ! grep -qx "$number" <<<"$listed"; then
      echo "$section does not list $number ($name in $header)"
      problems=$((problems + 1))
    fi
  done <<<"$defined"
  while read -r number; do
    [[ -z $number ]] && continue
    if ! grep -q "^$number " <<<"$defined"; then
      echo "$section lists $number, which $header does not define"
      problems=$((problems + 1))
    fi
  done <<<"$listed"
}

errors=$(definitions '^namespace error {' '^}' \
  '^[[:space:]]*constexpr int (k[A-Za-z0-9]+) = ([0-9]+);' "$failure_h")
locations=$(definitions '^enum class Location' '^};' \
  '^[[:space:]]*(k[A-Za-z0-9]+) = ([0-9]+),?' "$failure_h")
statuses=$(definitions '^enum ExitStatus' '^};' \
  '^[[:space:]]*(k[A-Za-z0-9]+) = ([0-9]+),?' "$exit_status_h")
# A run ended by a signal exits with a base plus the signal number; the page
# lists that base as "128+n".
signal_base=$(sed -nE \
  's/.*exit_status_for_signal.*return ([0-9]+) \+ signal_number.*/\1 exit_status_for_signal/p' \
  "$exit_status_h")
if [[ -z $signal_base ]]; then
  echo "check_manual: cannot read exit_status_for_signal in $exit_status_h" >&2
  exit 2
fi

compare ERRORS "$(basename "$failure_h")" "$errors"
compare LOCATIONS "$(basename "$failure_h")" "$locations"
compare "EXIT STATUS" "$(basename "$exit_status_h")" "$statuses"$'\n'"$signal_base"

if ((problems > 0)); then
  echo "check_manual: $manual disagrees with the code in $problems place(s)" >&2
  exit 1
fi
echo "check_manual: $manual lists every error number, location number and exit status"
