#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "batch/batch.h"
#include "batch/file_stamp.h"
#include "batch/same_file.h"
#include "filelist/filelist.h"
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

// Plans a run's names one after another into its plan, as the run will
// take them: what it keeps between the names is the look at the locks, the
// files reached, and the volumes found cold.
class Planner {
 public:
  Planner(const RunOrder& order, Plan& plan)
      : order_(order),
        plan_(plan),
        rule_{order.subtraction.seconds, order.card_reading},
        locks_(order.files.LookAtLocks()) {}

  // Plans the restamped name `name`.
  void Add(const std::string& name) {
    std::unique_ptr<platform::File> file;
    FileStamp planned;
    Status status = order_.files.OpenForReading(order_.folder, name, file);
    // The run's open for writing comes first: what refuses it refuses the
    // name before anything else is met.
    if (status.ok()) status = file->CheckWritable();
    if (status.ok())
      status = same_files_.Reach(*file, name, plan_.files.size());
    if (status.ok()) status = file->CheckHold(*locks_);
    if (status.ok()) {
      status = StampOf(*file, rule_, order_.system, cold_volumes_, planned);
      // The run finds a cold file cold again, and writes it as one.
      file->LeaveUncached();
    }
    if (!status.ok()) {
      plan_.files.push_back({name, std::move(status)});
      return;
    }
    if (file->volume().clock != platform::VolumeClock::kUtc) {
      NoteZoneless(plan_, *file, ReadingOf(*file, rule_), name, planned.stamp);
    }
    // A card's wall clock has no offset of the machine's zone.
    if (!planned.start.wall_clock &&
        std::find(plan_.offsets.begin(), plan_.offsets.end(),
                  planned.stamp.offset) == plan_.offsets.end()) {
      plan_.offsets.push_back(planned.stamp.offset);
    }
    plan_.files.push_back({name, Status::Ok(),
                           RecordedObservationTime(planned.header),
                           planned.stamp, planned.to_write.completing});
  }

  // Once every name is planned: a later name of a file whose first name is
  // not restamped is not either.
  void Finish() {
    same_files_.ForEachLaterName([&](std::size_t later, std::size_t first) {
      if (!plan_.files[first].status.ok()) {
        plan_.files[later].status =
            NotRestampedEither(plan_.files[later].status);
      }
    });
  }

 private:
  const RunOrder& order_;
  Plan& plan_;
  const StampRule rule_;
  const std::unique_ptr<platform::LocksSeen> locks_;
  SameFileNames same_files_;
  std::set<platform::VolumeId> cold_volumes_;  // volumes of files not cached
};

// The folder's frames the list leaves out by their ending, but for those
// it names all the same. A folder that cannot be listed now tells of none:
// its names are told of as they are met.
void FindLeftOut(const RunOrder& order, Plan& plan) {
  std::vector<std::string> found;
  if (!LeftOutNames(order.files, order.folder, found).ok()) return;
  std::set<std::string_view> named;
  for (const ListedName& listed : order.names) named.insert(listed.name);
  for (std::string& name : found) {
    if (!named.contains(name)) plan.left_out.push_back(std::move(name));
  }
}

}  // namespace

Plan PlanRun(const RunOrder& order, Progress& progress) {
  const platform::System& system = order.system;
  Plan plan;
  plan.subtraction = order.subtraction;
  plan.card_reading = order.card_reading;
  plan.folder = order.folder.path();
  const std::chrono::sys_seconds now = system.Now();
  plan.zone = system.LocalTimeZoneName(now);
  Planner planner(order, plan);
  for (const ListedName& listed : order.names) {
    progress.Begin(listed.name, PathOf(system, plan.folder, listed.name));
    progress.Advance();
    if (listed.restamped()) {
      planner.Add(listed.name);
    } else if (!listed.blank) {
      plan.files.push_back({listed.name, listed.verdict});
    }
  }
  planner.Finish();
  if (order.left_out) FindLeftOut(order, plan);
  if (plan.offsets.empty()) {
    Stamp present;
    if (ComputeStamp(now, 0, system, present).ok()) {
      plan.offsets.push_back(present.offset);
    }
  }
  return plan;
}

}  // namespace quorbel
