#include "folders/folder_model.h"

#include <memory>
#include <utility>

#include "filelist/filelist.h"
#include "filelist/names.h"
#include "platform/file_system.h"
#include "platform/system.h"

namespace quorbel {

FolderModel::FolderModel(platform::FileSystem& files,
                         std::vector<Volume> volumes)
    : files_(files), volumes_(std::move(volumes)), folder_(1, '/') {}

Status FolderModel::Start(const std::string& wanted) {
  std::string working;
  if (!platform::WorkingFolder(working).ok()) working.assign(1, '/');
  // Until it is listed, the folder shown is the one the window starts in.
  folder_ = working;
  Status entered =
      Enter(wanted.empty() ? working : FolderPathOf(working, wanted));
  if (!entered.ok() && (wanted.empty() || !Enter(working).ok())) {
    // Where it cannot be listed, the names a user types are still of files
    // in it.
    std::unique_ptr<platform::Folder> opened;
    if (files_.OpenFolder(working, opened).ok()) opened_ = std::move(opened);
  }
  return entered;
}

Status FolderModel::Enter(const std::string& path) {
  // Held first, and listed through what is held: the run over the list
  // reaches its names in the folder listed, whatever takes its name.
  std::unique_ptr<platform::Folder> opened;
  if (Status entered = files_.OpenFolder(path, opened); !entered.ok()) {
    return entered;
  }
  std::string text;
  if (Status listed = RefreshFileList(files_, *opened, text); !listed.ok()) {
    return listed;
  }
  std::vector<std::string> names;
  if (Status listed = files_.ListSubfolders(*opened, names); !listed.ok()) {
    return listed;
  }
  std::erase_if(names, [](const std::string& name) {
    return name.empty() || IsHiddenName(name);
  });
  SortAsListed(names);
  subfolders_.clear();
  subfolders_.reserve(names.size());
  for (std::string& name : names) {
    std::string joined = JoinPath(path, name);
    subfolders_.push_back({std::move(name), std::move(joined)});
  }
  folder_ = path;
  opened_ = std::move(opened);
  list_text_ = std::move(text);
  return Status::Ok();
}

Status FolderModel::Hold(std::shared_ptr<const platform::Folder>& folder) {
  folder.reset();
  if (!opened_) {
    std::unique_ptr<platform::Folder> opened;
    if (Status held = files_.OpenFolder(folder_, opened); !held.ok()) {
      return held;
    }
    opened_ = std::move(opened);
  }
  folder = opened_;
  return Status::Ok();
}

std::optional<std::string> FolderModel::VolumeToEnter(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= volumes_.size() ||
      index == volume_index()) {
    return std::nullopt;
  }
  return volumes_[static_cast<std::size_t>(index)].path;
}

}  // namespace quorbel
