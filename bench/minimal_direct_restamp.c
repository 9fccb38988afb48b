/* The least a restamp with Quorbel's guarantee does, written through
   O_DIRECT, for comparison: per file one stat, and a direct read and a
   direct write of the aligned block that holds its TIME-OBS and DATE-OBS
   records (those of a typical frame: records 3 and 4) with the old time set
   again at once; then one flush of the volume, every time moved to now, and
   a second flush. Files stay open until the end, as one batch.
   usage: minimal_direct_restamp LIST */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

enum { kMaxFiles = 100000, kCard = 80 };

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  FILE* list = fopen(argv[1], "r");
  if (!list) return 1;
  static int fds[kMaxFiles];
  int count = 0;
  char name[4096];
  struct timespec start, end;
  clock_gettime(CLOCK_MONOTONIC, &start);
  while (count < kMaxFiles && fgets(name, sizeof name, list)) {
    name[strcspn(name, "\r\n")] = '\0';
    int fd = open(name, O_RDWR | O_DIRECT);
    if (fd < 0) continue;
    struct statx info;
    if (statx(fd, "", AT_EMPTY_PATH, STATX_MTIME | STATX_DIOALIGN, &info) != 0) {
      return 1;
    }
    /* btrfs reports no alignment; its blocks are 4 KiB. */
    if (!(info.stx_mask & STATX_DIOALIGN) || info.stx_dio_offset_align == 0) {
      info.stx_dio_offset_align = info.stx_dio_mem_align = 4096;
    }
    size_t block = info.stx_dio_offset_align;
    while (block < 5 * kCard) block *= 2;
    void* buffer = NULL;
    if (posix_memalign(&buffer, info.stx_dio_mem_align < 512 ? 512 : info.stx_dio_mem_align,
                       block) != 0) return 1;
    if (pread(fd, buffer, block, 0) != (ssize_t)block) return 1;
    memcpy((char*)buffer + 3 * kCard, "UT      = ", 10);
    memcpy((char*)buffer + 4 * kCard + 11, "2011/11/20", 10);
    if (pwrite(fd, buffer, block, 0) != (ssize_t)block) return 1;
    const struct timespec old[2] = {
        {0, UTIME_OMIT}, {info.stx_mtime.tv_sec, info.stx_mtime.tv_nsec}};
    if (futimens(fd, old) != 0) return 1;
    free(buffer);
    fds[count++] = fd;
  }
  if (count > 0 && syncfs(fds[0]) != 0) return 1;
  const struct timespec now[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
  for (int i = 0; i < count; ++i) {
    if (futimens(fds[i], now) != 0) return 1;
  }
  if (count > 0 && syncfs(fds[0]) != 0) return 1;
  for (int i = 0; i < count; ++i) close(fds[i]);
  clock_gettime(CLOCK_MONOTONIC, &end);
  printf("elapsed_s: %f\n",
         (end.tv_sec - start.tv_sec) + (end.tv_nsec - start.tv_nsec) / 1e9);
  return 0;
}
