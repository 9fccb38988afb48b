#include "folders/folder_model.h"

#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <utility>

#include "filelist/filelist.h"
#include "filelist/names.h"
#include "platform/file_system.h"
#include "platform/system.h"

namespace quorbel {

FolderModel::FolderModel(platform::FileSystem& files,
                         const platform::System& system,
                         std::vector<Volume> volumes)
    : files_(files),
      system_(system),
      volumes_(std::move(volumes)),
      folder_(system.paths().Root()) {}

namespace {

// How long entering a folder waits for its volume. A folder of a disk or a
// share that answers is listed in well under this; one whose volume has
// stopped answering (a share out of reach, a FUSE daemon that hangs) would
// keep the window from answering for ever.
constexpr std::chrono::seconds kVolumeAnswers{3};

// A folder opened and listed, or why it could not be.
struct Listing {
  Status status = Status::Ok();
  std::unique_ptr<platform::Folder> opened;
  std::string text;
  std::vector<std::string> subfolders;  // names, not yet sorted
};

Listing ListFolder(platform::FileSystem& files, const std::string& path) {
  // Held first, and listed through what is held: the run over the list
  // reaches its names in the folder listed, whatever takes its name.
  Listing listing;
  listing.status = files.OpenFolder(path, listing.opened);
  if (listing.status.ok()) {
    listing.status = RefreshFileList(files, *listing.opened, listing.text);
  }
  if (listing.status.ok()) {
    listing.status = files.ListSubfolders(*listing.opened, listing.subfolders);
  }
  return listing;
}

// The folder `path` opened, nothing listed: a folder whose files' names a
// user types though it cannot be listed, or the one a run holds.
Listing OpenOnly(platform::FileSystem& files, const std::string& path) {
  Listing opened;
  opened.status = files.OpenFolder(path, opened.opened);
  return opened;
}

// Asks `ask` of `path` on a thread of its own and waits for it
// kVolumeAnswers at most: a volume that does not answer by then is said so,
// and the thread is left to end whenever the volume answers, its answer
// unused. `files` outlives the process's last such thread (the program's
// one file system).
Listing Within(platform::FileSystem& files, const std::string& path,
               Listing (*ask)(platform::FileSystem&, const std::string&)) {
  auto listed = std::make_shared<std::packaged_task<Listing()>>(
      [&files, path, ask] { return ask(files, path); });
  std::future<Listing> listing = listed->get_future();
  std::thread([listed] { (*listed)(); }).detach();
  if (listing.wait_for(kVolumeAnswers) != std::future_status::ready) {
    Listing none;
    none.status =
        Status::Failure(Subject(path), FolderCode::kVolumeNotAnswering);
    return none;
  }
  return listing.get();
}

}  // namespace

Status FolderModel::Start(const std::string& wanted) {
  std::string working;
  if (!system_.WorkingFolder(working).ok()) working = system_.paths().Root();
  // Until it is listed, the folder shown is the one the window starts in.
  folder_ = working;
  Status entered = Enter(
      wanted.empty() ? working : system_.paths().FolderPathOf(working, wanted));
  if (entered.ok()) return entered;
  const Status here = wanted.empty() ? entered : Enter(working);
  // Where it cannot be listed, the names a user types are still of files in
  // it; a volume that does not answer would not open it either.
  if (!here.ok() && here.code() != FolderCode::kVolumeNotAnswering) {
    Listing opened = Within(files_, working, OpenOnly);
    if (opened.status.ok()) opened_ = std::move(opened.opened);
  }
  return entered;
}

Status FolderModel::Enter(const std::string& path) {
  Listing listing = Within(files_, path, ListFolder);
  if (!listing.status.ok()) return listing.status;
  std::vector<std::string>& names = listing.subfolders;
  std::erase_if(names, [](const std::string& name) {
    return name.empty() || IsHiddenName(name);
  });
  SortAsListed(names);
  subfolders_.clear();
  subfolders_.reserve(names.size());
  for (std::string& name : names) {
    std::string joined = system_.paths().JoinPath(path, name);
    subfolders_.push_back({std::move(name), std::move(joined)});
  }
  folder_ = path;
  opened_ = std::move(listing.opened);
  list_text_ = std::move(listing.text);
  return Status::Ok();
}

Status FolderModel::FolderForRun(
    std::shared_ptr<const platform::Folder>& folder) {
  folder.reset();
  if (!opened_) {
    // Never waited on for longer than a listing is.
    Listing opened = Within(files_, folder_, OpenOnly);
    if (!opened.status.ok()) return opened.status;
    opened_ = std::move(opened.opened);
  }
  folder = opened_;
  return Status::Ok();
}

int FolderModel::VolumeIndexOf(const std::string& path) const {
  for (std::size_t i = 0; i < volumes_.size(); ++i) {
    if (volumes_[i].path == path) return static_cast<int>(i);
  }
  return -1;
}

void FolderModel::DropVolume(int index) {
  if (index >= 0 && static_cast<std::size_t>(index) < volumes_.size()) {
    volumes_.erase(volumes_.begin() + index);
  }
}

std::optional<std::string> FolderModel::VolumeToEnter(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= volumes_.size() ||
      index == volume_index()) {
    return std::nullopt;
  }
  return volumes_[static_cast<std::size_t>(index)].path;
}

}  // namespace quorbel
