#!/usr/bin/env bash
# Runs the README's two quick-start commands as a newcomer would, on a clean
# Debian 12 root that holds the base system, git and sudo and none of the
# packages decurly's build or tests use: once as root, once as a user who may
# use sudo. The root is made with debootstrap (from the mirror this machine's
# own apt sources name) and entered with chroot; each way of running gets a
# fresh copy of it through an overlay. The commands are taken from the README
# as they stand, and the clone is of this repository's current commit. The
# user also runs the README's two ways of installing, and decurly from PATH.
#
# usage: scripts/try_on_a_clean_debian.sh [root|user|both]   (both by default)
#   The scratch folder is $DECURLY_CLEAN_DEBIAN (default
#   /var/tmp/decurly-clean-debian); the base root in it is made once and
#   kept, each run's log is left beside it (root.log, user.log).
#
# Needs root on a Debian machine with debootstrap and a reachable mirror.
# Prints, per way of running, how long each command took and whether it
# passed; exits 1 when one failed.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
scratch=${DECURLY_CLEAN_DEBIAN:-/var/tmp/decurly-clean-debian}
suite=bookworm
newcomer=newcomer

case ${1:-both} in
  root | user) ways=("$1") ;;
  both) ways=(root user) ;;
  *)
    echo "usage: $0 [root|user|both]" >&2
    exit 2
    ;;
esac
((EUID == 0)) || {
  echo "$0: debootstrap, mount and chroot need root" >&2
  exit 1
}
command -v debootstrap >/dev/null || {
  echo "$0: needs debootstrap (apt-get install debootstrap)" >&2
  exit 1
}
case $scratch in
  "$here" | "$here"/*)
    echo "$0: the scratch folder must lie outside the repository" >&2
    exit 1
    ;;
esac

# The first Debian mirror of this machine's apt sources, in either format.
this_machines_mirror() {
  local file
  for file in /etc/apt/sources.list.d/*.sources; do
    [[ -f $file ]] || continue
    awk '/^URIs:/ { for (i = 2; i <= NF; i++) if ($i ~ /\/debian\/?$/) { print $i; exit } }' "$file"
  done
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [[ -f $file ]] || continue
    awk '$1 == "deb" { for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\// && $i ~ /\/debian\/?$/) { print $i; exit } }' "$file"
  done
}

base=$scratch/base
make_the_base() {
  [[ -f $base/.complete ]] && return
  local mirror
  mirror=$(this_machines_mirror | head -n 1)
  [[ -n $mirror ]] || {
    echo "$0: no Debian mirror in /etc/apt/sources.list or sources.list.d" >&2
    exit 1
  }
  echo "making a clean $suite root in $base (debootstrap --variant=minbase)"
  rm -rf --one-file-system "$base"
  mkdir -p "$scratch"
  debootstrap --variant=minbase --include=git,sudo "$suite" "$base" "$mirror" \
    >"$scratch/debootstrap.log" 2>&1 || {
    echo "$0: debootstrap failed; see $scratch/debootstrap.log" >&2
    exit 1
  }
  touch "$base/.complete"
}

# Every mount under $1, deepest first.
unmount_under() {
  local point
  findmnt -rn -o TARGET | awk -v top="$1" 'index($0, top) == 1' | sort -r |
    while read -r point; do umount -l "$point" || true; done
}

mounted_roots=()
clean_up() {
  local root
  for root in "${mounted_roots[@]}"; do unmount_under "$root"; done
}
trap clean_up EXIT

# A fresh copy of the base for one way of running, with /proc, /dev and the
# name service of this machine, and a checkout of this repository in $home.
set_up_a_root() {
  local way=$1 home=$2 dir=$scratch/$1
  unmount_under "$dir"
  if findmnt -rn -o TARGET | awk -v top="$dir" 'index($0, top) == 1' | grep -q .; then
    echo "$0: $dir is still mounted; not removing it" >&2
    exit 1
  fi
  rm -rf --one-file-system "$dir"
  mkdir -p "$dir/upper" "$dir/work" "$dir/root"
  mount -t overlay overlay -o "lowerdir=$base,upperdir=$dir/upper,workdir=$dir/work" "$dir/root"
  mounted_roots+=("$dir/root")
  local root=$dir/root
  mount -t proc proc "$root/proc"
  mount --rbind /dev "$root/dev"
  # Unmounting the copy later must never reach this machine's own /dev.
  mount --make-rslave "$root/dev"
  cp /etc/resolv.conf "$root/etc/resolv.conf"
  if [[ $way == user ]]; then
    chroot "$root" useradd --create-home --shell /bin/bash "$newcomer"
    # The user's own password cannot be typed into a script: sudo without one.
    echo "$newcomer ALL=(ALL) NOPASSWD: ALL" >"$root/etc/sudoers.d/$newcomer"
    chmod 0440 "$root/etc/sudoers.d/$newcomer"
  fi
  git clone --quiet --no-local "$here" "$root$home/decurly"
  [[ $way == root ]] || chroot "$root" chown -R "$newcomer:$newcomer" "$home/decurly"
}

# Runs one command line in the root, in the clone, as root or the newcomer,
# with a login's plain environment; prints its time and appends its output
# to the log.
run_in_root() {
  local way=$1 home=$2 name=$3 command=$4 log=$scratch/$1.log root=$scratch/$1/root
  local as=() user=root
  if [[ $way == user ]]; then
    as=(--userspec="$newcomer:$newcomer")
    user=$newcomer
  fi
  printf '\n$ %s\n' "$command" >>"$log"
  local start=$SECONDS status=0
  chroot "${as[@]}" "$root" /usr/bin/env -i HOME="$home" USER="$user" LANG=C.UTF-8 TERM=dumb \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    bash -c "cd ~/decurly && $command" </dev/null >>"$log" 2>&1 || status=$?
  printf '%-5s %-34s %4d s  %s\n' "$way" "$name" $((SECONDS - start)) \
    "$( ((status == 0)) && echo passed || echo "FAILED (status $status)")"
  return "$status"
}

make_the_base
run_command=$("$here/scripts/readme_command.sh" run)
test_command=$("$here/scripts/readme_command.sh" test)
install_command=$("$here/scripts/readme_command.sh" install)
package_command=$("$here/scripts/readme_command.sh" package)
failed=0
for way in "${ways[@]}"; do
  home=/root
  [[ $way == root ]] || home=/home/$newcomer
  : >"$scratch/$way.log"
  set_up_a_root "$way" "$home"
  echo "$way: clean root at $scratch/$way/root, log in $scratch/$way.log"
  run_in_root "$way" "$home" "quick start: run" "$run_command" || failed=1
  # A plain configure before the test packages are there must build the
  # program and say what the tests need; the test command then configures
  # the same folder again and must build and run the tests.
  run_in_root "$way" "$home" "plain configure, no test packages" \
    "cmake -S . -B build 2>&1 | grep 'tests are not built'" || failed=1
  run_in_root "$way" "$home" "quick start: test" "$test_command" || failed=1
  if [[ $way == user ]]; then
    run_in_root "$way" "$home" "install from source" "$install_command" || failed=1
    run_in_root "$way" "$home" "from PATH, with its manual" \
      "cd / && /usr/local/bin/decurly --version && man -w decurly" || failed=1
    run_in_root "$way" "$home" "the Debian package" "$package_command" || failed=1
    run_in_root "$way" "$home" "the package's decurly" \
      "dpkg -s decurly | grep -q 'ok installed' && /usr/bin/decurly --version" || failed=1
  fi
  unmount_under "$scratch/$way/root"
done
exit "$failed"
