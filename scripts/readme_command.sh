#!/usr/bin/env bash
# Prints one of the README's commands, so that what CI and the clean-machine
# check run is exactly what a reader pastes. In the README each such command
# is the one line of the ```sh block right below a marker line
# "<!-- command: NAME -->".
#
# usage: scripts/readme_command.sh NAME   (run, test, ...)
set -euo pipefail
(($# == 1)) || {
  echo "usage: $0 NAME" >&2
  exit 2
}
readme=$(dirname "$0")/../README.md
command=$(awk -v marker="<!-- command: $1 -->" '
  $0 == marker { found = 1; next }
  found == 1 && $0 == "```sh" { found = 2; next }
  found == 2 { command = $0; found = 3; next }
  found == 3 { if ($0 == "```") print command; exit }
  found == 1 { exit }' "$readme")
[[ -n $command ]] || {
  echo "$0: README.md has no one-line command \"$1\"" >&2
  exit 1
}
printf '%s\n' "$command"
