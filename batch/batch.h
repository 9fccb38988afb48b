#pragma once

// The run behind the OK button: one confirmation, then every listed name that
// ends like a FITS file is restamped, one file after another, and the run
// closes with "Finish" and a word on every file that could not be restamped
// and every name passed over. A file is restamped whole or left exactly as
// it was, its time included.

#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"

namespace quorbel {

// The window operations a run needs.
class UiPort {
 public:
  virtual ~UiPort() = default;
  // A modal question with OK and Cancel; true only for OK.
  virtual bool Confirm(const std::string& prompt) = 0;
  // A modal message with one OK button.
  virtual void ShowMessage(const std::string& text) = 0;
  // The wait pointer over the window, or the normal pointer.
  virtual void SetBusy(bool on) = 0;
};

// At most this many refused files are named in the closing message.
inline constexpr std::size_t kMaxReportedFailures = 20;

// Restamps one file: its header's DATE-OBS and TIME-OBS cards become the
// stamp of its modification time less `subtract_seconds`. The name is used as
// given: a bare name is resolved against the working folder.
Status RestampFile(const std::string& name, double subtract_seconds);

// Asks "Executed ?"; on OK restamps every processable name of `names` in
// order with the subtraction read from `subtraction_text`, then shows
// "Finish", followed by the refused files and the names passed over (all but
// blank lines), with their reasons, if any.
void RunBatch(const std::vector<std::string>& names,
              std::string_view subtraction_text, UiPort& ui);

// What OK does with the list box's text (one name per line, each byte of a
// name that is not UTF-8 held as ToListText gives it): takes its names into
// the name table and runs the batch over them. A line that stands for no
// file name, and a list of more names than the table holds, are refused
// before any confirmation, each with its reason and what to do about it, and
// no file is touched.
Status RestampList(std::u16string_view list_text,
                   std::string_view subtraction_text, UiPort& ui);

}  // namespace quorbel
