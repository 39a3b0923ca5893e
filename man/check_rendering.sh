#!/usr/bin/env bash
# Renders decurly's manual page the ways a reader meets it and fails on any
# warning: groff with every warning on, for the default and the terminal
# device, and man -l at two terminal widths, where lines break differently.
#
# usage: check_rendering.sh MANUAL
set -euo pipefail

if (($# != 1)); then
  echo "usage: $0 MANUAL" >&2
  exit 2
fi
manual=$1
if [[ ! -r $manual ]]; then
  echo "check_rendering: cannot read $manual" >&2
  exit 2
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

# expect_silence DESCRIPTION COMMAND...: the command must succeed and write
# nothing on standard error.
expect_silence() {
  local what=$1
  shift
  local status=0
  "$@" >"$scratch/out" 2>"$scratch/err" || status=$?
  if ((status != 0)) || [[ -s $scratch/err ]]; then
    echo "FAIL: $what (status $status):"
    cat "$scratch/err"
    failures=$((failures + 1))
  else
    echo "ok: $what"
  fi
}

expect_silence "groff -ww -man -z" groff -ww -man -z "$manual"
expect_silence "groff -ww -man -Tutf8 -z" groff -ww -man -Tutf8 -z "$manual"
for width in 80 60; do
  expect_silence "man -l at $width columns" \
    env MANWIDTH=$width LC_ALL=C.UTF-8 man --warnings=w -l "$manual"
  # A page that man renders to nothing, or to something else, is no page.
  for heading in NAME SYNOPSIS DESCRIPTION DIALOGUE "DEVICE NAMES" "EXIT STATUS" \
    ERRORS LOCATIONS ENVIRONMENT EXAMPLES "SEE ALSO"; do
    if ! grep -qx -- "$heading" "$scratch/out"; then
      echo "FAIL: man -l at $width columns shows no section $heading"
      failures=$((failures + 1))
    fi
  done
done

((failures == 0))
