#pragma once

// The folder the window is in, without the window: the folder, held open
// for the run to name its files in, and the list text of its FITS files, the
// chain of folders down to it, the subfolders a user sees in it, and the volume
// it lies on. Entering a folder lists it whole first, so that a folder that
// cannot be listed leaves every part as it was.

#include <cstddef>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "folders/paths.h"
#include "platform/file_system.h"
#include "platform/system.h"

namespace quorbel {

// The folder's refusals (see Code).
enum class FolderCode {
  kVolumeNotAnswering,  // its volume did not answer in time
  kCount,
};
inline constexpr std::string_view kFolderCodeNames[] = {"volume-not-answering"};
static_assert(std::size(kFolderCodeNames) ==
              static_cast<std::size_t>(FolderCode::kCount));
inline constexpr CodeFamily kFolderCodes{"folder", kFolderCodeNames};
constexpr const CodeFamily& FamilyOf(FolderCode /*code*/) {
  return kFolderCodes;
}

class FolderModel {
 public:
  // `volumes` are those a user may pick, the system's own first; folders are
  // opened and listed through `files`, on the machine `system` (its working
  // folder), both of which outlive the model.
  FolderModel(platform::FileSystem& files, const platform::System& system,
              std::vector<Volume> volumes);

  // Enters `wanted` (a path, absolute or from the working folder), or where
  // none is given or it cannot be entered, the process's working folder, or
  // the root should that be gone. Says why `wanted` could not be entered.
  Status Start(const std::string& wanted = {});

  // Lists `path` and holds it open as the folder; on failure returns why,
  // with everything as it was. The process's working folder stays as it is.
  // The folder is asked on a thread of its own: a volume that does not
  // answer within a few seconds is said so (kVolumeNotAnswering), and its
  // folder is never waited on for longer.
  Status Enter(const std::string& path);

  // The path to enter when the user picks volume `index`: none for an index
  // out of range or the volume already in use.
  std::optional<std::string> VolumeToEnter(int index) const;

  const std::vector<Volume>& volumes() const { return volumes_; }
  // The index in volumes() of the volume mounted at `path`, or -1.
  int VolumeIndexOf(const std::string& path) const;
  // Offers volume `index` no more (a single file bound into place).
  void DropVolume(int index);
  // The folder, an absolute path.
  const std::string& folder() const { return folder_; }
  // The file system the folder is held by.
  platform::FileSystem& files() const { return files_; }
  const platform::System& system() const { return system_; }
  // The folder itself, held open since it was entered: the names of the
  // list are of files in it. None where not even the working folder could
  // be opened.
  const platform::Folder* opened() const { return opened_.get(); }
  // The folder held, for a run over the list: where none is, the folder
  // shown is opened now, or why it cannot be is returned (its volume is
  // waited on no longer than Enter waits). The run shares
  // it, so that it stays held for the run however the model moves on
  // meanwhile.
  Status FolderForRun(std::shared_ptr<const platform::Folder>& folder);
  // Its FITS files as list text (RefreshFileList).
  const std::string& list_text() const { return list_text_; }
  // The folders from the root down to it.
  std::vector<platform::FolderLink> chain() const {
    return system_.paths().FolderChain(folder_);
  }
  // The folders in it that are not hidden, in list order.
  const std::vector<platform::FolderLink>& subfolders() const {
    return subfolders_;
  }
  // The index in volumes() of the volume it lies on, or -1.
  int volume_index() const {
    return VolumeIndexFor(system_.paths(), volumes_, folder_);
  }

 private:
  platform::FileSystem& files_;
  const platform::System& system_;
  std::vector<Volume> volumes_;
  std::string folder_;
  std::shared_ptr<const platform::Folder> opened_;
  std::string list_text_;
  std::vector<platform::FolderLink> subfolders_;
};

}  // namespace quorbel
