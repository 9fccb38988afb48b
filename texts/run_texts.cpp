/*
 * Turns plans, reports and progress into the user's words. The two box builders gather lines in a
 * summary list and a details list, leave out sections with nothing to say, and join the lines at
 * the end; failures pass through Groups for the summary and Named for the details. WaitTeller
 * alone keeps state between calls, the last volume looked up.
 */
#include "texts/run_texts.h"

#include <QCoreApplication>
#include <QStringList>
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

#include "platform/file_system.h"
#include "texts/words.h"

namespace quorbel {
namespace {

// The context of the words in the translation.
class RunTexts {
  // The name given here is the context tr() looks words up under: with another name, translations
  // filed under this one are no longer found and the English shows.
  Q_DECLARE_TR_FUNCTIONS(RunTexts)
};

// One line a group: "  30 × no TIME-OBS card", the largest group first,
// groups of the same size in the order they were met.
QString Groups(const std::vector<Status>& failures) {
  // A vector, not a map, keeps the labels in the order met, which the sort below relies on for
  // ties.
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
  // Stable, so equal counts keep that order: labels A, B, C, B give B 2, A 1, C 1.
  std::stable_sort(
      groups.begin(), groups.end(),
      [](const auto& a, const auto& b) { return a.second > b.second; });
  QStringList lines;
  for (const auto& [label, count] : groups) {
    // The label goes in last, so a "%1" or "%2" within it is not taken for a place to fill.
    lines << RunTexts::tr("  %1 × %2").arg(count).arg(label);
  }
  return lines.join(u'\n');
}

// "name: reason", one a line, in the order given.
QStringList Named(const std::vector<Status>& failures) {
  QStringList lines;
  lines.reserve(static_cast<qsizetype>(failures.size()));
  for (const Status& failure : failures) lines << Message(failure);
  return lines;
}

// Numbers in the boxes are written in decimal.
constexpr int kDecimal = 10;

// The sign is written apart from the digits, since hours and minutes are both taken from the
// absolute value: -12600 s is -210 minutes, so "-", 3 and 30, "UTC-03:30". Seconds beyond a whole
// minute are dropped.
QString Offset(std::chrono::seconds offset) {
  constexpr long kSecondsPerMinute = 60;
  constexpr long kMinutesPerHour = 60;
  const long minutes = static_cast<long>(offset.count()) / kSecondsPerMinute;
  return QStringLiteral("UTC%1%2:%3")
      .arg(QChar(minutes < 0 ? u'-' : u'+'))
      .arg(std::labs(minutes) / kMinutesPerHour, 2, kDecimal, QChar(u'0'))
      .arg(std::labs(minutes) % kMinutesPerHour, 2, kDecimal, QChar(u'0'));
}

}  // namespace

// Fields are padded with zeros to a fixed width, so 5 March 2011, 4:07:09 reads "2011/03/05
// 04:07:09".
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
QString RecordedText(const RecordedTime& held) {
  const QString none = RunTexts::tr("(none)");
  // Both values go in through one arg call, which fills the places in a single pass: a "%2" inside
  // a header's date stays as it is, where chained calls would replace it.
  return RunTexts::tr("%1 %2").arg(held.date.empty() ? none : Shown(held.date),
                                   held.time.empty() ? none : Shown(held.time));
}

QString WaitTeller::Text(const Progress::At& at,
                         Progress::Clock::time_point now) {
  // A file a local disk holds is done in well under a second; one that has
  // taken this long waits on a share, or on a disk that has failed.
  constexpr std::chrono::seconds kTold{5};
  // Cut down to whole seconds: 4.9 s counts as 4 and says nothing yet, and the first text reads
  // "Waiting 5 s".
  const auto waited =
      std::chrono::duration_cast<std::chrono::seconds>(now - at.since);
  if (at.name.empty() || waited < kTold) return {};
  // An empty answer is remembered too, so a volume that cannot be named is not looked up again at
  // each call. The path is noted after the lookup: if that throws, the next call tries again.
  if (at.path != looked_up_) {
    volume_ = volume_of_(at.path);
    looked_up_ = at.path;
  }
  if (volume_.empty()) {
    // Where the table of mounts does not show the volume (in a chroot).
    return RunTexts::tr("Waiting %1 s for %2, whose volume does not answer")
        .arg(waited.count())
        .arg(Shown(at.name));
  }
  return RunTexts::tr("Waiting %1 s for %2 on %3, which does not answer")
      .arg(waited.count())
      .arg(Shown(at.name), Shown(volume_));
}

Subtraction TypedSubtraction(const QString& typed) {
  // Compatibility normalization (NFKC) turns "－１６．５" into "-16.5". It has to come before the
  // conversion to UTF-8, as ReadSubtraction is handed plain bytes.
  return ReadSubtraction(
      typed.normalized(QString::NormalizationForm_KC).toStdString());
}

QString ProgressText(Stage stage, std::size_t done, std::size_t total) {
  const QString text = stage == Stage::kPlanning
                           ? RunTexts::tr("Reading headers: %1 of %2 files")
                           : RunTexts::tr("Restamping: %1 of %2 files");
  return text.arg(done).arg(total);
}

QString NotANumberText(const std::string& subtraction) {
  return RunTexts::tr("\"%1\" is not a number, so nothing is subtracted.")
      .arg(Shown(subtraction));
}

QString SubtractionText(const Plan& plan) {
  constexpr int kDigits = 15;  // as many as a double holds for sure
  // The 'g' format drops trailing zeros, so 16.0 shows as "16", and 15 digits show 0.1 as "0.1",
  // where 17 would show 0.10000000000000001.
  return RunTexts::tr("Subtraction: %1 seconds")
      .arg(QString::number(plan.subtraction.seconds, 'g', kDigits));
}

QString ZoneText(const Plan& plan) {
  QStringList offsets;
  // A plan can hold several offsets: -18000 s and -14400 s give "UTC-05:00, UTC-04:00".
  for (const std::chrono::seconds offset : plan.offsets) {
    offsets << Offset(offset);
  }
  return RunTexts::tr("Time zone: %1 (%2); the stamps are its local time.")
      .arg(Shown(plan.zone), offsets.join(RunTexts::tr(", ")));
}

QStringList ZonelessTexts(const Plan& plan) {
  QStringList lines;
  for (const ZonelessVolume& volume : plan.zoneless) {
    const bool fat = volume.clock == platform::VolumeClock::kWallClock;
    const bool writers = volume.reading == TimeReading::kWritersClock;
    // Clock and reading together choose one of four whole sentences, so that a translator can word
    // each freely. All four hold the places %1 to %4 with the same meaning, because the one arg
    // call below fills whichever was chosen; a changed sentence must keep them.
    const QString text =
        fat ? (writers ? RunTexts::tr(
                             "%1 (%2) keeps no time zone: its times are read "
                             "as the clock of the PC or camera that wrote "
                             "them (%3: %4)")
                       : RunTexts::tr(
                             "%1 (%2) keeps no time zone: its times are read "
                             "as UTC, as Linux writes them (%3: %4)"))
            : (writers ? RunTexts::tr(
                             "%1 (%2): its times are read as the clock of the "
                             "camera that wrote them, with no offset from UTC "
                             "(%3: %4)")
                       : RunTexts::tr(
                             "%1 (%2): its times are read as UTC, by the "
                             "offset from UTC that Windows and Linux store "
                             "with them (%3: %4)"));
    lines << text.arg(Shown(volume.name), Shown(volume.file_system),
                      Shown(volume.example), StampText(volume.example_stamp));
  }
  return lines;
}

QString OtherReadingText(const Plan& plan) {
  const std::optional<TimeReading> other = plan.OtherReading();
  if (!other) return {};
  // The caption names the reading the button changes to, not the one the plan uses now. The letter
  // after "&" is the key, U or C here, and a translation chooses its own.
  return *other == TimeReading::kUtc
             ? RunTexts::tr("Written by Linux: read its times as &UTC")
             : RunTexts::tr(
                   "Written by a camera: read its times as its &clock");
}

// Summary and details are built side by side. With 3 files to restamp and 2 refused, the details
// hold a heading, 3 lines, a blank line, a second heading and 2 lines; with neither, they are
// empty.
BoxTexts PlanTexts(const Plan& plan) {
  const std::vector<PlannedFile> restamp = plan.ToRestamp();
  const std::vector<Status> refused = plan.Refused();
  QStringList summary;
  summary << RunTexts::tr("To restamp: %1").arg(restamp.size());
  if (!refused.empty()) {
    summary << RunTexts::tr("Not to restamp: %1").arg(refused.size())
            << Groups(refused);
  }
  summary << RunTexts::tr("Folder: %1").arg(Shown(plan.folder));
  summary << SubtractionText(plan);
  // Comes right after the subtraction line, to explain the figure shown there by the text that was
  // typed.
  if (!plan.subtraction.number) {
    summary << NotANumberText(plan.subtraction.text);
  }
  summary << ZoneText(plan) << ZonelessTexts(plan);
  // Told apart from a list whose files are all refused, which shows up in the counts above.
  if (plan.files.empty()) summary << RunTexts::tr("The list names no file.");
  if (!plan.left_out.empty()) summary << LeftOutText(plan.left_out);
  BoxTexts texts;
  QStringList details;
  if (!restamp.empty()) {
    summary << RunTexts::tr(
        "The details show each file's date and time now and the "
        "stamp it will get.");
    details << RunTexts::tr(
        "To restamp (DATE-OBS and TIME-OBS now → the new stamp):");
    for (const PlannedFile& file : restamp) {
      QString line = RunTexts::tr("%1: %2 → %3")
                         .arg(Shown(file.name), RecordedText(file.recorded),
                              StampText(file.stamp));
      if (file.completing)
        line += RunTexts::tr(" (finishing a restamp cut short)");
      details << line;
    }
  }
  if (!refused.empty()) {
    // The blank line parts two sections, so it is left out when the refused files are the only
    // one.
    if (!details.isEmpty()) details << QString();
    details << RunTexts::tr("Not to restamp:") << Named(refused);
  }
  texts.summary = summary.join(u'\n');
  texts.details = details.join(u'\n');
  return texts;
}

QString LeftOutText(const std::vector<std::string>& names) {
  // A few names show which frames are meant; the count says how many.
  constexpr std::size_t kNamesShown = 2;
  QStringList shown;
  // The smaller of the two bounds keeps a list of one name within range. Three names show two and
  // "…", two names show both without it, and the count covers them all.
  for (std::size_t i = 0; i < std::min(names.size(), kNamesShown); ++i) {
    shown << Shown(names[i]);
  }
  if (names.size() > kNamesShown) shown << QStringLiteral("…");
  // The count is made a string first because the arg call that fills several places at once takes
  // strings; a "%" in a file name is then left as it is.
  return RunTexts::tr(
             "Left out of the list: %1 files named as FITS files but not "
             "ending in fit, FIT, fts or FTS, as the list takes them (%2); "
             "named one by one, they are restamped.")
      .arg(QString::number(names.size()), shown.join(QStringLiteral(", ")));
}

QString ListsNothingText(const std::string& folder) {
  return RunTexts::tr("%1 lists no FITS file.").arg(Shown(folder));
}

// Files finished from an earlier restamp are worded as part of the restamped count, not added to
// it. In the details the refused files come first and the finished ones follow without headings,
// since each line states its own case; where there are neither, the details are empty.
BoxTexts ReportTexts(const Report& report) {
  const std::vector<Status> refused = report.Refused();
  const std::vector<std::string> finished = report.Completed();
  QStringList summary;
  QString restamped = RunTexts::tr("Restamped: %1").arg(report.Restamped());
  if (!finished.empty()) {
    restamped += RunTexts::tr(" (%1 of them by finishing a restamp cut short)")
                     .arg(finished.size());
  }
  summary << restamped;
  if (!refused.empty()) {
    summary << RunTexts::tr("Not restamped: %1").arg(refused.size())
            << Groups(refused)
            << RunTexts::tr(
                   "The details name each file not restamped, with its "
                   "reason.");
  }
  QStringList details = Named(refused);
  for (const std::string& name : finished) {
    details << RunTexts::tr(
                   "%1: a restamp of it that was cut short is finished, with "
                   "the stamp it had begun")
                   .arg(Shown(name));
  }
  return {summary.join(u'\n'), details.join(u'\n')};
}

}  // namespace quorbel
