/*
 * Works out what restamping one file would write: its header is read, its modification time
 * becomes a start time under its volume's clock, and the stamp computed from that is planned
 * against the header.
 */
#include "batch/file_stamp.h"

#include "header/subtraction.h"

namespace quorbel {

TimeReading ReadingOf(const platform::File& file, const StampRule& rule) {
  return rule.card_reading.value_or(DefaultReading(file.volume().clock));
}

Status StampOf(platform::File& file, const StampRule& rule,
               const platform::System& system,
               std::set<platform::VolumeId>& cold_volumes, FileStamp& planned) {
  if (file.volume().desktop) {
    return Status::Failure(Subject(file.path()),
                           platform::FileCode::kDesktopShare);
  }
  const platform::VolumeId volume = file.identity().volume();
  // The caller's set carries over between calls: one file found uncached makes later files on the
  // same volume expected uncached, before their headers are read.
  if (cold_volumes.contains(volume)) file.ExpectUncached();
  if (Status read = ReadHeaderCards(file, planned.header); !read.ok()) {
    return read;
  }
  if (!file.cached()) cold_volumes.insert(volume);
  const platform::VolumeKind& kind = file.volume();
  planned.start = StartOfStamp(kind.clock, kind.clock_offset,
                               file.modified().seconds, ReadingOf(file, rule));
  if (Status stamped = ComputeStamp(planned.start, rule.subtract_seconds,
                                    system, planned.stamp);
      !stamped.ok()) {
    return stamped.Of(Subject(file.path()));
  }
  // The plan carries its own status. By now `planned` is filled even if that status is a failure,
  // so it counts only when Ok is returned.
  planned.to_write = PlanStamp(planned.header, planned.stamp);
  if (!planned.to_write.status.ok()) {
    return planned.to_write.status.Of(Subject(file.path()));
  }
  return Status::Ok();
}

bool IsServed(const platform::File& file) {
  return file.storage() == platform::Storage::kServed;
}
bool IsServed(const platform::Folder& folder) {
  return folder.storage() == platform::Storage::kServed;
}

std::string PathOf(const platform::System& system, const std::string& folder,
                   const std::string& name) {
  const platform::PathSyntax& paths = system.paths();
  // An empty name stays empty instead of becoming the folder's path, and an absolute one ignores
  // the folder.
  return name.empty() || paths.IsAbsolute(name) ? name
                                                : paths.JoinPath(folder, name);
}

}  // namespace quorbel
