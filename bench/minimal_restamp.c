/* The least a restamp can do, for comparison: one stat, one read and one
   write of the first header block per file named in the list file; with
   --flush, also one fdatasync per file, the least a durable restamp does.
   usage: minimal_restamp LIST [--flush] */
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) return 2;
  const int flush = argc == 3 && strcmp(argv[2], "--flush") == 0;
  if (argc == 3 && !flush) return 2;
  FILE* list = fopen(argv[1], "r");
  if (!list) return 1;
  char name[4096];
  char block[2880];
  struct timespec start, end;
  clock_gettime(CLOCK_MONOTONIC, &start);
  while (fgets(name, sizeof name, list)) {
    name[strcspn(name, "\r\n")] = '\0';
    struct stat info;
    if (stat(name, &info) != 0) continue;
    int fd = open(name, O_RDWR);
    if (fd < 0) continue;
    if (pread(fd, block, sizeof block, 0) == (ssize_t)sizeof block) {
      memcpy(block + 240, "UT      = ", 10);
      if (pwrite(fd, block, sizeof block, 0) != (ssize_t)sizeof block) return 1;
      if (flush && fdatasync(fd) != 0) return 1;
    }
    close(fd);
  }
  clock_gettime(CLOCK_MONOTONIC, &end);
  printf("elapsed_s: %f\n",
         (end.tv_sec - start.tv_sec) + (end.tv_nsec - start.tv_nsec) / 1e9);
  return 0;
}
