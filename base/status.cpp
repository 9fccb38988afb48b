#include "base/status.h"

#include <iterator>

namespace quorbel {
namespace {

struct Named {
  Code code;
  std::string_view name;
};

// One row a code, in the codes' order.
constexpr Named kNames[] = {
    {Code::kOk, "ok"},
    {Code::kSystem, "system"},
    {Code::kNameHoldsNul, "name-holds-nul"},
    {Code::kNotRegularFile, "not-a-regular-file"},
    {Code::kEndedEarly, "ended-early"},
    {Code::kNoHeader, "no-header"},
    {Code::kNoEndCard, "no-end-card"},
    {Code::kOutsideTheYears, "outside-the-years"},
    {Code::kAlreadyRestamped, "already-restamped"},
    {Code::kAlreadyStampedSo, "already-stamped-so"},
    {Code::kOtherUtCard, "other-ut-card"},
    {Code::kContinuedCard, "continued-card"},
    {Code::kNoTimeObs, "no-time-obs"},
    {Code::kNoDateObs, "no-date-obs"},
    {Code::kNeitherCard, "neither-card"},
    {Code::kCutShortMoved, "cut-short-moved"},
    {Code::kPartOfStamp, "part-of-stamp"},
    {Code::kNotFitsName, "not-a-fits-name"},
    {Code::kBlankAfterEnding, "blank-after-ending"},
    {Code::kSameFile, "same-file"},
    {Code::kBadListLine, "bad-list-line"},
    {Code::kCardsNotRead, "cards-not-read"},
    {Code::kTimeNotSettable, "time-not-settable"},
    {Code::kHeaderChanged, "header-changed"},
    {Code::kShrank, "shrank"},
    {Code::kTimeNotKept, "time-not-kept"},
    {Code::kNotFlushed, "not-flushed"},
    {Code::kNotChecked, "not-checked"},
    {Code::kReplaced, "replaced"},
    {Code::kRemoved, "removed"},
    {Code::kRewritten, "rewritten"},
    {Code::kWrittenMeanwhile, "written-meanwhile"},
    {Code::kTimeNotMoved, "time-not-moved"},
    {Code::kTimeNotFlushed, "time-not-flushed"},
    {Code::kVolumeNotFlushed, "volume-not-flushed"},
    {Code::kLockedByOther, "locked-by-other"},
    {Code::kLockedByRun, "locked-by-run"},
    {Code::kTimeChanged, "time-changed"},
    {Code::kDesktopShare, "desktop-share"},
    {Code::kVolumeNotAnswering, "volume-not-answering"},
};
static_assert(OneRowEachCode(kNames), "each code needs its name, in order");

}  // namespace

std::string_view CodeName(Code code) {
  const auto index = static_cast<std::size_t>(code);
  return index < std::size(kNames) ? kNames[index].name : "unknown";
}

}  // namespace quorbel
