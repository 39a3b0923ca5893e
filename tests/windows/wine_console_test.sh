#!/usr/bin/env bash
# decurly.exe's dialogue in Wine's console, in a tmux pane of a private tmux
# server: the report head in its colours, the question, an answer edited with
# Backspace, Escape and Ctrl+C at the question. Every step waits for what the
# pane shows, never for a fixed time.
#
# usage: wine_console_test.sh WINDOWS_DECURLY_EXE WINE [WINE_ENV...]
# Exits 0 when every case shows what it should; otherwise 1.
set -euo pipefail

if (($# < 2)); then
  echo "usage: $0 WINDOWS_DECURLY_EXE WINE [WINE_ENV...]" >&2
  exit 2
fi
windows=$(realpath "$1")
wine=$2
shift 2
wine_environment=("$@")

scratch=$(mktemp -d)
server=decurly-wine-$$
trap 'tmux -L "$server" kill-server 2>/dev/null || true; rm -rf "$scratch"' EXIT

readonly kBrightWhite=$'\e[97m' kLightCyan=$'\e[96m' kYellow=$'\e[93m'
problems=0
fail() {
  echo "FAIL: $*"
  problems=$((problems + 1))
}

# start [ARGS...]: runs decurly.exe with ARGS (in.txt out.txt when none)
# in a new pane, 100 columns wide; the pane shows "EXIT=n" when it has ended.
start() {
  local arguments=("$@")
  ((${#arguments[@]})) || arguments=(in.txt out.txt)
  tmux -L "$server" kill-server 2>/dev/null || true
  printf 'a{CSb\r\nc{d\r\n' >"$scratch/in.txt"
  printf 'old\r\n' >"$scratch/out.txt"
  local command
  command="cd $(printf %q "$scratch") && env $(printf '%q ' "${wine_environment[@]}")"
  command+=" $(printf %q "$wine") $(printf %q "$windows") ${arguments[*]}; echo EXIT=\$?; exec sleep 600"
  tmux -L "$server" -f /dev/null new-session -d -x 100 -y 30 -s decurly "$command"
}

pane() { tmux -L "$server" capture-pane -p -t decurly "$@"; }

# wait_for TEXT: until the pane shows TEXT; false after a minute without it.
# wait_for_gone TEXT: until it no longer does. (The pane loses the blanks at
# the ends of its lines: the question ends in "?".)
wait_until() { # shown|gone TEXT
  local deadline=$((SECONDS + 60))
  until { [[ $(pane) == *"$2"* ]] && [[ $1 == shown ]]; } ||
    { [[ $(pane) != *"$2"* ]] && [[ $1 == gone ]]; }; do
    ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
}
wait_for() { wait_until shown "$1"; }
wait_for_gone() { wait_until gone "$1"; }

keys() { tmux -L "$server" send-keys -t decurly "$@"; }

# --- The report head and the question, in their colours ------------------
start
if wait_for "(Y/n)?"; then
  coloured=$(pane -e)
  [[ $coloured == *"$kBrightWhite"*" Removing Vellumark from...:"* ]] ||
    fail "the label is not bright white"
  [[ $coloured == *"$kLightCyan"IN.TXT* ]] || fail "Infile is not light cyan"
  [[ $coloured == *"$kLightCyan"OUT.TXT* ]] || fail "Outfile is not light cyan"
  [[ $coloured == *"$kYellow Overwrite existing OUT.TXT (Y/n)"* ]] ||
    fail "the question is not yellow"
else
  fail "no question: $(pane)"
fi

# --- An answer edited with Backspace: N, Backspace, Y ---------------------
keys n
wait_for "(Y/n)? n" || fail "n is not echoed"
keys BSpace
wait_for_gone "(Y/n)? n" || fail "Backspace does not take n away"
keys Y Enter
if wait_for "EXIT="; then
  [[ $(pane) == *"(Y/n)? Y"*" Done"*"EXIT=0"* ]] || fail "Y did not convert: $(pane)"
  [[ $(od -An -c "$scratch/out.txt" | tr -d ' \n') == 'ab\r\ncd\r\n' ]] ||
    fail "out.txt holds $(od -An -c "$scratch/out.txt")"
else
  fail "the run did not end after Y"
fi

# --- Escape clears the answer; Ctrl+C at the question ends the run -------
start
wait_for "(Y/n)?" || fail "no question the second time"
keys x y z
wait_for "(Y/n)? xyz" || fail "xyz is not echoed"
keys Escape
wait_for_gone "(Y/n)? x" || fail "Escape does not clear the answer"
keys C-c
if wait_for "EXIT="; then
  [[ $(pane) == *"EXIT=130"* ]] || fail "Ctrl+C: $(pane | grep EXIT=)"
  [[ $(pane) != *" Done"* ]] || fail "Ctrl+C converted"
  [[ $(cat "$scratch/out.txt") == $'old\r' ]] || fail "Ctrl+C changed out.txt"
else
  fail "Ctrl+C did not end the run"
fi

# --- The fit rule at the console's width ----------------------------------
# After the 29 characters of its label, a name of 71 characters ends in
# column 100: it stays, and the line end after it leaves one empty line. A
# name of 72 starts on the next line.
x67=$(printf 'X%.0s' {1..67})
start "${x67,,}.txt" out.txt /B
if wait_for "EXIT="; then
  [[ $(pane) == *"from...: ${x67}.TXT"$'\n\n'" Creating new file"* ]] ||
    fail "a name that ends in the last column: $(pane)"
else
  fail "no end with a name of 71 characters"
fi
start "${x67,,}x.txt" out.txt /B
if wait_for "EXIT="; then
  [[ $(pane) == *"from...:"$'\n'"${x67}X.TXT"$'\n'" Creating new file"* ]] ||
    fail "a name one character too long for the rest of the line: $(pane)"
else
  fail "no end with a name of 72 characters"
fi

if ((problems > 0)); then
  echo "wine_console_test: $problems case(s) failed" >&2
  exit 1
fi
echo "wine_console_test: the dialogue works in Wine's console"
