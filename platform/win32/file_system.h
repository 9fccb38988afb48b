#pragma once

// The product's file system on Windows: the folders and files of this
// machine and of its shares, by the Win32 calls, names in UTF-16.

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace quorbel::platform {

// The process's working folder, as a user would type it (without the
// "\\?\" of a long path).
Status ProcessWorkingFolder(std::string& path);

class Win32FileSystem final : public FileSystem {
 public:
  Status OpenFolder(const std::string& path,
                    std::unique_ptr<Folder>& folder) override;
  Status OpenForReading(const Folder& folder, const std::string& name,
                        std::unique_ptr<File>& file) override;
  Status OpenForUpdate(const Folder& folder, const std::string& name,
                       std::unique_ptr<File>& file, Status& held) override;
  // Each file flushed itself: a flush of a whole volume asks for an
  // administrator's rights on Windows.
  std::vector<Status> Flush(std::span<File* const> files) override;
  Status ListRegularFiles(const Folder& folder,
                          const std::function<bool(std::string_view)>& wanted,
                          std::vector<std::string>& names) override;
  Status ListSubfolders(const Folder& folder,
                        std::vector<std::string>& names) override;
  std::unique_ptr<LocksSeen> LookAtLocks() override;
};

}  // namespace quorbel::platform
