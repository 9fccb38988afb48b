#pragma once

// The product's file system: the folders and files of this machine, by the
// POSIX calls of Linux.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace quorbel::platform {

class PosixFileSystem final : public FileSystem {
 public:
  Status OpenFolder(const std::string& path,
                    std::unique_ptr<Folder>& folder) override;
  Status OpenForReading(const Folder& folder, const std::string& name,
                        std::unique_ptr<File>& file) override;
  Status OpenForUpdate(const Folder& folder, const std::string& name,
                       std::unique_ptr<File>& file) override;
  Status ListRegularFiles(const Folder& folder,
                          const std::function<bool(std::string_view)>& wanted,
                          std::vector<std::string>& names) override;
  Status ListSubfolders(const Folder& folder,
                        std::vector<std::string>& names) override;
};

}  // namespace quorbel::platform
