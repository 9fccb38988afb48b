# The core tests on Debian 12's own kernel (scripts/kernel_test), in the
# test guest: sourced by the guest's init script. Their temporary folders
# are on an ext4 volume of /dev/vda, a disk as a user's, where a frame not
# in the page cache is written directly; the tests run once, as root, then
# those of frames out of the cache again quorbel.repeat times. Each part's
# outcome comes as a "QUORBEL-TESTS-EXIT part status" line.
kernel_tests() {
  mkdir -p /tmp
  mount -t ext4 /dev/vda /tmp
  chmod 1777 /tmp
  mkdir -p /dev/shm
  mount -t tmpfs shm /dev/shm
  cd /tmp
  # The tests' shell commands use util-linux's tools, which busybox's shell
  # would run its own applets for: they go through dash.
  ln -sf /usr/bin/dash /bin/sh
  export PATH=/usr/sbin:/usr/bin:/sbin:/bin
  ln -s /usr/sbin/mount.* /sbin/  # where util-linux's mount seeks helpers
  # The program, for the tests that run it on this kernel's volumes.
  export QUORBEL_RESTAMP=/quorbel/quorbel-restamp
  TZ=Asia/Tokyo /quorbel/core_tests --gtest_color=no --gtest_brief=1
  echo "QUORBEL-TESTS-EXIT all $?"
  TZ=Asia/Tokyo /quorbel/core_tests --gtest_color=no --gtest_brief=1 \
    "--gtest_filter=$(setting cold)" "--gtest_repeat=$(setting repeat)"
  echo "QUORBEL-TESTS-EXIT cold $?"
  cd /
  umount /tmp
}
