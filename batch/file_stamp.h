#pragma once

// One file of a run's list as the plan and the restamp both read it: its
// header and time, the stamp they give and the cards to write; and where
// the file lies, which decides how it is flushed and told.

#include <memory>
#include <optional>
#include <set>
#include <string>

#include "base/status.h"
#include "header/header_cards.h"
#include "header/stamp.h"
#include "header/stamp_start.h"
#include "platform/file_system.h"
#include "platform/system.h"

namespace quorbel {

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
TimeReading ReadingOf(const platform::File& file, const StampRule& rule);

// Reads the header of `file` and plans its stamp, or says why it takes
// none. Where one file of a volume was not in the page cache, the next ones
// most likely are not either: they are read with no read-ahead from the
// start.
Status StampOf(platform::File& file, const StampRule& rule,
               const platform::System& system,
               std::set<platform::VolumeId>& cold_volumes, FileStamp& planned);

// A name of the list opened for update and held, its header read and its
// stamp planned; or why not.
struct PreparedFile {
  Status status = Status::Ok();
  std::unique_ptr<platform::File> file;
  FileStamp planned;
};

// True when the file's (or the folder's) volume is kept by a FUSE daemon or
// a server, which a flush of the volume does not reach.
bool IsServed(const platform::File& file);
bool IsServed(const platform::Folder& folder);

// The path of the list's `name` in `folder`, to tell the volume it is on: a
// name that is a path of its own as it is.
std::string PathOf(const platform::System& system, const std::string& folder,
                   const std::string& name);

}  // namespace quorbel
