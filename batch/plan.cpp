#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "batch/batch.h"
#include "batch/file_stamp.h"
#include "batch/same_file.h"
#include "header/stamp.h"

namespace quorbel {
namespace {

// Notes the volume of `file`, one that keeps no zone, among the plan's
// such volumes, with the reading of its times and its first file to be
// restamped, `name`, and that file's stamp.
void NoteZoneless(Plan& plan, const platform::File& file, TimeReading reading,
                  const std::string& name, const Stamp& stamp) {
  const platform::VolumeId id = file.identity().volume();
  if (std::any_of(plan.zoneless.begin(), plan.zoneless.end(),
                  [&](const ZonelessVolume& met) { return met.id == id; })) {
    return;
  }
  const platform::VolumeKind& kind = file.volume();
  plan.zoneless.push_back({id, kind.volume_name, kind.file_system_name,
                           kind.clock, reading, name, stamp});
}

}  // namespace

Plan PlanRun(const RunOrder& order, Progress& progress) {
  platform::FileSystem& files = order.files;
  const platform::System& system = order.system;
  const std::optional<TimeReading>& card_reading = order.card_reading;
  Plan plan;
  plan.subtraction = order.subtraction;
  plan.card_reading = card_reading;
  const StampRule rule{order.subtraction.seconds, card_reading};
  plan.folder = order.folder.path();
  const std::chrono::sys_seconds now = system.Now();
  plan.zone = system.LocalTimeZoneName(now);
  SameFileNames same_files;
  std::set<platform::VolumeId> cold_volumes;
  const std::unique_ptr<platform::LocksSeen> locks = files.LookAtLocks();
  for (const ListedName& listed : order.names) {
    const std::string& name = listed.name;
    progress.Begin(name, PathOf(system, plan.folder, name));
    progress.Advance();
    if (!listed.restamped()) {
      if (!listed.blank) plan.files.push_back({name, listed.verdict});
      continue;
    }
    std::unique_ptr<platform::File> file;
    FileStamp planned;
    Status status = files.OpenForReading(order.folder, name, file);
    if (status.ok()) status = same_files.Reach(*file, name, plan.files.size());
    if (status.ok()) status = file->CheckHold(*locks);
    if (status.ok()) {
      status = StampOf(*file, rule, system, cold_volumes, planned);
      // The run finds a cold file cold again, and writes it as one.
      file->LeaveUncached();
    }
    if (!status.ok()) {
      plan.files.push_back({name, std::move(status)});
      continue;
    }
    if (file->volume().clock != platform::VolumeClock::kUtc) {
      NoteZoneless(plan, *file, ReadingOf(*file, rule), name, planned.stamp);
    }
    // A card's wall clock has no offset of the machine's zone.
    if (!planned.start.wall_clock &&
        std::find(plan.offsets.begin(), plan.offsets.end(),
                  planned.stamp.offset) == plan.offsets.end()) {
      plan.offsets.push_back(planned.stamp.offset);
    }
    plan.files.push_back({name, Status::Ok(),
                          RecordedObservationTime(planned.header),
                          planned.stamp, planned.to_write.completing});
  }
  same_files.ForEachLaterName([&](std::size_t later, std::size_t first) {
    if (!plan.files[first].status.ok()) {
      plan.files[later].status = NotRestampedEither(plan.files[later].status);
    }
  });
  if (plan.offsets.empty()) {
    Stamp present;
    if (ComputeStamp(now, 0, system, present).ok()) {
      plan.offsets.push_back(present.offset);
    }
  }
  return plan;
}

}  // namespace quorbel
