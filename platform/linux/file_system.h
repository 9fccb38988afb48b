#pragma once

// The product's file system: the folders and files of this machine, by the
// POSIX calls of Linux.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file_system.h"
#include "platform/linux/mounts.h"

namespace quorbel::platform {

class LinuxFileSystem final : public FileSystem {
 public:
  LinuxFileSystem() : LinuxFileSystem(MachineMountTable) {}
  // Reads the table of mounts through `read_mounts`, where a volume must be
  // told apart by its entry there (the desktop's own bridge to a share).
  explicit LinuxFileSystem(MountTableReader read_mounts)
      : read_mounts_(std::move(read_mounts)) {}

  Status OpenFolder(const std::string& path,
                    std::unique_ptr<Folder>& folder) override;
  Status OpenForReading(const Folder& folder, const std::string& name,
                        std::unique_ptr<File>& file) override;
  Status OpenForUpdate(const Folder& folder, const std::string& name,
                       std::unique_ptr<File>& file, Status& held) override;
  Status ListRegularFiles(const Folder& folder,
                          const std::function<bool(std::string_view)>& wanted,
                          std::vector<std::string>& names) override;
  Status ListSubfolders(const Folder& folder,
                        std::vector<std::string>& names) override;
  std::unique_ptr<LocksSeen> LookAtLocks() override;

 private:
  // The folders and files opened keep a pointer to it: the file system
  // outlives them.
  MountTableReader read_mounts_;
};

}  // namespace quorbel::platform
