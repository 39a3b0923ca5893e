#!/usr/bin/env bash
# Shows that check_manual.sh catches what it is there to catch: each case
# spoils a copy of the manual page or of a header in one way and expects the
# check to fail with a given status, naming the number at fault.
#
# usage: check_manual_test.sh MANUAL FAILURE_H EXIT_STATUS_H
set -euo pipefail

if (($# != 3)); then
  echo "usage: $0 MANUAL FAILURE_H EXIT_STATUS_H" >&2
  exit 2
fi
check=$(dirname "$0")/check_manual.sh
manual=$1 failure_h=$2 exit_status_h=$3

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Each case: name | sed script for the page | sed script for failure.h |
# expected status | text the check must print. An empty script leaves the
# file as it is.
cases=(
  'the page as it is|||0|lists every error number'
  'an error number left out|/^\.SH ERRORS/,/^\.SH /{/^\.B 61$/d}||1|ERRORS does not list 61 (kMediumFull'
  'a location number left out|/^\.SH LOCATIONS/,/^\.SH /{/^\.B 230$/d}||1|LOCATIONS does not list 230 (kWriteOutput'
  'location 0 left out|/^\.SH LOCATIONS/,/^\.SH /{/^\.B 0$/d}||1|LOCATIONS does not list 0 (kNone'
  'an exit status left out, though listed elsewhere|/^\.SH "\{0,1\}EXIT STATUS/,/^\.SH /{/^\.B 130$/d}||1|EXIT STATUS does not list 130 (kExitBreak'
  'the signal statuses left out|/^\.BI 128+ n$/d||1|EXIT STATUS does not list 128 (exit_status_for_signal'
  'a number the code does not define|/^\.SH LOCATIONS/i .TP\n.B 99\nA stale entry.||1|ERRORS lists 99, which failure.h does not define'
  'a new error number in the code||/^constexpr int kNoSuchFacility/a constexpr int kStackExhausted = 201;|1|ERRORS does not list 201 (kStackExhausted'
  'a new location in the code||/^  kFinishOutput = /a \  kCloseOutput = 250,|1|LOCATIONS does not list 250 (kCloseOutput'
  'a definition the check cannot read||s/kMediumFull = 61;/kMediumFull = 0x3D;/|2|cannot read these definitions'
)

failures=0
for entry in "${cases[@]}"; do
  IFS='|' read -r name page_edit header_edit want_status want_text <<<"$entry"
  cp "$manual" "$scratch/decurly.1"
  cp "$failure_h" "$scratch/failure.h"
  [[ -n $page_edit ]] && sed -i -e "$page_edit" "$scratch/decurly.1"
  [[ -n $header_edit ]] && sed -i -e "$header_edit" "$scratch/failure.h"
  # A spoiling edit that matched nothing would leave the case testing the
  # unspoilt files: make sure it changed something.
  if [[ -n $page_edit$header_edit ]] &&
    cmp -s "$manual" "$scratch/decurly.1" && cmp -s "$failure_h" "$scratch/failure.h"; then
    echo "FAIL: $name: the edit changed nothing"
    failures=$((failures + 1))
    continue
  fi
  status=0
  output=$(bash "$check" "$scratch/decurly.1" "$scratch/failure.h" "$exit_status_h" 2>&1) ||
    status=$?
  if [[ $status != "$want_status" ]] || ! grep -qF -- "$want_text" <<<"$output"; then
    echo "FAIL: $name: wanted status $want_status and \"$want_text\", got status $status:"
    echo "$output"
    failures=$((failures + 1))
  else
    echo "ok: $name"
  fi
done

((failures == 0))
