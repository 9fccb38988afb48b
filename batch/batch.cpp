#include "batch/batch.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>

#include "filelist/filelist.h"
#include "filelist/names.h"
#include "header/header_cards.h"
#include "header/stamp.h"
#include "platform/file_system.h"

namespace quorbel {
namespace {

// Turns the pointer back to normal however the run ends.
class BusyPointer {
 public:
  explicit BusyPointer(UiPort& ui) : ui_(ui) { ui_.SetBusy(true); }
  ~BusyPointer() { ui_.SetBusy(false); }
  BusyPointer(const BusyPointer&) = delete;
  BusyPointer& operator=(const BusyPointer&) = delete;

 private:
  UiPort& ui_;
};

// What a run has to say at its end: the files it did not restamp, each
// failure naming its file, in list order; and of files it did restamp, each
// restamp a crash had cut short and this run finished.
struct RunReport {
  std::vector<Status> refused;
  std::vector<std::string> notes;
};

std::string ClosingMessage(const RunReport& report) {
  const std::vector<Status>& refused = report.refused;
  const std::vector<std::string>& notes = report.notes;
  std::string text = "Finish";
  const std::size_t shown = std::min(refused.size(), kMaxReportedFailures);
  for (std::size_t i = 0; i < shown; ++i) {
    text += "\n" + refused[i].message();
  }
  if (refused.size() > shown) {
    const std::size_t more = refused.size() - shown;
    text += "\n... and " + std::to_string(more) + " more " +
            (more == 1 ? "file" : "files") + " not restamped";
  }
  const std::size_t told = std::min(notes.size(), kMaxReportedFailures);
  for (std::size_t i = 0; i < told; ++i) text += "\n" + notes[i];
  if (notes.size() > told) {
    text += "\n... and " + std::to_string(notes.size() - told) +
            " more restamps cut short and now finished";
  }
  return text;
}

// True when the file's volume is kept by a FUSE daemon or a server, which a
// flush of the volume does not reach.
bool IsServed(const platform::File& file) {
  return file.storage() == platform::Storage::kServed;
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
std::size_t FilesPerFlush() {
  const std::size_t limit =
      platform::RaiseOpenFileLimit(kFilesPerFlush + kOtherOpenFiles);
  return limit > kOtherOpenFiles ? limit - kOtherOpenFiles : 1;
}

// What one run has done so far, across its files. Written files share one
// flush of their volume: on a slow disk a flush per file would cost far more
// than the write itself. Only on a volume kept by a daemon or a server,
// which hears of no volume flush, is each file flushed itself.
class Run {
 public:
  explicit Run(double subtract_seconds)
      : subtract_seconds_(subtract_seconds),
        files_per_flush_(FilesPerFlush()) {}

  // Restamps `name`, or keeps the reason why not. A file whose new records
  // are written waits for the next flush, which may refuse it after all.
  void Restamp(const std::string& name);

  // Keeps `why` a listed name is not restamped, in list order.
  void Refuse(Status why) { report_.refused.push_back(std::move(why)); }

  // Flushes what is pending, then every local volume once more for the new
  // modification times: after this everything the run wrote is on its
  // storage. Hands over what the run has to say.
  RunReport Finish();

 private:
  // A file is named by the name it was opened by (File::path).
  struct Pending {
    platform::File file;
    HeaderWrite write;
    std::string note;  // said under "Finish" once the file is restamped
  };
  struct WrittenVolume {
    platform::File file;      // the first file written on the volume, kept
                              // open to flush it
    std::size_t written = 0;  // files written on it
  };

  // Restamps `name` up to its write, or says why not.
  Status Begin(const std::string& name);
  // Flushes the pending files (their volumes, or each file where served),
  // then finishes each file (its time moves to now) or, where the flush
  // failed, undoes it.
  void FlushPending();
  // Counts a restamped `file` on its volume and keeps it open as the
  // volume's handle for the final flush if it is the first there; closes it
  // otherwise (and always where served). Keeps its `note`, if any.
  void Restamped(platform::File file, std::string note);

  double subtract_seconds_;
  std::size_t files_per_flush_;  // pending files held open at most
  // Which name first reached each file in this run.
  std::map<platform::FileIdentity, std::string> reached_;
  std::vector<Pending> pending_;
  std::map<std::uint64_t, WrittenVolume> volumes_;  // by device
  std::set<std::uint64_t> cold_volumes_;  // devices of files not cached
  RunReport report_;
};

void Run::Restamp(const std::string& name) {
  if (Status begun = Begin(name); !begun.ok()) Refuse(std::move(begun));
}

Status Run::Begin(const std::string& name) {
  // One open serves the read and the write: thousands of files cost half the
  // system calls of opening each file twice.
  platform::File file;
  if (Status opened = platform::OpenForUpdate(name, file); !opened.ok()) {
    return opened;
  }
  // A second name for a file already restamped in this run (a link, "..",
  // the same name twice) would stamp it from the time this run just set.
  const auto [first, added] = reached_.emplace(file.identity(), name);
  if (!added) {
    return Status::Failure(Subject(name),
                           "the same file as " + first->second +
                               ", earlier in the list; a file is "
                               "restamped once per run");
  }
  // Where one file of a volume was not in the page cache, the next ones most
  // likely are not either: they are read with no read-ahead from the start.
  const std::uint64_t device = file.identity().device;
  if (cold_volumes_.contains(device)) file.ExpectUncached();
  HeaderCards header;
  if (Status read = ReadHeaderCards(file, header); !read.ok()) return read;
  if (!file.cached()) cold_volumes_.insert(device);
  Stamp stamp;
  if (Status stamped =
          ComputeStamp(file.modified().seconds, subtract_seconds_, stamp);
      !stamped.ok()) {
    return Status::Failure(Subject(name), stamped.reason());
  }
  std::vector<HeaderCard> new_cards;
  bool finishing = false;
  if (Status planned = PlanStamp(header, stamp, new_cards, finishing);
      !planned.ok()) {
    return Status::Failure(Subject(name), planned.reason());
  }
  HeaderWrite write;
  if (Status begun = write.Begin(file, header.cards, new_cards,
                                 LeadRecord(header.cards, new_cards));
      !begun.ok()) {
    return begun;
  }
  const std::string note =
      finishing ? name + ": a restamp of it that was cut short is finished, " +
                      "with the stamp it had begun"
                : std::string();
  if (!write.pending()) {
    Restamped(std::move(file), note);
    return Status::Ok();
  }
  pending_.push_back({std::move(file), std::move(write), note});
  if (pending_.size() >= files_per_flush_) FlushPending();
  return Status::Ok();
}

void Run::FlushPending() {
  std::map<std::uint64_t, Status> flushed;  // local volumes, by device
  for (Pending& pending : pending_) {
    if (IsServed(pending.file)) continue;
    // The file opened first of its volume in this batch: its flush reports
    // a write-back error of any file opened after it.
    auto [volume, added] =
        flushed.try_emplace(pending.file.identity().device, Status::Ok());
    if (added) volume->second = pending.file.FlushVolume();
  }
  for (Pending& pending : pending_) {
    platform::File& file = pending.file;
    // A daemon or a server hears of no volume flush: each of its files is
    // flushed itself, the new records under the old time first.
    const bool served = IsServed(file);
    const Status on_storage =
        served ? file.FlushWithTime() : flushed.at(file.identity().device);
    Status status =
        on_storage.ok()
            ? pending.write.Finish(file)
            : pending.write.Undo(
                  file, (served ? "it could not be flushed to its storage ("
                                : "its volume could not be flushed to disk (") +
                            on_storage.reason() + ")");
    if (status.ok() && served) {
      if (Status again = file.FlushWithTime(); !again.ok()) {
        status = Status::Failure(
            Subject(file.path()),
            "restamped and on its storage, but its new modification time "
            "could not be flushed there (" +
                again.reason() + ")");
      }
    }
    if (status.ok()) {
      Restamped(std::move(file), std::move(pending.note));
    } else {
      Refuse(std::move(status));
    }
  }
  pending_.clear();
}

void Run::Restamped(platform::File file, std::string note) {
  if (!note.empty()) report_.notes.push_back(std::move(note));
  // A served file's new time was flushed with the file; a local one waits
  // for its volume's last flush.
  if (!IsServed(file)) {
    WrittenVolume& volume = volumes_[file.identity().device];
    if (volume.written++ == 0) {
      volume.file = std::move(file);
      return;
    }
  }
  if (Status closed = file.Close(); !closed.ok()) Refuse(std::move(closed));
}

RunReport Run::Finish() {
  FlushPending();
  for (auto& [device, volume] : volumes_) {
    const Status flushed = volume.file.FlushVolume();
    if (!flushed.ok()) {
      std::string names = volume.file.path();
      if (volume.written > 1) {
        names += " and " + std::to_string(volume.written - 1) + " more";
      }
      // Not one file's failure: the names and the count of the others.
      Refuse(Status::Failure(names +
                             ": their volume could not be flushed to disk (" +
                             flushed.reason() +
                             "): their new headers are on disk, but their new "
                             "modification times may not be"));
    }
    if (Status closed = volume.file.Close(); !closed.ok()) {
      Refuse(std::move(closed));
    }
  }
  volumes_.clear();
  return std::move(report_);
}

}  // namespace

namespace {

// Why a name of the list is passed over, or ok for a line of nothing but
// blanks and tabs, which names no file.
Status PassedOver(const std::string& name) {
  constexpr std::string_view kBlanks = " \t";
  const std::size_t last = name.find_last_not_of(kBlanks);
  if (last == std::string::npos) return Status::Ok();
  if (last + 1 < name.size() && IsProcessableName(name.substr(0, last + 1))) {
    return Status::Failure(Subject(name),
                           "the name ends in a blank or a tab after its FITS "
                           "ending, so it was passed over; nothing was "
                           "changed");
  }
  return Status::Failure(
      Subject(name),
      "passed over: a name must end in .fit, .Fit, .FIT, .fts, .Fts, .FTS, "
      "fits, Fits or FITS after at least one other character; nothing was "
      "changed");
}

}  // namespace

Status RestampFile(const std::string& name, double subtract_seconds) {
  Run run(subtract_seconds);
  run.Restamp(name);
  const RunReport report = run.Finish();
  return report.refused.empty() ? Status::Ok() : report.refused.front();
}

void RunBatch(const std::vector<std::string>& names,
              std::string_view subtraction_text, UiPort& ui) {
  if (!ui.Confirm("Executed ?")) return;
  RunReport report;
  {
    BusyPointer busy(ui);
    Run run(ParseLeadingNumber(subtraction_text));
    for (const std::string& name : names) {
      if (IsProcessableName(name)) {
        run.Restamp(name);
      } else if (Status passed = PassedOver(name); !passed.ok()) {
        run.Refuse(std::move(passed));
      }
    }
    // "Finish" is said only once everything written is on disk.
    report = run.Finish();
  }
  ui.ShowMessage(ClosingMessage(report));
}

Status RestampList(std::u16string_view list_text,
                   std::string_view subtraction_text, UiPort& ui) {
  // What follows a refusal of the list, so that the user knows what to do.
  constexpr std::string_view kBadLineAdvice =
      ". Correct that line and press OK again; no file was changed.";
  constexpr std::string_view kLongListAdvice =
      ". Shorten the list and press OK again; no file was changed.";
  std::string bytes;
  if (Status mapped = ListTextToBytes(list_text, bytes); !mapped.ok()) {
    return Status::Failure(mapped.message() + std::string(kBadLineAdvice));
  }
  const FileNameTable table = CollectFileNames(bytes);
  if (table.overflow()) {
    return Status::Failure(
        "The list holds " + std::to_string(table.name_count) +
        " names, but one run can restamp at most " +
        std::to_string(kMaxFileNames) + std::string(kLongListAdvice));
  }
  RunBatch(table.names, subtraction_text, ui);
  return Status::Ok();
}

}  // namespace quorbel
