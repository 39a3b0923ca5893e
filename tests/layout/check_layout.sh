#!/usr/bin/env bash
# Checks the layout of src/: no file outside src/platform/ includes a system
# header (its tests aside), nor do the platform's interface headers (those
# in src/platform/ itself, which every platform implements), and each folder includes only from itself and
# the folders below it:
#   flow -> conversion -> files, console, command, strip -> platform -> core
# Prints every include at fault and exits 1 when there is one.
#
# usage: check_layout.sh SRC_DIRECTORY
set -euo pipefail

if (($# != 1)); then
  echo "usage: $0 SRC_DIRECTORY" >&2
  exit 2
fi
cd "$1"

# What each folder may include besides itself.
declare -A may_use=(
  [core]=''
  [platform]='core'
  [strip]='core'
  [command]='core'
  [console]='core platform'
  [files]='core platform'
  [conversion]='files strip platform core'
  [flow]='conversion console files command strip platform core'
  [.]='flow'
)

# The headers of the system's own interfaces; the C++ library's are free.
system_headers='unistd\.h|termios\.h|poll\.h|signal\.h|sys/[a-z_/]+\.h|dirent\.h|fcntl\.h|pty\.h|sched\.h|spawn\.h|langinfo\.h|locale\.h|strings\.h|time\.h|pthread\.h|windows\.h|io\.h'

faults=0
while IFS= read -r -d '' file; do
  folder=${file#./}
  folder=${folder%%/*}
  [[ $file == ./main.cpp ]] && folder=.
  if [[ -z ${may_use[$folder]+set} ]]; then
    echo "$file: in a folder the layout does not know"
    faults=$((faults + 1))
    continue
  fi
  [[ $file == *_test.cc ]] && continue
  while IFS= read -r line; do
    if [[ $line =~ ^#include\ \<($system_headers)\> ]]; then
      if [[ $folder != platform ]]; then
        echo "$file: system header outside src/platform: $line"
        faults=$((faults + 1))
      elif [[ $file == ./platform/*.h && $file != ./platform/*/* ]]; then
        echo "$file: system header in a platform interface: $line"
        faults=$((faults + 1))
      fi
    fi
    if [[ $line =~ ^#include\ \"([a-z_]+)/ ]]; then
      used=${BASH_REMATCH[1]}
      [[ $used == "$folder" ]] && continue
      if [[ " ${may_use[$folder]} " != *" $used "* ]]; then
        echo "$file: $folder must not use $used: $line"
        faults=$((faults + 1))
      fi
    fi
  done < <(grep -E '^#include' "$file" || true)
done < <(find . -type f \( -name '*.h' -o -name '*.cc' -o -name '*.cpp' \) -print0 | sort -z)

if ((faults)); then
  echo "$faults include(s) against the layout"
  exit 1
fi
echo "the layout holds"
