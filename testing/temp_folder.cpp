#include "testing/temp_folder.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "testing/file_times.h"
#include "testing/temp_folder_system.h"

namespace quorbel::testing {

std::filesystem::path FileSystemPath(const std::string& path) {
#ifdef _WIN32
  // The standard library reads a narrow name in the ANSI code page; the
  // names here are UTF-8, as the run's are.
  return std::filesystem::path(std::u8string(path.begin(), path.end()));
#else
  return std::filesystem::path(path);
#endif
}

TempFolder::TempFolder(const std::string& parent)
    : path_(MakeTemporaryFolder(parent.empty()
                                    ? std::filesystem::temp_directory_path()
                                    : std::filesystem::path(parent))) {
  if (path_.empty()) ADD_FAILURE() << "cannot make a temporary folder";
  if (!MachineFiles().OpenFolder(path_, opened_).ok()) {
    ADD_FAILURE() << "cannot open " << path_;
  }
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // Give back rights a test took away, so that everything can be removed.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator();
       it.increment(ignored)) {
    // (Windows: the read-only attribute, which keeps a file from removal.)
    if (!it->is_symlink(ignored)) {
      std::filesystem::permissions(it->path(),
                                   std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
    }
  }
  std::filesystem::remove_all(path_, ignored);
}

std::string TempFolder::Write(const std::string& name,
                              const std::string& bytes) const {
  std::string path = Path(name);
  std::ofstream out(FileSystemPath(path), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  EXPECT_TRUE(out.good()) << path;
  return path;
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(FileSystemPath(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

InFolder::InFolder(const std::string& folder)
    : previous_(std::filesystem::current_path().string()) {
  std::filesystem::current_path(FileSystemPath(folder));
}

InFolder::~InFolder() {
  std::error_code ignored;
  std::filesystem::current_path(previous_, ignored);
}

}  // namespace quorbel::testing
