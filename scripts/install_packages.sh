#!/usr/bin/env bash
# Installs the Debian packages that a kind of work on decurly needs, and only
# those that are missing. The one list of them: the README's commands,
# .ci/run and the Debian package check all come here.
#
# usage: scripts/install_packages.sh SET...
#   build   a compiler, CMake and make: enough to build and run decurly
#   package build, and what making the Debian package needs
#   test    package, and everything the test suite uses
#   fuzz    clang, libFuzzer, CMake and make, for the fuzz targets
#   bench   build, Google Benchmark and GNU time, for the benchmark
#   windows MinGW-w64, GoogleTest's sources and Wine: decurly.exe and its tests
#
# Runs apt-get through sudo unless it runs as root; apt-get update only when
# a package is not known yet.
set -euo pipefail

build=(cmake g++ make)
package=("${build[@]}" dpkg-dev file)
test=("${package[@]}" pkg-config libgtest-dev libgmock-dev libvterm-dev tmux strace util-linux
  groff-base man-db)
fuzz=(cmake make clang-14 libclang-rt-14-dev)
bench=("${build[@]}" libbenchmark-dev time)
windows=(cmake make g++-mingw-w64-x86-64-posix mingw-w64-tools googletest wine64 wine tmux groff-base)

if (($# == 0)); then
  sed -n '/^# usage/,/^# *$/s/^# \{0,1\}//p' "$0" >&2
  exit 2
fi
wanted=()
for set in "$@"; do
  case $set in
    build) wanted+=("${build[@]}") ;;
    package) wanted+=("${package[@]}") ;;
    test) wanted+=("${test[@]}") ;;
    fuzz) wanted+=("${fuzz[@]}") ;;
    bench) wanted+=("${bench[@]}") ;;
    windows) wanted+=("${windows[@]}") ;;
    *)
      echo "$0: no package set \"$set\" (build, package, test, fuzz, bench, windows)" >&2
      exit 2
      ;;
  esac
done

missing=()
for package in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ $status == *"ok installed"* || " ${missing[*]} " == *" $package "* ]] || missing+=("$package")
done
((${#missing[@]})) || exit 0

as_root=()
((EUID == 0)) || as_root=(sudo)
export DEBIAN_FRONTEND=noninteractive
# A fresh machine has no package lists yet; a known package needs none.
if ! apt-cache show "${missing[@]}" >/dev/null 2>&1; then
  "${as_root[@]}" apt-get update -qq
fi
echo "installing: ${missing[*]}"
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
  apt-get install -y -qq -o Dpkg::Use-Pty=0 --no-install-recommends "${missing[@]}"
