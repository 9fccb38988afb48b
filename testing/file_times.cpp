/*
 * Reads and sets a file's modification time through stat and utimensat; a call that fails marks
 * the test as failed with the path, and the test goes on.
 */
#include "testing/file_times.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace quorbel::testing {

struct timespec ModifiedTime(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mtim;
}

void SetModifiedTime(const std::string& path, const struct timespec& time) {
  const struct timespec times[2] = {time, time};
  EXPECT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

}  // namespace quorbel::testing
