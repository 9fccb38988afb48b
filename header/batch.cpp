#include "header/batch.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>
#include <map>
#include <optional>

#include "header/header_cards.h"
#include "header/stamp.h"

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

struct Refusal {
  std::string name;
  std::string reason;
};

std::string ClosingMessage(const std::vector<Refusal>& refused) {
  std::string text = "Finish";
  const std::size_t shown = std::min(refused.size(), kMaxReportedFailures);
  for (std::size_t i = 0; i < shown; ++i) {
    text += "\n" + refused[i].name + ": " + refused[i].reason;
  }
  if (refused.size() > shown) {
    const std::size_t more = refused.size() - shown;
    text += "\n... and " + std::to_string(more) + " more " +
            (more == 1 ? "file" : "files") + " not restamped";
  }
  return text;
}

// Files whose new records wait for their volume's flush. Their number is
// bounded, so a run never holds more than this many files open.
constexpr std::size_t kFilesPerFlush = 200;

// What one run has done so far, across its files. Written files share one
// flush of their volume: on a slow disk a flush per file would cost far more
// than the write itself.
class Run {
 public:
  explicit Run(double subtract_seconds) : subtract_seconds_(subtract_seconds) {}

  // Restamps `name`, or says why not. A file whose new records are written
  // waits for the next flush, which may report it refused after all.
  Status Restamp(const std::string& name, std::vector<Refusal>& refused);

  // Flushes what is pending, then every volume once more for the new
  // modification times: after this everything the run wrote is on disk.
  void Finish(std::vector<Refusal>& refused);

 private:
  struct Pending {
    std::string name;
    platform::File file;
    HeaderWrite write;
  };
  struct Volume {
    platform::File file;      // one file of the volume, kept open to flush it
    std::string first_name;   // the first name written on it
    std::size_t written = 0;  // files written on it
  };

  // Flushes the volumes of the pending files, then finishes each file (its
  // time moves to now) or, where its volume failed, undoes it.
  void FlushPending(std::vector<Refusal>& refused);
  // Notes `name` as written on its volume and closes the file, or keeps it
  // open as the volume's handle for the final flush.
  void Done(const std::string& name, platform::File file,
            std::vector<Refusal>& refused);

  double subtract_seconds_;
  // Which name first reached each file in this run.
  std::map<platform::FileIdentity, std::string> reached_;
  std::vector<Pending> pending_;
  std::map<std::uint64_t, Volume> volumes_;  // by device
};

Status Run::Restamp(const std::string& name, std::vector<Refusal>& refused) {
  // One open serves the read and the write: thousands of files cost half the
  // system calls of opening each file twice.
  platform::File file;
  HeaderCards header;
  if (Status opened = platform::OpenForUpdate(name, file); !opened.ok()) {
    // A file without a whole record needs no write, so one that may not be
    // written is still fine; any other is refused for the open's reason.
    if (Status read = ReadHeaderCards(name, header); !read.ok()) return read;
    return header.cards.empty() ? Status::Ok() : opened;
  }
  // A second name for a file already restamped in this run (a link, "..",
  // the same name twice) would stamp it from the time this run just set.
  const auto [first, added] = reached_.emplace(file.identity(), name);
  if (!added) {
    return Status::Failure("the same file as " + first->second +
                           ", earlier in the list; a file is restamped once "
                           "per run");
  }
  if (Status read = ReadHeaderCards(file, header); !read.ok()) return read;
  if (HoldsOwnStampCard(header)) {
    return Status::Failure(
        "already restamped: its modification time has moved since, so a new "
        "stamp would be wrong");
  }
  if (header.cards.empty()) return Status::Ok();  // nothing to write
  const std::optional<StampFields> stamp =
      ComputeStamp(file.modified().seconds, subtract_seconds_);
  if (!stamp) {
    return Status::Failure(
        "the stamp would fall outside the years 0000 to 9999; nothing was "
        "written");
  }
  std::vector<HeaderCard> previous = header.cards;
  RestampCards(header, *stamp);
  HeaderWrite write;
  if (Status begun = write.Begin(file, std::move(previous), header);
      !begun.ok()) {
    return begun;
  }
  if (!write.pending()) {
    Done(name, std::move(file), refused);
    return Status::Ok();
  }
  pending_.push_back({name, std::move(file), std::move(write)});
  if (pending_.size() == kFilesPerFlush) FlushPending(refused);
  return Status::Ok();
}

void Run::FlushPending(std::vector<Refusal>& refused) {
  std::map<std::uint64_t, Status> flushed;  // by device
  for (Pending& pending : pending_) {
    // The file opened first of its volume in this batch: its flush reports
    // a write-back error of any file opened after it.
    auto [volume, added] =
        flushed.try_emplace(pending.file.identity().device, Status::Ok());
    if (added) volume->second = pending.file.FlushVolume();
  }
  for (Pending& pending : pending_) {
    const Status& volume = flushed.at(pending.file.identity().device);
    Status status =
        volume.ok()
            ? pending.write.Finish(pending.file)
            : pending.write.Undo(pending.file,
                                 "its volume could not be flushed to disk (" +
                                     volume.reason() + ")");
    if (status.ok()) {
      Done(pending.name, std::move(pending.file), refused);
    } else {
      refused.push_back({pending.name, status.reason()});
    }
  }
  pending_.clear();
}

void Run::Done(const std::string& name, platform::File file,
               std::vector<Refusal>& refused) {
  Volume& volume = volumes_[file.identity().device];
  if (volume.written++ == 0) {
    volume.first_name = name;
    volume.file = std::move(file);
  } else if (Status closed = file.Close(); !closed.ok()) {
    refused.push_back({name, closed.reason()});
  }
}

void Run::Finish(std::vector<Refusal>& refused) {
  FlushPending(refused);
  for (auto& [device, volume] : volumes_) {
    const Status flushed = volume.file.FlushVolume();
    if (!flushed.ok()) {
      std::string names = volume.first_name;
      if (volume.written > 1) {
        names += " and " + std::to_string(volume.written - 1) + " more";
      }
      refused.push_back(
          {names, "their volume could not be flushed to disk (" +
                      flushed.reason() +
                      "): their new headers are on disk, but their new "
                      "modification times may not be"});
    }
    if (Status closed = volume.file.Close(); !closed.ok()) {
      refused.push_back({volume.first_name, closed.reason()});
    }
  }
  volumes_.clear();
}

}  // namespace

bool IsProcessableName(std::string_view name) {
  static constexpr std::array<std::string_view, 9> kEndings = {
      ".FIT", ".fit", ".Fit", ".FTS", ".fts", ".Fts", "FITS", "fits", "Fits"};
  if (name.size() < 5) return false;
  const std::string_view ending = name.substr(name.size() - 4);
  for (std::string_view candidate : kEndings) {
    if (ending == candidate) return true;
  }
  return false;
}

Status RestampFile(const std::string& name, double subtract_seconds) {
  Run run(subtract_seconds);
  std::vector<Refusal> refused;
  Status status = run.Restamp(name, refused);
  run.Finish(refused);
  if (status.ok() && !refused.empty()) {
    return Status::Failure(refused.front().reason);
  }
  return status;
}

void RunBatch(const std::vector<std::string>& names,
              std::string_view subtraction_text, UiPort& ui) {
  if (!ui.Confirm("Executed ?")) return;
  std::vector<Refusal> refused;
  {
    BusyPointer busy(ui);
    Run run(ParseLeadingNumber(subtraction_text));
    for (const std::string& name : names) {
      if (!IsProcessableName(name)) continue;
      Status status = Status::Ok();
      try {
        status = run.Restamp(name, refused);
      } catch (const std::exception& error) {
        // One file's fault must not end the run for the others.
        status = Status::Failure(error.what());
      }
      if (!status.ok()) refused.push_back({name, status.reason()});
    }
    // "Finish" is said only once everything written is on disk.
    run.Finish(refused);
  }
  ui.ShowMessage(ClosingMessage(refused));
}

}  // namespace quorbel
