#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benchmarks need.
# Runs as root on a fresh Debian 12 machine; does nothing when all are present.
set -euo pipefail
packages=(
  g++ cmake make
  libgtest-dev libbenchmark-dev
  libblas-dev liblapack-dev libf2c2-dev libcminpack-dev libsundials-dev
  python3 python3-scipy python3-numpy python3-iapws matio-tools
  # the picture of the main job's day in the guide (scripts/draw_day.py)
  python3-matplotlib
  clang libclang-rt-14-dev
  # the tests on small volumes: mkfs.ext2, mkfs.ext4 and chattr; losetup; unshare
  e2fsprogs mount util-linux
  # and on xfs and btrfs volumes (mkfs.xfs, mkfs.btrfs), with ACLs (setfacl, getfacl)
  xfsprogs btrfs-progs acl
  # the test on a FUSE mount of an object store: rclone mounts a local directory (fusermount3)
  rclone fuse3
  # and on a mergerfs mount, whose branch another program changes behind the mount
  mergerfs
  # the tests whose system calls fail as on a failing device or such a mount (strace -e inject)
  strace
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}"
fi
