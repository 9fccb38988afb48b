#pragma once

// The words of a run's two boxes: the plan under "Executed ?" and the report
// under "Finish", in the user's language. Each box has a short part, which
// always shows (the counts, the reasons grouped with their counts, and for the
// plan its folder, subtraction and time zone), and a detail part that names
// every file, in list order, however many there are.

#include <QString>
#include <string>

#include "batch/batch.h"

namespace quorbel {

struct BoxTexts {
  QString summary;
  QString details;  // empty where there is nothing to name
};

BoxTexts PlanTexts(const Plan& plan);
BoxTexts ReportTexts(const Report& report);

// What a run waits on, once it has waited a few seconds on one file at
// `now`: "Waiting 12 s for m51.fit on nas:/frames, which does not
// answer", the volume as the table of mounts names it (or "whose volume
// does not answer" where the table does not show it). Empty before then.
QString WaitText(const Progress::At& at, Progress::Clock::time_point now);

// What a subtraction that is not a number comes to (the plan says it, and
// quorbel-restamp): "\"abc\" is not a number, so nothing is subtracted."
QString NotANumberText(const std::string& subtraction);

// A stamp as its two cards hold it: "2011/11/20 21:40:14".
QString StampText(const Stamp& stamp);
// What a header holds of the observation time now: its DATE-OBS and
// TIME-OBS values, "(none)" for a card it lacks.
QString HeldText(const HeldTime& held);

}  // namespace quorbel
