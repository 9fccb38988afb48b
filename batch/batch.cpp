#include "batch/batch.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>

#include "batch/bounded_queue.h"
#include "filelist/filelist.h"
#include "filelist/names.h"
#include "header/header_cards.h"
#include "header/stamp.h"
#include "header/written_header.h"
#include "platform/file_system.h"
#include "platform/system.h"

namespace quorbel {
namespace {

// The files a run has reached, by the name that first reached each and its
// place in the list: a second name for a file already reached (a link,
// "..", the same name twice) would stamp it from the time this run just set.
class Reached {
 public:
  Status Reach(const platform::File& file, const std::string& name,
               std::size_t place) {
    const auto [first, added] =
        first_names_.try_emplace(file.identity(), First{name, place});
    if (added) return Status::Ok();
    later_names_.emplace_back(place, first->second.place);
    return Status::Failure(Subject(name), ListCode::kSameFile,
                           ListFacts{.other_name = first->second.name});
  }

  // Calls `tell(later, first)` with the place of each later name of a file
  // and that of the name that first reached it.
  template <typename Tell>
  void ForEachLaterName(Tell tell) const {
    for (const auto& [later, first] : later_names_) tell(later, first);
  }

 private:
  struct First {
    std::string name;
    std::size_t place;
  };
  std::map<platform::FileIdentity, First> first_names_;
  // A later name's place and its first name's place, for each later name.
  std::vector<std::pair<std::size_t, std::size_t>> later_names_;
};

// The refusal of a later name of a file, `same`, once the name that first
// reached the file is known not to be restamped: neither name was.
Status NotRestampedEither(const Status& same) {
  return same.With(ListFacts{.other_name = same.facts<ListFacts>().other_name,
                             .other_refused = true});
}

// What a file's header and time give: the header as read, the stamp, and
// the cards to write in place of the header's.
struct FileStamp {
  HeaderCards header;
  StampStart start;  // the time the stamp starts from
  Stamp stamp;
  PlannedCards to_write;  // the cards to write, or why none
};

// How a run stamps each file: the seconds it subtracts, and how it reads
// the times of a volume that keeps no zone (each kind's own default where
// none is chosen).
struct StampRule {
  double subtract_seconds = 0;
  std::optional<TimeReading> card_reading;
};

// The reading of `file`'s volume's times under `rule`.
TimeReading ReadingOf(const platform::File& file, const StampRule& rule) {
  return rule.card_reading.value_or(DefaultReading(file.volume().clock));
}

// Reads the header of `file` and plans its stamp, or says why it takes
// none. Where one file of a volume was not in the page cache, the next ones
// most likely are not either: they are read with no read-ahead from the
// start.
Status StampOf(platform::File& file, const StampRule& rule,
               const platform::System& system,
               std::set<platform::VolumeId>& cold_volumes, FileStamp& planned) {
  if (file.volume().desktop) {
    return Status::Failure(Subject(file.path()),
                           platform::FileCode::kDesktopShare);
  }
  const platform::VolumeId volume = file.identity().volume();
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
  planned.to_write = PlanStamp(planned.header, planned.stamp);
  if (!planned.to_write.status.ok()) {
    return planned.to_write.status.Of(Subject(file.path()));
  }
  return Status::Ok();
}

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

// True when the file's (or the folder's) volume is kept by a FUSE daemon or
// a server, which a flush of the volume does not reach.
bool IsServed(const platform::File& file) {
  return file.storage() == platform::Storage::kServed;
}
bool IsServed(const platform::Folder& folder) {
  return folder.storage() == platform::Storage::kServed;
}

// The path of the list's `name` in `folder`, to tell the volume it is on: a
// name that is a path of its own as it is.
std::string PathOf(const platform::System& system, const std::string& folder,
                   const std::string& name) {
  const platform::PathSyntax& paths = system.paths();
  return name.empty() || paths.IsAbsolute(name) ? name
                                                : paths.JoinPath(folder, name);
}

// Files whose new records wait for their volume's flush. Their number is
// bounded, so a run never holds more than this many files open. Measured on
// USB-speed disks, a flush per 1000 files writes a quarter fewer bytes on
// btrfs than one per 200, and a little fewer on ext4 and xfs.
constexpr std::size_t kFilesPerFlush = 1000;
// Open files a run may need beside those: a volume's handle each, the
// window's own.
constexpr std::size_t kOtherOpenFiles = 128;

// How many files one flush may take: kFilesPerFlush, or fewer where the
// system lets this process hold fewer open, so that no file of a long list
// is refused for "Too many open files".
std::size_t FilesPerFlush(const platform::System& system) {
  const std::size_t limit =
      system.RaiseOpenFileLimit(kFilesPerFlush + kOtherOpenFiles);
  return limit > kOtherOpenFiles ? limit - kOtherOpenFiles : 1;
}

// A name of the list opened for update and held, its header read and its
// stamp planned; or why not.
struct Opened {
  Status status = Status::Ok();
  std::unique_ptr<platform::File> file;
  FileStamp planned;
};

// How many names of a share's list a run opens and reads ahead of the one
// it writes, each an open file holding its lock. Two keep the round trips
// of the next files overlapped with the write; more made the server write
// more (a read of a frame ahead moves its access time, which then goes
// with another frame's commit) and no faster.
constexpr std::size_t kOpenedAhead = 2;

// A run's files on a share, closed behind it on a thread of their own once
// restamped: letting go of a file's locks and closing it costs the server
// round trips that the next file's write need not wait on, and writes
// nothing the server commits. What a close answers is not told: the file
// was flushed itself, with success, after its last write, so a close can
// report no write-back failure of it, only that its server stopped
// answering since. Without a thread, each file is closed at once.
class Behind {
 public:
  explicit Behind(bool threaded) : waiting_(kOpenedAhead) {
    if (threaded) thread_ = std::thread([this] { Work(); });
  }
  Behind(const Behind&) = delete;
  Behind& operator=(const Behind&) = delete;
  ~Behind() { Finish(); }

  // Closes `file`. Waits while as many files as the run opens ahead wait to
  // be closed, so that the files a run holds open stay few.
  void Close(std::unique_ptr<platform::File> file) {
    if (!thread_.joinable()) {
      static_cast<void>(file->Close());
      return;
    }
    waiting_.Push(std::move(file));
  }

  // Returns once every file handed over is closed.
  void Finish() {
    if (!thread_.joinable()) return;
    waiting_.Close();
    thread_.join();
  }

 private:
  void Work() {
    while (std::optional<std::unique_ptr<platform::File>> file =
               waiting_.Pop()) {
      static_cast<void>((*file)->Close());
    }
  }

  BoundedQueue<std::unique_ptr<platform::File>> waiting_;
  std::thread thread_;
};

// What one run has done so far, across its files. Written files share one
// flush of their volume: on a slow disk a flush per file would cost far more
// than the write itself. Only on a volume kept by a daemon or a server,
// which hears of no volume flush, is each file flushed itself.
class Run {
 public:
  // A run over the list's `names` of files of `folder` of `files`, on the
  // machine `system`, all of which outlive it.
  Run(platform::FileSystem& files, const platform::System& system,
      const platform::Folder& folder, const std::vector<ListedName>& names,
      StampRule rule)
      : files_(files),
        system_(system),
        folder_(folder),
        names_(names),
        rule_(rule),
        files_per_flush_(FilesPerFlush(system)),
        outcomes_(names.size()),
        behind_(IsServed(folder)) {}

  // Opens the file of the list's name number `index` for update, takes the
  // run's hold on it, reads its header and plans its stamp: nothing that
  // writes. Names are opened in list order, and may be opened ahead of the
  // file written, from another thread (no other member is touched).
  Opened Open(std::size_t index);

  // Restamps the file of the list's name number `index`, as `opened`, or
  // keeps the reason why not. A file whose new records are written on a
  // local volume waits for the next flush of its volume, which may refuse
  // it after all.
  void Take(std::size_t index, Opened opened);

  // Keeps `why` the list's name number `index` is not restamped.
  void Refuse(std::size_t index, Status why) {
    outcomes_[index] =
        Outcome{{names_[index].name, std::move(why), {}, false}, {}};
  }

  // Flushes what is pending, then every local volume once more for the new
  // modification times: after this everything the run wrote is on its
  // storage. Hands over what the run did, in list order.
  Report FlushAndReport();

 private:
  // A file written whose volume's flush is yet to come, and its place in the
  // list.
  struct Pending {
    std::size_t index;
    std::unique_ptr<platform::File> file;
    WrittenHeader written;
    FileOutcome restamped;  // what it will be once flushed
  };
  // What became of a name of the list.
  struct Outcome {
    FileOutcome file;
    platform::VolumeId volume;  // restamped on this local volume, which its
                                // last flush has yet to reach
  };
  // The first file restamped on a local volume, kept open to flush it, and
  // its place in the list.
  struct WrittenVolume {
    std::size_t index;
    std::unique_ptr<platform::File> file;
  };

  // Restamps the opened file of the list's name number `index` up to its
  // write, or says why not.
  Status Write(std::size_t index, Opened& opened);
  // Flushes the pending files' volumes, then settles each file.
  void FlushPending();
  // Flushes one written file as its file system flushes it: its volume
  // where that reaches it, else the file with its time.
  Status FlushOne(platform::File& file);
  // Steps 5 and 6 for a written file whose flush (of its volume, or of
  // itself where served) reported `on_storage`, and step 7 where served: its
  // time moves to now and it is kept as restamped or, where the flush
  // failed, it is undone and named.
  void Settle(Pending& pending, const Status& on_storage);
  // Counts a restamped `file` and keeps it open as its volume's handle for
  // the final flush if it is the first there; closes it otherwise (and
  // always where served).
  void KeepRestamped(std::size_t index, std::unique_ptr<platform::File> file,
                     FileOutcome restamped);

  platform::FileSystem& files_;
  const platform::System& system_;
  const platform::Folder& folder_;
  const std::vector<ListedName>& names_;
  StampRule rule_;
  std::size_t files_per_flush_;  // pending files held open at most
  Reached reached_;
  std::vector<Pending> pending_;
  std::map<platform::VolumeId, WrittenVolume> volumes_;
  std::set<platform::VolumeId> cold_volumes_;  // volumes of files not cached
  // One for each place in the list, in list order; none for a blank line
  // and until the file there is settled.
  std::vector<std::optional<Outcome>> outcomes_;
  Behind behind_;  // the files on a share, closed once restamped
};

void Run::Take(std::size_t index, Opened opened) {
  Status wrote = opened.status.ok() ? Write(index, opened) : opened.status;
  if (!wrote.ok()) Refuse(index, std::move(wrote));
}

Opened Run::Open(std::size_t index) {
  const std::string& name = names_[index].name;
  // One open serves the read and the write: thousands of files cost half the
  // system calls of opening each file twice.
  // Until its time has moved or its write is undone, no other run and no
  // program that locks its files writes it: the open takes that hold. A
  // second name of a file already reached is named so first, whatever the
  // hold met.
  Opened opened;
  Status held = Status::Ok();
  opened.status = files_.OpenForUpdate(folder_, name, opened.file, held);
  if (opened.status.ok())
    opened.status = reached_.Reach(*opened.file, name, index);
  if (opened.status.ok()) opened.status = held;
  if (opened.status.ok()) {
    opened.status =
        StampOf(*opened.file, rule_, system_, cold_volumes_, opened.planned);
  }
  // A file refused lets go of its lock at once, not once its turn comes.
  if (!opened.status.ok()) opened.file.reset();
  return opened;
}

Status Run::Write(std::size_t index, Opened& opened) {
  const std::string& name = names_[index].name;
  std::unique_ptr<platform::File>& file = opened.file;
  const FileStamp& planned = opened.planned;
  WrittenHeader written;
  if (Status wrote =
          WriteUnderOldTime(*file, planned.header.cards, planned.to_write.cards,
                            planned.to_write.lead, written);
      !wrote.ok()) {
    return wrote;
  }
  FileOutcome restamped{name, Status::Ok(), planned.stamp,
                        planned.to_write.completing};
  if (!written.pending()) {
    KeepRestamped(index, std::move(file), std::move(restamped));
    return Status::Ok();
  }
  Pending pending{index, std::move(file), std::move(written),
                  std::move(restamped)};
  if (IsServed(*pending.file)) {
    // Step 4 for a served file. A daemon or a server hears of no volume
    // flush (premise P4): the file is flushed itself, and settled at once,
    // so that what is said of it never waits
    // on the next file, whose open or read may hang on a server that has
    // stopped answering. A durable write owes no flush: it answered once
    // the server's disk held the records and the time it moved.
    const Status flushed =
        pending.written.durable() ? Status::Ok() : FlushOne(*pending.file);
    Settle(pending, flushed);
    return Status::Ok();
  }
  pending_.push_back(std::move(pending));
  if (pending_.size() >= files_per_flush_) FlushPending();
  return Status::Ok();
}

void Run::FlushPending() {
  // Step 4 of docs/durability.md, in list order: the file opened first of a
  // volume in this batch carries its flush, which reports the volume's
  // write-back errors raised since it was opened, those of every file of
  // the batch (premise P3).
  std::vector<platform::File*> files;
  files.reserve(pending_.size());
  for (Pending& pending : pending_) files.push_back(pending.file.get());
  const std::vector<Status> flushed = files_.Flush(files);
  for (std::size_t i = 0; i < pending_.size(); ++i) {
    Settle(pending_[i], flushed[i]);
  }
  pending_.clear();
}

Status Run::FlushOne(platform::File& file) {
  platform::File* const one[] = {&file};
  return files_.Flush(one).front();
}

void Run::Settle(Pending& pending, const Status& on_storage) {
  platform::File& file = *pending.file;
  const bool served = IsServed(file);
  const bool durable = pending.written.durable();
  Status status =
      std::move(pending.written)
          .Settle(file, on_storage.ok()
                            ? on_storage
                            : Status::Failure(RunCode::kNotFlushed,
                                              on_storage.AsCause(),
                                              FlushFacts{.served = served}));
  // Step 7 for a served file: its new time flushed with it (premise P4),
  // unless the durable write put that time on the server's disk already.
  if (status.ok() && served && !durable) {
    if (Status again = FlushOne(file); !again.ok()) {
      status = Status::Failure(Subject(file.path()), RunCode::kTimeNotFlushed,
                               again.AsCause());
    }
  }
  if (status.ok()) {
    KeepRestamped(pending.index, std::move(pending.file),
                  std::move(pending.restamped));
  } else {
    Refuse(pending.index, std::move(status));
  }
}

void Run::KeepRestamped(std::size_t index, std::unique_ptr<platform::File> file,
                        FileOutcome restamped) {
  outcomes_[index] = Outcome{std::move(restamped), {}};
  Outcome& outcome = *outcomes_[index];
  // A served file's new time was flushed with the file; a local one waits
  // for its volume's last flush.
  if (!IsServed(*file)) {
    outcome.volume = file->identity().volume();
    if (!volumes_.contains(outcome.volume)) {
      volumes_.emplace(outcome.volume, WrittenVolume{index, std::move(file)});
      return;
    }
  } else {
    behind_.Close(std::move(file));
    return;
  }
  if (Status closed = file->Close(); !closed.ok()) {
    outcome.file.status = std::move(closed);
  }
}

Report Run::FlushAndReport() {
  FlushPending();
  // Step 7: the new times on the storage before "Finish" (premises P3 and
  // P4, as at step 4), through the file kept open on each volume.
  std::vector<platform::File*> kept;
  for (auto& [id, volume] : volumes_) kept.push_back(volume.file.get());
  const std::vector<Status> flushes = files_.Flush(kept);
  auto flushed_one = flushes.begin();
  for (auto& [id, volume] : volumes_) {
    const Status& flushed = *flushed_one++;
    if (!flushed.ok()) {
      // Each file restamped on it is named: its header is on disk, its new
      // time may not be.
      for (std::optional<Outcome>& outcome : outcomes_) {
        if (outcome && outcome->file.status.ok() && outcome->volume == id) {
          outcome->file.status =
              Status::Failure(Subject(outcome->file.name),
                              RunCode::kVolumeNotFlushed, flushed.AsCause());
        }
      }
    }
    if (Status closed = volume.file->Close(); !closed.ok()) {
      Outcome& handle = *outcomes_[volume.index];
      if (handle.file.status.ok()) handle.file.status = std::move(closed);
    }
  }
  volumes_.clear();
  behind_.Finish();
  reached_.ForEachLaterName([&](std::size_t later, std::size_t first) {
    if (outcomes_[first] && !outcomes_[first]->file.status.ok()) {
      Status& same = outcomes_[later]->file.status;
      same = NotRestampedEither(same);
    }
  });
  Report report;
  for (std::optional<Outcome>& outcome : outcomes_) {
    if (outcome) report.files.push_back(std::move(outcome->file));
  }
  outcomes_.clear();
  return report;
}

}  // namespace

Plan PlanRun(platform::FileSystem& files, const platform::System& system,
             const platform::Folder& folder,
             const std::vector<ListedName>& names,
             const Subtraction& subtraction, Progress& progress,
             std::optional<TimeReading> card_reading) {
  Plan plan;
  plan.subtraction = subtraction;
  plan.card_reading = card_reading;
  const StampRule rule{subtraction.seconds, card_reading};
  plan.folder = folder.path();
  const std::chrono::sys_seconds now = system.Now();
  plan.zone = system.LocalTimeZoneName(now);
  Reached reached;
  std::set<platform::VolumeId> cold_volumes;
  const std::unique_ptr<platform::LocksSeen> locks = files.LookAtLocks();
  for (const ListedName& listed : names) {
    const std::string& name = listed.name;
    progress.Begin(name, PathOf(system, plan.folder, name));
    progress.Advance();
    if (!listed.restamped()) {
      if (!listed.blank) plan.files.push_back({name, listed.verdict});
      continue;
    }
    std::unique_ptr<platform::File> file;
    FileStamp planned;
    Status status = files.OpenForReading(folder, name, file);
    if (status.ok()) status = reached.Reach(*file, name, plan.files.size());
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
                          HeldObservationTime(planned.header), planned.stamp,
                          planned.to_write.completing});
  }
  reached.ForEachLaterName([&](std::size_t later, std::size_t first) {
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

void Progress::Begin(std::string name, std::string path) {
  At at{std::move(name), std::move(path), Clock::now()};
  const std::lock_guard lock(mutex_);
  at_ = std::move(at);
}

Progress::At Progress::at() const {
  const std::lock_guard lock(mutex_);
  return at_;
}

std::vector<PlannedFile> Plan::ToRestamp() const {
  std::vector<PlannedFile> restamp;
  std::copy_if(files.begin(), files.end(), std::back_inserter(restamp),
               [](const PlannedFile& file) { return file.status.ok(); });
  return restamp;
}

namespace {

// The failures among `files` (planned or done), in list order.
template <typename Listed>
std::vector<Status> FailuresOf(const std::vector<Listed>& files) {
  std::vector<Status> refused;
  for (const Listed& file : files) {
    if (!file.status.ok()) refused.push_back(file.status);
  }
  return refused;
}

}  // namespace

std::vector<Status> Plan::Refused() const { return FailuresOf(files); }

std::optional<TimeReading> Plan::OtherReading() const {
  if (zoneless.empty()) return std::nullopt;
  return zoneless.front().reading == TimeReading::kWritersClock
             ? TimeReading::kUtc
             : TimeReading::kWritersClock;
}

std::size_t Report::Restamped() const {
  return static_cast<std::size_t>(
      std::count_if(files.begin(), files.end(),
                    [](const FileOutcome& file) { return file.status.ok(); }));
}

std::vector<std::string> Report::Completed() const {
  std::vector<std::string> completed;
  for (const FileOutcome& file : files) {
    if (file.status.ok() && file.completed) completed.push_back(file.name);
  }
  return completed;
}

std::vector<Status> Report::Refused() const { return FailuresOf(files); }

namespace {

// The names of a run's list opened and read ahead of the one it writes, in
// list order, on a thread of their own where the folder is on a share: a
// server answers each call after a round trip, and the next files' opens,
// locks and reads need not wait on the write's. Only calls that write
// nothing go ahead; the writes, flushes and times set, which the server
// commits, stay one at a time, in list order. Without a thread, each name
// is opened when its turn comes.
class Ahead {
 public:
  Ahead(Run& run, const std::vector<ListedName>& names, bool threaded)
      : run_(run), names_(names), ready_(kOpenedAhead) {
    if (threaded) thread_ = std::thread([this] { Work(); });
  }
  Ahead(const Ahead&) = delete;
  Ahead& operator=(const Ahead&) = delete;
  ~Ahead() {
    if (!thread_.joinable()) return;
    ready_.Close();
    thread_.join();
  }

  // The list's name number `index` opened: the next restamped name of the
  // list after the one taken before.
  Opened Take(std::size_t index) {
    if (!thread_.joinable()) return run_.Open(index);
    std::optional<Opened> opened = ready_.Pop();
    return opened ? std::move(*opened) : run_.Open(index);
  }

 private:
  void Work() {
    for (std::size_t index = 0; index < names_.size(); ++index) {
      if (!names_[index].restamped()) continue;
      if (!ready_.WaitForRoom() || !ready_.Push(run_.Open(index))) return;
    }
  }

  Run& run_;
  const std::vector<ListedName>& names_;
  BoundedQueue<Opened> ready_;  // in list order
  std::thread thread_;
};

}  // namespace

Report RestampNames(platform::FileSystem& files, const platform::System& system,
                    const platform::Folder& folder,
                    const std::vector<ListedName>& names,
                    const Subtraction& subtraction, Progress& progress,
                    std::optional<TimeReading> card_reading) {
  Run run(files, system, folder, names,
          StampRule{subtraction.seconds, card_reading});
  {
    Ahead ahead(run, names, IsServed(folder));
    for (std::size_t index = 0; index < names.size(); ++index) {
      const ListedName& listed = names[index];
      progress.Begin(listed.name, PathOf(system, folder.path(), listed.name));
      if (listed.restamped()) {
        run.Take(index, ahead.Take(index));
      } else if (!listed.blank) {
        run.Refuse(index, listed.verdict);
      }
      progress.Advance();
    }
  }
  // "Finish" is said only once everything written is on disk.
  progress.Begin("", "");
  return run.FlushAndReport();
}

}  // namespace quorbel
