#!/usr/bin/env bash
# Builds decurly's Debian package from a configured build folder, looks
# inside it, installs it on this machine, runs decurly from PATH once, finds
# its manual page through man, and removes the package again.
#
# usage: check_package.sh BUILD_DIR
#   BUILD_DIR is a folder configured with `cmake -S . -B BUILD_DIR`. The
#   package is left in BUILD_DIR/package/decurly_<version>_<arch>.deb.
#
# Needs root (dpkg -i and dpkg -r change this machine), cmake with cpack,
# dpkg-dev (dpkg-shlibdeps), file and man-db: scripts/install_packages.sh
# test installs them. Stops at the first check that fails, with status 1; the
# package is removed again on every way out.
set -euo pipefail

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
ok() { echo "ok: $*"; }

if (($# != 1)); then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
build=$(cd "$1" && pwd) || fail "no build folder $1"
[[ -f $build/CPackConfig.cmake ]] ||
  fail "$build is not configured: run cmake -S . -B $build first"
(($(id -u) == 0)) || fail "installing a package needs root"

installed_status() { dpkg-query -W -f='${Status}' decurly 2>/dev/null || true; }
# Removing the package at the end must not take away a decurly that someone
# installed on purpose, so the check starts only on a machine without one.
[[ $(installed_status) != *"ok installed"* ]] ||
  fail "the decurly package is installed already; remove it first (dpkg -r decurly)"

scratch=$(mktemp -d)
we_installed=0
clean_up() {
  if ((we_installed)); then
    dpkg -r decurly >/dev/null 2>&1 || echo "could not remove the decurly package" >&2
  fi
  rm -rf "$scratch"
}
trap clean_up EXIT

# --- Build the package ---------------------------------------------------
cmake --build "$build" --parallel 8 >"$scratch/build.log" 2>&1 ||
  { cat "$scratch/build.log" >&2; fail "the build failed"; }
rm -rf "$build/package"
(cd "$build" && cpack -G DEB -B "$build/package") >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log" >&2; fail "cpack -G DEB failed"; }
shopt -s nullglob
debs=("$build"/package/*.deb)
shopt -u nullglob
((${#debs[@]} == 1)) || fail "cpack made ${#debs[@]} .deb files, not one: ${debs[*]}"
deb=${debs[0]}
version=$(dpkg-deb -f "$deb" Version)
arch=$(dpkg --print-architecture)
[[ $(basename "$deb") == "decurly_${version}_${arch}.deb" ]] ||
  fail "the package is called $(basename "$deb"), not decurly_${version}_${arch}.deb"
ok "built $deb"

# --- Look inside ---------------------------------------------------------
dpkg-deb -c "$deb" >"$scratch/contents"
# expect_entry MODE PATH: the package holds PATH, owned by root, with MODE.
expect_entry() {
  grep -qE "^$1 root/root +[0-9]+ [0-9-]+ [0-9:]+ \./$2\$" "$scratch/contents" ||
    { cat "$scratch/contents" >&2; fail "the package holds no $2 with mode $1 owned by root"; }
}
expect_entry -rwxr-xr-x usr/bin/decurly
expect_entry -rw-r--r-- usr/share/man/man1/decurly.1.gz
expect_entry -rw-r--r-- usr/share/doc/decurly/copyright
expect_entry -rw-r--r-- usr/share/doc/decurly/LICENSE
# The README is installed only when the source tree has one; once it has, the
# package must carry it.
source_dir=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")
if [[ -f $source_dir/README.md ]]; then
  expect_entry -rw-r--r-- usr/share/doc/decurly/README.md
fi
ok "it holds usr/bin/decurly, the manual page, the licence and the copyright file"

# expect_field FIELD PATTERN: the control field matches the extended regex.
expect_field() {
  local value
  value=$(dpkg-deb -f "$deb" "$1")
  [[ $value =~ $2 ]] || fail "control field $1 is \"$value\", wanted a match for $2"
}
expect_field Package '^decurly$'
expect_field Section '^text$'
expect_field Maintainer '^.+ <.+@.+>$'
expect_field Description '^[^[:space:]].*'$'\n'' .+'
# Depends comes from dpkg-shlibdeps; every decurly binary needs the C library.
expect_field Depends '(^|, )libc6 \(>= [0-9.]+\)'
ok "control fields: $(dpkg-deb -f "$deb" Package) $version, section text, Depends $(dpkg-deb -f "$deb" Depends)"

# --- Install and run -----------------------------------------------------
dpkg -i "$deb" >"$scratch/install.log" 2>&1 ||
  { cat "$scratch/install.log" >&2; fail "dpkg -i failed"; }
we_installed=1
[[ $(installed_status) == "install ok installed" ]] ||
  fail "dpkg reports the package as \"$(installed_status)\""
hash -r
found=$(command -v decurly || true)
[[ $found == /usr/bin/decurly ]] ||
  fail "PATH finds \"$found\" instead of the package's /usr/bin/decurly"
ok "installed; PATH finds /usr/bin/decurly"

# No arguments at all: the usage text on standard error, nothing on standard
# output, exit status 2. Colour is switched off so the bytes are plain text.
status=0
env -u CLICOLOR_FORCE NO_COLOR=1 timeout 30 decurly </dev/null \
  >"$scratch/stdout" 2>"$scratch/stderr" || status=$?
((status == 2)) || fail "decurly with no arguments exited with $status, not 2"
grep -qF ' Command is... ' "$scratch/stderr" ||
  { cat -A "$scratch/stderr" >&2; fail "no \" Command is... \" on standard error"; }
grep -qF 'DECURLY.EXE Infile Outfile' "$scratch/stderr" ||
  { cat -A "$scratch/stderr" >&2; fail "no \"DECURLY.EXE Infile Outfile\" on standard error"; }
[[ ! -s $scratch/stdout ]] ||
  { cat -A "$scratch/stdout" >&2; fail "decurly wrote on standard output"; }
ok "decurly from PATH shows the usage text on standard error and exits with 2"

page=$(man -w decurly 2>&1) || fail "man -w decurly: $page"
[[ $page == /usr/share/man/man1/decurly.1.gz ]] ||
  fail "man -w decurly finds $page, not /usr/share/man/man1/decurly.1.gz"
MANWIDTH=80 man decurly 2>&1 | grep -q 'decurly - remove Vellumark codes' ||
  fail "man decurly does not show decurly's page"
ok "man -w decurly finds $page"

# --- Remove --------------------------------------------------------------
dpkg -r decurly >"$scratch/remove.log" 2>&1 ||
  { cat "$scratch/remove.log" >&2; fail "dpkg -r decurly failed"; }
we_installed=0
hash -r
[[ ! -e /usr/bin/decurly ]] || fail "/usr/bin/decurly is still there after dpkg -r"
[[ ! -e /usr/share/man/man1/decurly.1.gz ]] || fail "the manual page is still there after dpkg -r"
[[ ! -e /usr/share/doc/decurly ]] || fail "/usr/share/doc/decurly is still there after dpkg -r"
[[ $(installed_status) != *"ok installed"* ]] || fail "dpkg still reports the package as installed"
ok "removed; /usr/bin/decurly and the manual page are gone"
