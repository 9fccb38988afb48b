#pragma once

// The words of a run's two boxes: the plan under "Executed ?" and the report
// under "Finish", in the user's language. Each box has a short part, which
// always shows (the counts, the reasons grouped with their counts, and for the
// plan its folder, subtraction and time zone), and a detail part that names
// every file, in list order, however many there are.

#include <QString>
#include <QStringList>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "batch/batch.h"

namespace quorbel {

struct BoxTexts {
  QString summary;
  QString details;  // empty where there is nothing to name
};

BoxTexts PlanTexts(const Plan& plan);

// Lines of the plan's summary, which a dry run says too: the subtraction
// as it will be used ("Subtraction: 16 seconds"), the time zone with its
// offsets, and a line for each volume that keeps no zone, naming how its
// times are read, with its first file's stamp.
QString SubtractionText(const Plan& plan);
QString ZoneText(const Plan& plan);
QStringList ZonelessTexts(const Plan& plan);
// The caption of the button that plans the run again with the other
// reading of such volumes' times (Plan::OtherReading), with its key after
// "&"; empty where the plan has no such volume.
QString OtherReadingText(const Plan& plan);
BoxTexts ReportTexts(const Report& report);

// What a run waits on, once it has waited a few seconds on one file: "Waiting
// 12 s for m51.fit on nas:/frames, which does not answer". The progress asks
// many times a second; the volume a file is on is looked up (through
// `volume_of`, given a path) once for each file that waits, and not at all
// for a file done before then.
class WaitTeller {
 public:
  // `volume_of` names the volume a path lies on as the table of mounts
  // does, or gives nothing where the table does not show it.
  using VolumeOf = std::function<std::string(const std::string& path)>;
  explicit WaitTeller(VolumeOf volume_of) : volume_of_(std::move(volume_of)) {}

  // What to say at `now` of the file the run is at (`at`): empty while it has
  // not waited long; with the volume, or "whose volume does not answer"
  // where it is not known.
  QString Text(const Progress::At& at, Progress::Clock::time_point now);

 private:
  VolumeOf volume_of_;
  std::string looked_up_;  // the path of the file last looked up
  std::string volume_;     // and the volume it is on
};

// The subtraction as typed in the box or given to quorbel-restamp: digits,
// point and signs in full width (as a Japanese input method gives them)
// count as their ASCII forms.
Subtraction TypedSubtraction(const QString& typed);

// How far a stage is, over its progress bar: "Reading headers: 3 of 40
// files".
QString ProgressText(Stage stage, std::size_t done, std::size_t total);

// The frames of a folder that its list leaves out by their ending
// (LeftOutNames), and that naming them restamps: "Left out of the list: 3
// files named as FITS files ... (light_001.fits, light_002.fits, …)".
QString LeftOutText(const std::vector<std::string>& names);
// A folder whose list holds no name: "/data/m51 lists no FITS file".
QString ListsNothingText(const std::string& folder);

// What a subtraction that is not a number comes to (the plan says it, and
// quorbel-restamp): "\"abc\" is not a number, so nothing is subtracted."
QString NotANumberText(const std::string& subtraction);

// A stamp as its two cards hold it: "2011/11/20 21:40:14".
QString StampText(const Stamp& stamp);
// What a header holds of the observation time now: its DATE-OBS and
// TIME-OBS values, "(none)" for a card it lacks.
QString RecordedText(const RecordedTime& held);

}  // namespace quorbel
