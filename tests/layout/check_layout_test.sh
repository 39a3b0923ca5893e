#!/usr/bin/env bash
# Shows that check_layout.sh catches what it is there to catch: each case
# adds one file to a copy of src/ and expects the check to fail, naming it.
#
# usage: check_layout_test.sh SRC_DIRECTORY
set -euo pipefail

if (($# != 1)); then
  echo "usage: $0 SRC_DIRECTORY" >&2
  exit 2
fi
check=$(dirname "$0")/check_layout.sh
src=$1

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Each case: name | file added | its include line | expected status | text
# the check must print. An empty file name adds nothing.
cases=(
  'src as it is|||0|the layout holds'
  'a system call in files|files/planted.cc|#include <unistd.h>|1|files/planted.cc: system header outside src/platform'
  'a terminal mode in console|console/planted.h|#include <termios.h>|1|console/planted.h: system header outside src/platform'
  'a system header under sys/ in flow|flow/planted.cc|#include <sys/stat.h>|1|flow/planted.cc: system header'
  'a call up from core|core/planted.h|#include "console/console.h"|1|core must not use console'
  'a call up from files to conversion|files/planted.cc|#include "conversion/line_batch.h"|1|files must not use conversion'
  'platform using a folder above it|platform/posix/planted.cc|#include "files/input_stream.h"|1|platform must not use files'
  'a folder the layout does not know|driver/planted.cc|#include <string>|1|in a folder the layout does not know'
  'a system header in a platform interface|platform/planted.h|#include <termios.h>|1|platform/planted.h: system header in a platform interface'
  'a test may use the system|files/planted_test.cc|#include <unistd.h>|0|the layout holds'
  'the platform may use the system|platform/posix/planted.cc|#include <unistd.h>|0|the layout holds'
  'the platform may use core|platform/win32/planted.cc|#include "core/failure.h"|0|the layout holds'
)

failures=0
for entry in "${cases[@]}"; do
  IFS='|' read -r name added include want_status want_text <<<"$entry"
  rm -rf "$scratch/src"
  cp -r "$src" "$scratch/src"
  if [[ -n $added ]]; then
    mkdir -p "$(dirname "$scratch/src/$added")"
    printf '%s\n' "$include" >"$scratch/src/$added"
  fi
  status=0
  output=$(bash "$check" "$scratch/src" 2>&1) || status=$?
  if ((status != want_status)) || [[ $output != *"$want_text"* ]]; then
    echo "FAIL: $name: status $status (wanted $want_status), output:"
    echo "$output"
    failures=$((failures + 1))
  fi
done

if ((failures)); then
  echo "$failures case(s) failed"
  exit 1
fi
echo "every case caught"
