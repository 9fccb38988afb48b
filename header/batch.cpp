#include "header/batch.h"

#include <array>
#include <exception>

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

std::string ClosingMessage(const std::vector<Refusal>& refused,
                           std::size_t refused_count) {
  std::string text = "Finish";
  for (const Refusal& refusal : refused) {
    text += "\n" + refusal.name + ": " + refusal.reason;
  }
  if (refused_count > refused.size()) {
    const std::size_t more = refused_count - refused.size();
    text += "\n... and " + std::to_string(more) + " more " +
            (more == 1 ? "file" : "files") + " not restamped";
  }
  return text;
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
  // One open serves the read and the write: thousands of files cost half the
  // system calls of opening each file twice, and the bytes written are the
  // same. The size is checked again just before the write.
  platform::File file;
  HeaderCards header;
  if (Status opened = platform::OpenForUpdate(name, file); !opened.ok()) {
    // A file without a whole record needs no write, so one that may not be
    // written is still fine; any other is refused for the open's reason.
    if (Status read = ReadHeaderCards(name, header); !read.ok()) return read;
    return header.cards.empty() ? Status::Ok() : opened;
  }
  if (Status read = ReadHeaderCards(file, header); !read.ok()) return read;
  const std::optional<StampFields> stamp =
      ComputeStamp(FieldsFromLocalTime(header.modified), subtract_seconds);
  if (!stamp) {
    return Status::Failure(
        "the stamp would fall outside the years 0000 to 9999; nothing was "
        "written");
  }
  const std::vector<HeaderCard> previous = header.cards;
  RestampCards(header, *stamp);
  if (Status written = WriteHeaderCards(file, header, &previous);
      !written.ok()) {
    return written;
  }
  return file.Close();
}

void RunBatch(const std::vector<std::string>& names,
              std::string_view subtraction_text, UiPort& ui) {
  if (!ui.Confirm("Executed ?")) return;
  std::vector<Refusal> refused;
  std::size_t refused_count = 0;
  {
    BusyPointer busy(ui);
    const double subtract_seconds = ParseLeadingNumber(subtraction_text);
    for (const std::string& name : names) {
      if (!IsProcessableName(name)) continue;
      Status status = Status::Ok();
      try {
        status = RestampFile(name, subtract_seconds);
      } catch (const std::exception& error) {
        // One file's fault must not end the run for the others.
        status = Status::Failure(error.what());
      }
      if (status.ok()) continue;
      if (refused.size() < kMaxReportedFailures) {
        refused.push_back({name, status.reason()});
      }
      ++refused_count;
    }
  }
  ui.ShowMessage(ClosingMessage(refused, refused_count));
}

}  // namespace quorbel
