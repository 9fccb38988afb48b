/*
 * Turns a status code into its fixed text through a single switch, keeping no state. The views
 * returned point at string literals, so they stay valid for the whole program and need no freeing.
 */
#include "platform/status.h"

namespace quorbel {

// Programs that read logs match these strings, so changing one breaks them even though everything
// here still compiles. Each code has a string of its own.
std::string_view CodeName(Code code) {
  // There is no default case, so a compiler that warns about unhandled enumerators can point out a
  // code added to the enum but not here.
  switch (code) {
    case Code::kOk:
      return "ok";
    case Code::kSystem:
      return "system";
    case Code::kNameHoldsNul:
      return "name-holds-nul";
    // The text is not always the enumerator respelled: this one gains an "a", so names cannot be
    // derived mechanically from the enum.
    case Code::kNotRegularFile:
      return "not-a-regular-file";
    case Code::kEndedEarly:
      return "ended-early";
    case Code::kNoHeader:
      return "no-header";
    case Code::kNoEndCard:
      return "no-end-card";
    case Code::kOutsideTheYears:
      return "outside-the-years";
    case Code::kAlreadyRestamped:
      return "already-restamped";
    case Code::kAlreadyStampedSo:
      return "already-stamped-so";
    case Code::kOtherUtCard:
      return "other-ut-card";
    case Code::kContinuedCard:
      return "continued-card";
    case Code::kNoTimeObs:
      return "no-time-obs";
    case Code::kNoDateObs:
      return "no-date-obs";
    case Code::kNeitherCard:
      return "neither-card";
    case Code::kCutShortMoved:
      return "cut-short-moved";
    case Code::kPartOfStamp:
      return "part-of-stamp";
    case Code::kNotFitsName:
      return "not-a-fits-name";
    case Code::kBlankAfterEnding:
      return "blank-after-ending";
    case Code::kSameFile:
      return "same-file";
    case Code::kBadListLine:
      return "bad-list-line";
    case Code::kCardsNotRead:
      return "cards-not-read";
    case Code::kTimeNotSettable:
      return "time-not-settable";
    case Code::kHeaderChanged:
      return "header-changed";
    case Code::kShrank:
      return "shrank";
    case Code::kTimeNotKept:
      return "time-not-kept";
    case Code::kNotFlushed:
      return "not-flushed";
    case Code::kNotChecked:
      return "not-checked";
    case Code::kReplaced:
      return "replaced";
    case Code::kRemoved:
      return "removed";
    case Code::kRewritten:
      return "rewritten";
    case Code::kWrittenMeanwhile:
      return "written-meanwhile";
    case Code::kTimeNotMoved:
      return "time-not-moved";
    case Code::kTimeNotFlushed:
      return "time-not-flushed";
    case Code::kVolumeNotFlushed:
      return "volume-not-flushed";
    case Code::kLockedByOther:
      return "locked-by-other";
    case Code::kLockedByRun:
      return "locked-by-run";
    case Code::kTimeChanged:
      return "time-changed";
    case Code::kDesktopShare:
      return "desktop-share";
  }
  // Reached only by a value that matches no case, such as static_cast<Code>(1000). Without this
  // return, such a value would run off the end of the function, which is undefined behaviour.
  return "unknown";
}

}  // namespace quorbel
