/*
 * Turns a run's plan or its report into the two texts of a message box: a short summary and longer
 * details. The two public builders at the end gather lines in string lists and join them with line
 * breaks. Refused files go into both texts: counted by shared reason in the summary, named one by
 * one in the details. Names, reasons and settings held as bytes pass through Shown on their way
 * into a line. Nothing is kept between calls, so the same input gives the same texts as long as
 * the installed translation stays the same.
 */
#include "window/run_texts.h"

#include <QCoreApplication>
#include <QStringList>
#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "filelist/filelist.h"

namespace quorbel {
namespace {

// Looks the text up under the fixed context "RunTexts", since free functions have no class of
// their own to supply one. Without a matching translation Qt hands back the source text,
// placeholders included, so callers fill in %1 and %2 afterwards.
QString Tr(const char* text) {
  return QCoreApplication::translate("RunTexts", text);
}

// What files refused alike have in common, said in a few words: the reason
// without the record, the file or the error each one names.
QString GroupLabel(const Status& failure) {
  // There is no default case, so a compiler can warn when a new code has no label here.
  switch (failure.code()) {
    case Code::kOk:
      return {};
    // The reason itself is the label here, so system failures with different reasons land in
    // different groups.
    case Code::kSystem:
      return Shown(failure.reason());
    case Code::kNameHoldsNul:
      return Tr("the name holds a NUL character");
    case Code::kNotRegularFile:
      return Tr("not a regular file");
    case Code::kEndedEarly:
      return Tr("the file ended early");
    case Code::kNoHeader:
      return Tr("shorter than one header record");
    case Code::kNoEndCard:
      return Tr("no END card in the first 500 header records");
    case Code::kOutsideTheYears:
      return Tr("the stamp would fall outside the years 0000 to 9999");
    case Code::kAlreadyRestamped:
      return Tr("already restamped, and its time has moved since");
    case Code::kAlreadyStampedSo:
      return Tr("already restamped with the stamp of its time");
    case Code::kOtherUtCard:
      return Tr("a UT card of another program");
    case Code::kContinuedCard:
      return Tr("DATE-OBS or TIME-OBS continued on a CONTINUE card");
    case Code::kNoTimeObs:
      return Tr("no TIME-OBS card");
    case Code::kNoDateObs:
      return Tr("no DATE-OBS card");
    case Code::kNeitherCard:
      return Tr("no DATE-OBS or TIME-OBS card");
    case Code::kCutShortMoved:
      return Tr("a restamp cut short that its time no longer gives");
    case Code::kPartOfStamp:
      return Tr("part of a stamp of this tool, not all of one");
    case Code::kNotFitsName:
      return Tr("passed over: not a FITS name");
    case Code::kBlankAfterEnding:
      return Tr("passed over: a blank or a tab after the FITS ending");
    case Code::kSameFile:
      return Tr("the same file as a name earlier in the list");
    case Code::kBadListLine:
      return Tr("a line that no file name can hold");
    case Code::kCardsNotRead:
      return Tr("the cards to write were not those read");
    case Code::kTimeNotSettable:
      return Tr("its modification time could not be set");
    case Code::kHeaderChanged:
      return Tr("another program changed its header since it was read");
    case Code::kShrank:
      return Tr("the file shrank after its header was read");
    case Code::kTimeNotKept:
      return Tr("its modification time could not be kept during the write");
    case Code::kNotFlushed:
      return Tr("it could not be flushed to its storage");
    case Code::kNotChecked:
      return Tr("its new header could not be checked");
    case Code::kReplaced:
      return Tr("another file was put at its name during the run");
    case Code::kRemoved:
      return Tr("removed or renamed during the run");
    case Code::kRewritten:
      return Tr("another program rewrote its header during the run");
    case Code::kWrittenMeanwhile:
      return Tr("another program wrote to it during the run");
    case Code::kTimeNotMoved:
      return Tr("restamped, but its time could not be moved to now");
    case Code::kTimeNotFlushed:
      return Tr("restamped, but its new time could not be flushed");
    case Code::kVolumeNotFlushed:
      return Tr("restamped, but its volume could not be flushed");
  }
  // Reached only by a value that none of the cases names; it still gets a readable label.
  return Shown(failure.reason());
}

// One line a group: "  30 × no TIME-OBS card", the largest group first,
// groups of the same size in the order they were met.
QString Groups(const std::vector<Status>& failures) {
  // A vector rather than a map, because it keeps the labels in the order they were met. Grouping
  // goes by the label's text, not by the code, and the search runs over the labels so far, which
  // stay few even for many files.
  std::vector<std::pair<QString, std::size_t>> groups;
  for (const Status& failure : failures) {
    const QString label = GroupLabel(failure);
    const auto group =
        std::find_if(groups.begin(), groups.end(),
                     [&](const auto& met) { return met.first == label; });
    if (group == groups.end()) {
      groups.emplace_back(label, 1);
    } else {
      ++group->second;
    }
  }
  // Stability keeps the promised order of equal groups: counts of 2, 5 and 2 for A, B and C come
  // out as B, A, C.
  std::stable_sort(
      groups.begin(), groups.end(),
      [](const auto& a, const auto& b) { return a.second > b.second; });
  QStringList lines;
  for (const auto& [label, count] : groups) {
    // The label goes in last, so a "%1" within a reason is not taken for a placeholder.
    lines << Tr("  %1 × %2").arg(count).arg(label);
  }
  return lines.join(u'\n');
}

// "name: reason", one a line, in the order given.
QStringList Named(const std::vector<Status>& failures) {
  QStringList lines;
  lines.reserve(static_cast<qsizetype>(failures.size()));
  // message() carries the name as well as the reason, so nothing is merged here, and an empty list
  // adds no line to the details.
  for (const Status& failure : failures) lines << Shown(failure.message());
  return lines;
}

// Numbers in the boxes are written in decimal.
constexpr int kDecimal = 10;

// The sign is written apart from the digits, since division and remainder of a negative number
// would both carry it. An offset of -12600 seconds is -210 minutes, so 3 and 30, shown as
// "UTC-03:30". Seconds short of a whole minute are dropped.
QString Offset(std::chrono::seconds offset) {
  constexpr long kSecondsPerMinute = 60;
  constexpr long kMinutesPerHour = 60;
  const long minutes = static_cast<long>(offset.count()) / kSecondsPerMinute;
  return QStringLiteral("UTC%1%2:%3")
      .arg(QChar(minutes < 0 ? u'-' : u'+'))
      .arg(std::labs(minutes) / kMinutesPerHour, 2, kDecimal, QChar(u'0'))
      .arg(std::labs(minutes) % kMinutesPerHour, 2, kDecimal, QChar(u'0'));
}

// Zeros pad every field to a fixed width, as in "2024/03/05 07:08:09". The casts turn the calendar
// types into plain numbers that arg() accepts.
QString StampText(const Stamp& stamp) {
  return QStringLiteral("%1/%2/%3 %4:%5:%6")
      .arg(static_cast<int>(stamp.date.year()), 4, kDecimal, QChar(u'0'))
      .arg(static_cast<unsigned>(stamp.date.month()), 2, kDecimal, QChar(u'0'))
      .arg(static_cast<unsigned>(stamp.date.day()), 2, kDecimal, QChar(u'0'))
      .arg(stamp.time.hours().count(), 2, kDecimal, QChar(u'0'))
      .arg(stamp.time.minutes().count(), 2, kDecimal, QChar(u'0'))
      .arg(stamp.time.seconds().count(), 2, kDecimal, QChar(u'0'));
}

// What a header holds now, as its DATE-OBS and TIME-OBS values show it.
QString HeldText(const HeldTime& held) {
  // Stands in for either value alone, so a header with just a date still shows which of the two is
  // empty.
  const QString none = Tr("(none)");
  return Tr("%1 %2").arg(held.date.empty() ? none : Shown(held.date),
                         held.time.empty() ? none : Shown(held.time));
}

}  // namespace

QString Shown(const std::string& bytes) {
  return QString::fromStdU16String(ToListText(bytes));
}

// The count to restamp must stay the summary's first line: on a small screen RunBox keeps that
// line and moves the rest into the details.
BoxTexts PlanTexts(const Plan& plan) {
  QStringList summary;
  summary << Tr("To restamp: %1").arg(plan.restamp.size());
  if (!plan.refused.empty()) {
    // Groups returns its lines already joined, so they enter the list as one item and still appear
    // as separate lines after the final join.
    summary << Tr("Not to restamp: %1").arg(plan.refused.size())
            << Groups(plan.refused);
  }
  summary << Tr("Folder: %1").arg(Shown(plan.folder));
  constexpr int kDigits = 15;  // as many as a double holds for sure
  // The 'g' format drops trailing zeros, so 3600 shows as "3600" and 0.5 as "0.5"; from 1e15 on it
  // changes to an exponent.
  summary << Tr("Subtraction: %1 seconds")
                 .arg(QString::number(plan.subtract_seconds, 'g', kDigits));
  if (!plan.subtraction_is_number) {
    summary << Tr("\"%1\" is not a number, so nothing is subtracted.")
                   .arg(Shown(plan.subtraction_text));
  }
  QStringList offsets;
  // A plan may hold several offsets: 3600 and 7200 become "UTC+01:00, UTC+02:00".
  for (const std::chrono::seconds offset : plan.offsets) {
    offsets << Offset(offset);
  }
  summary << Tr("Time zone: %1 (%2); the stamps are its local time.")
                 .arg(Shown(plan.zone), offsets.join(Tr(", ")));
  BoxTexts texts;
  QStringList details;
  if (!plan.restamp.empty()) {
    summary << Tr(
        "The details show each file's date and time now and the "
        "stamp it will get.");
    details << Tr("To restamp (DATE-OBS and TIME-OBS now → the new stamp):");
    for (const PlannedFile& file : plan.restamp) {
      // One arg() call with all three strings replaces the placeholders in a single pass, so a
      // file name that holds "%2" stays as it is. Chained calls would put the next value into the
      // name.
      QString line = Tr("%1: %2 → %3")
                         .arg(Shown(file.name), HeldText(file.held),
                              StampText(file.stamp));
      if (file.finishing) line += Tr(" (finishing a restamp cut short)");
      details << line;
    }
  }
  if (!plan.refused.empty()) {
    // The empty string becomes a blank line between the two sections, and is left out when the
    // refused files come first.
    if (!details.isEmpty()) details << QString();
    details << Tr("Not to restamp:") << Named(plan.refused);
  }
  texts.summary = summary.join(u'\n');
  texts.details = details.join(u'\n');
  return texts;
}

BoxTexts ReportTexts(const Report& report) {
  QStringList summary;
  QString restamped = Tr("Restamped: %1").arg(report.restamped);
  if (!report.finished.empty()) {
    restamped += Tr(" (%1 of them by finishing a restamp cut short)")
                     .arg(report.finished.size());
  }
  summary << restamped;
  if (!report.refused.empty()) {
    summary << Tr("Not restamped: %1").arg(report.refused.size())
            << Groups(report.refused)
            << Tr("The details name each file not restamped, with its "
                  "reason.");
  }
  // Refused files lead, finished ones follow. With neither, the joined text is empty and RunBox
  // sets no details at all.
  QStringList details = Named(report.refused);
  for (const std::string& name : report.finished) {
    details << Tr("%1: a restamp of it that was cut short is finished, with "
                  "the stamp it had begun")
                   .arg(Shown(name));
  }
  // Filled by position, summary first; both are strings, so a swap would still compile.
  return {summary.join(u'\n'), details.join(u'\n')};
}

}  // namespace quorbel
