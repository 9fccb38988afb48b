#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "batch/batch.h"
#include "batch/file_stamp.h"
#include "batch/same_file.h"
#include "batch/share_pipeline.h"
#include "header/written_header.h"

namespace quorbel {
namespace {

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
        closer_(IsServed(folder)),
        checker_([this](Pending pending) { Settle(pending, Status::Ok()); },
                 IsServed(folder), 1) {}

  // Opens the file of the list's name number `index` for update, takes the
  // run's hold on it, reads its header and plans its stamp: nothing that
  // writes. Names are opened in list order, and may be opened ahead of the
  // file written, from another thread (no other member is touched).
  PreparedFile Open(std::size_t index);

  // Restamps the file of the list's name number `index`, as `opened`, or
  // keeps the reason why not. A file whose new records are written on a
  // local volume waits for the next flush of its volume, which may refuse
  // it after all.
  void Restamp(std::size_t index, PreparedFile opened);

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
  Status Write(std::size_t index, PreparedFile& opened);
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
  SameFileNames same_files_;
  std::vector<Pending> pending_;
  std::map<platform::VolumeId, WrittenVolume> volumes_;
  std::set<platform::VolumeId> cold_volumes_;  // volumes of files not cached
  // One for each place in the list, in list order; none for a blank line
  // and until the file there is settled.
  std::vector<std::optional<Outcome>> outcomes_;
  ShareCloser closer_;  // the files on a share, closed once restamped
  // The files on a share a durable write restamped, checked behind the run
  // (steps 5 to 7 are that write's check alone): its looks at the time and
  // its read back cost the server round trips that the next file's look at
  // its own time need not wait on. The next file's writes wait for it, so
  // that the server commits one file's writes at a time and a server that
  // stops leaves at most one file written and not checked, as without it.
  // It closes each file it checked, so it goes after the closer.
  BehindRun<Pending> checker_;
};

void Run::Restamp(std::size_t index, PreparedFile opened) {
  Status wrote = opened.status.ok() ? Write(index, opened) : opened.status;
  if (!wrote.ok()) Refuse(index, std::move(wrote));
}

PreparedFile Run::Open(std::size_t index) {
  const std::string& name = names_[index].name;
  // One open serves the read and the write: thousands of files cost half the
  // system calls of opening each file twice.
  // Until its time has moved or its write is undone, no other run and no
  // program that locks its files writes it: the open takes that hold. A
  // second name of a file already reached is named so first, whatever the
  // hold met.
  PreparedFile opened;
  Status held = Status::Ok();
  opened.status = files_.OpenForUpdate(folder_, name, opened.file, held);
  if (opened.status.ok())
    opened.status = same_files_.Reach(*opened.file, name, index);
  if (opened.status.ok()) opened.status = held;
  if (opened.status.ok()) {
    opened.status =
        StampOf(*opened.file, rule_, system_, cold_volumes_, opened.planned);
  }
  // A file refused lets go of its lock at once, not once its turn comes.
  if (!opened.status.ok()) opened.file.reset();
  return opened;
}

Status Run::Write(std::size_t index, PreparedFile& opened) {
  const std::string& name = names_[index].name;
  std::unique_ptr<platform::File>& file = opened.file;
  const FileStamp& planned = opened.planned;
  WrittenHeader written;
  // The file before it on a share is checked behind the run, beside this
  // one's look at its time, and done before this one's writes begin.
  if (Status wrote = WriteUnderOldTime(
          *file, planned.header.cards, planned.to_write.cards,
          planned.to_write.lead, written, [this] { checker_.WaitUntilDone(); });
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
    // the server's disk held the records and the time it moved, so its
    // check runs behind the run.
    if (pending.written.durable()) {
      checker_.Hand(std::move(pending));
    } else {
      Settle(pending, FlushOne(*pending.file));
    }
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
    closer_.Close(std::move(file));
    return;
  }
  if (Status closed = file->Close(); !closed.ok()) {
    outcome.file.status = std::move(closed);
  }
}

Report Run::FlushAndReport() {
  checker_.Finish();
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
  closer_.Finish();
  same_files_.ForEachLaterName([&](std::size_t later, std::size_t first) {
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

Report RestampNames(const RunOrder& order, Progress& progress) {
  const std::vector<ListedName>& names = order.names;
  Run run(order.files, order.system, order.folder, names,
          StampRule{order.subtraction.seconds, order.card_reading});
  {
    ShareOpener opener([&run](std::size_t index) { return run.Open(index); },
                       names, IsServed(order.folder));
    for (std::size_t index = 0; index < names.size(); ++index) {
      const ListedName& listed = names[index];
      progress.Begin(listed.name,
                     PathOf(order.system, order.folder.path(), listed.name));
      if (listed.restamped()) {
        run.Restamp(index, opener.Next(index));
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
