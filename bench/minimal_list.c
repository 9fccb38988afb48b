/* The least a folder listing can do, for comparison: one readdir loop that
   keeps the names ending in fit/FIT/fts/FTS, then a sort. */
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <time.h>

static int compare(const void* a, const void* b) {
  return strcasecmp(*(char* const*)a, *(char* const*)b);
}

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  struct timespec start, end;
  clock_gettime(CLOCK_MONOTONIC, &start);
  DIR* dir = opendir(argv[1]);
  if (!dir) return 1;
  size_t count = 0, capacity = 1024;
  char** names = malloc(capacity * sizeof *names);
  if (!names) {
    closedir(dir);
    return 1;
  }
  struct dirent* entry;
  /* readdir is safe on a stream of our own; readdir_r is deprecated. */
  /* cppcheck-suppress readdirCalled */
  while ((entry = readdir(dir)) != NULL) {
    size_t length = strlen(entry->d_name);
    if (length < 3) continue;
    const char* end3 = entry->d_name + length - 3;
    if (strcmp(end3, "fit") && strcmp(end3, "FIT") && strcmp(end3, "fts") &&
        strcmp(end3, "FTS")) {
      continue;
    }
    if (count == capacity) {
      char** larger = realloc(names, (capacity *= 2) * sizeof *names);
      if (!larger) {
        closedir(dir);
        return 1;
      }
      names = larger;
    }
    names[count++] = strdup(entry->d_name);
  }
  closedir(dir);
  qsort(names, count, sizeof *names, compare);
  clock_gettime(CLOCK_MONOTONIC, &end);
  printf("lines: %zu\nelapsed_s: %f\n", count,
         (end.tv_sec - start.tv_sec) + (end.tv_nsec - start.tv_nsec) / 1e9);
  return 0;
}
