/*
 * Checks the way from a file's time to a stamp, from a stamp to its two cards, and from those to
 * the records of a planned header. The arithmetic is driven by tables, in a fixed zone handed in
 * where that will do and otherwise in the process's zone, set for the length of the test. The
 * planning tests build whole headers in memory, some with a record spliced at a 512-byte edge as
 * an interrupted write would leave it, and compare the result record for record. Refusals are held
 * to their code or to the full text of their reason.
 */
#include "header/stamp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string>

#include "testing/fits.h"
#include "testing/table.h"
#include "testing/time_zone.h"
#include "testing/words.h"

namespace quorbel {
namespace {

using namespace std::chrono;
using testing::Record;
using testing::ScopedTimeZone;
using testing::UtcSeconds;

// A stamp field by field.
struct Fields {
  // The order is that of the braces in the tables, year first. The types match the casts and
  // signed counts that ExpectStamps compares them with, so no check mixes signed and unsigned
  // numbers.
  int year;
  unsigned month, day;
  long hour, minute, second;
};

// The time of day is summed to seconds and split again by hh_mm_ss: 3, 4, 5 gives 10800 + 240 + 5
// = 11045 s, which is 03:04:05. The offset is not given and so stays 0.
Stamp StampOf(const Fields& f) {
  return Stamp{
      year{f.year} / month{f.month} / day{f.day},
      hh_mm_ss<seconds>{hours{f.hour} + minutes{f.minute} + seconds{f.second}}};
}

// In the machine's zone (TZ), or in `zone` where one is handed in.
Status Compute(std::int64_t file_time, double subtract, Stamp& stamp,
               const platform::System& zone = platform::DefaultSystem()) {
  // The count is wrapped as it stands, without passing through a calendar date, so a test can hand
  // in any 64-bit time, the extremes included. The sys_seconds argument selects the overload that
  // starts from an instant.
  return ComputeStamp(sys_seconds{seconds{file_time}}, subtract, zone, stamp);
}

// Universal Time, handed in rather than set for the process.
const testing::FixedZoneSystem kUtc(seconds{0}, "UTC");

// One row: `file_time` counts seconds from 1970 in UTC, while `expected` is the wall clock of the
// zone the row is computed in. The two agree digit for digit only where that zone is UTC.
struct StampCase {
  const char* what;
  std::int64_t file_time;
  double subtract;
  Fields expected;
};

// Runs each row through Compute and checks all six fields of the stamp, but not its offset. With
// no zone given, the rows are read in the machine's zone, so the caller must have set that first.
void ExpectStamps(const StampCase* cases, std::size_t count,
                  const platform::System& zone = platform::DefaultSystem()) {
  for (std::size_t i = 0; i < count; ++i) {
    const StampCase& c = cases[i];
    SCOPED_TRACE(c.what);
    // A new Stamp for each row, so that fields left by the row before cannot satisfy a check.
    Stamp stamp;
    // A refused row returns from this helper, not from the test that called it, and leaves the
    // later rows unchecked. The trace above names the row.
    ASSERT_TRUE(Compute(c.file_time, c.subtract, stamp, zone).ok());
    EXPECT_EQ(static_cast<int>(stamp.date.year()), c.expected.year);
    EXPECT_EQ(static_cast<unsigned>(stamp.date.month()), c.expected.month);
    EXPECT_EQ(static_cast<unsigned>(stamp.date.day()), c.expected.day);
    EXPECT_EQ(stamp.time.hours().count(), c.expected.hour);
    EXPECT_EQ(stamp.time.minutes().count(), c.expected.minute);
    EXPECT_EQ(stamp.time.seconds().count(), c.expected.second);
  }
}

// The result is rounded, not the subtraction: 09:05:10 less 16.5 s is 09:04:53.5, whose half goes
// to the later second, 09:04:54. Rounding 16.5 to 17 beforehand would give 09:04:53. Likewise
// 09:05:10 less -0.5 s is 09:05:10.5 and becomes 09:05:11.
TEST(ComputeStampTest, SubtractsOnTheInstantAndRoundsOnce) {
  const StampCase kCases[] = {
      {"plain",
       UtcSeconds(2011, 11, 20, 21, 40, 30),
       16,
       {2011, 11, 20, 21, 40, 14}},
      {"borrow into the day before",
       UtcSeconds(2011, 11, 21, 0, 0, 5),
       16,
       {2011, 11, 20, 23, 59, 49}},
      {"leap day",
       UtcSeconds(2012, 3, 1, 0, 0, 5),
       16,
       {2012, 2, 29, 23, 59, 49}},
      {"no leap day in 1900",
       UtcSeconds(1900, 3, 1, 0, 0, 5),
       16,
       {1900, 2, 28, 23, 59, 49}},
      {"leap day in 2000",
       UtcSeconds(2000, 3, 1, 0, 0, 0),
       1,
       {2000, 2, 29, 23, 59, 59}},
      {"year before",
       UtcSeconds(2012, 1, 1, 0, 0, 10),
       16,
       {2011, 12, 31, 23, 59, 54}},
      {"zero subtracts nothing",
       UtcSeconds(2011, 1, 1, 9, 5, 3),
       0,
       {2011, 1, 1, 9, 5, 3}},
      {"negative adds, carrying into the minute",
       UtcSeconds(2011, 1, 1, 9, 5, 45),
       -30,
       {2011, 1, 1, 9, 6, 15}},
      {"negative carries into the next year",
       UtcSeconds(2011, 12, 31, 23, 59, 45),
       -30,
       {2012, 1, 1, 0, 0, 15}},
      {"half rounds to the later second",
       UtcSeconds(2011, 1, 1, 9, 5, 10),
       16.5,
       {2011, 1, 1, 9, 4, 54}},
      {"negative half rounds to the later second",
       UtcSeconds(2011, 1, 1, 9, 5, 10),
       -0.5,
       {2011, 1, 1, 9, 5, 11}},
      {"fraction over a half rounds down",
       UtcSeconds(2011, 1, 1, 9, 5, 10),
       0.7,
       {2011, 1, 1, 9, 5, 9}},
      {"fraction under a half rounds up",
       UtcSeconds(2011, 1, 1, 9, 5, 10),
       0.3,
       {2011, 1, 1, 9, 5, 10}},
      // Found by fuzzing: 1 + S is not exact for this S, and once rounded it
      // looked like a half.
      {"negative just short of a half adds nothing",
       UtcSeconds(2000, 2, 11, 9, 34, 0),
       -0.49999999999999994,
       {2000, 2, 11, 9, 34, 0}},
      {"just past a half rounds down",
       UtcSeconds(2000, 2, 11, 9, 34, 0),
       0.50000000000000011,
       {2000, 2, 11, 9, 33, 59}},
      {"rounding up to a whole minute carries, never 60",
       UtcSeconds(2011, 1, 1, 9, 5, 59),
       -0.7,
       {2011, 1, 1, 9, 6, 0}},
      {"several days back across a month",
       UtcSeconds(2011, 3, 2, 12, 0, 0),
       3 * 86400 + 1,
       {2011, 2, 27, 11, 59, 59}},
      {"a whole year back",
       UtcSeconds(2013, 1, 1, 0, 0, 0),
       366 * 86400.0,
       {2012, 1, 1, 0, 0, 0}},
      {"before 1970",
       UtcSeconds(1969, 12, 31, 23, 59, 59),
       0,
       {1969, 12, 31, 23, 59, 59}},
      {"year 0000 is in range",
       UtcSeconds(0, 1, 1, 0, 0, 16),
       16,
       {0, 1, 1, 0, 0, 0}},
      {"year 9999 is in range",
       UtcSeconds(9999, 12, 31, 23, 59, 0),
       -59,
       {9999, 12, 31, 23, 59, 59}},
  };
  // The zone is handed in, so these rows hold whatever the machine's zone is and none has to be
  // skipped.
  ExpectStamps(kCases, std::size(kCases), kUtc);
}

// The stamp is the local time of the instant less S, so a change of the
// clocks between the two is honoured.
TEST(ComputeStampTest, HonoursDaylightSavingChanges) {
  // A fixed offset cannot show a change of the clocks, so this test needs the real rules of a
  // zone. The object must outlive the call of ExpectStamps below, which reads the zone through the
  // default system.
  ScopedTimeZone new_york("America/New_York");
  if (!new_york.machine_follows()) {
    GTEST_SKIP()
        << "Windows is set to another zone: run under America/New_York";
  }
  // Subtracting on the wall clock would fail here. 06:00:05 UTC on 7 November is 01:00:05 EST; 16
  // s earlier is 05:59:49 UTC, still EDT, so 01:59:49 and not 00:59:49. In March, 03:00:05 EDT
  // less 16 s is 01:59:49 EST; the wall clock alone would give 02:59:49, a time that day did not
  // have.
  const StampCase kCases[] = {
      {"away from a change: EST",
       UtcSeconds(2011, 11, 21, 2, 40, 30),
       16,
       {2011, 11, 20, 21, 40, 14}},
      {"after the clocks went back: 01:00:05 EST less 16 s is EDT",
       UtcSeconds(2021, 11, 7, 6, 0, 5),
       16,
       {2021, 11, 7, 1, 59, 49}},
      {"after the clocks went forward: 03:00:05 EDT less 16 s is EST",
       UtcSeconds(2021, 3, 14, 7, 0, 5),
       16,
       {2021, 3, 14, 1, 59, 49}},
      {"adding across the spring change",
       UtcSeconds(2021, 3, 14, 6, 59, 50),
       -20,
       {2021, 3, 14, 3, 0, 10}},
  };
  ExpectStamps(kCases, std::size(kCases));
}

// The limit is on the year of the local stamp, so the zone decides which instants pass. Under UTC
// the first two rows lie one second outside it: 00:00:15 less 16 s falls in the year before 0000,
// and 23:59:59 plus 1 s in the year 10000.
TEST(ComputeStampTest, RefusesStampsOutsideTheYears0000To9999) {
  ScopedTimeZone utc("UTC");
  if (!utc.machine_follows()) {
    GTEST_SKIP() << "Windows is set to another zone: run under UTC";
  }
  const double kInfinity = std::numeric_limits<double>::infinity();
  const std::int64_t kNow = UtcSeconds(2011, 1, 1, 0, 0, 0);
  const std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  const std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  // The later rows are about arithmetic as much as about years. 1e300, the infinities and NaN have
  // no 64-bit count of seconds; the greatest time less -1 and the least time less 1 would overflow
  // one. 0x1p63 is itself one more than the greatest count. All have to end in the same refusal.
  const struct {
    std::int64_t file_time;
    double subtract;
  } kCases[] = {
      {UtcSeconds(0, 1, 1, 0, 0, 15), 16},
      {UtcSeconds(9999, 12, 31, 23, 59, 59), -1},
      {kNow, 1e15},
      {kNow, -1e15},
      {kNow, 1e300},
      {kNow, kInfinity},
      {kNow, -kInfinity},
      {kNow, std::nan("")},
      // Times a file system can hold (tmpfs keeps 64 bits) far past 9999.
      {67768036191676799, 16},
      {kMax, 0},
      {kMax, -1},
      {kMax, -0.5},
      {kMin, 1},
      {kMin, 0.7},
      {kMin, 0x1p63},
  };
  for (const auto& c : kCases) {
    Stamp stamp;
    // The code is compared, not merely the failure, so a refusal for another cause does not pass.
    // The rows have no names, so the message gives their numbers.
    EXPECT_EQ(Compute(c.file_time, c.subtract, stamp).code(),
              HeaderCode::kOutsideTheYears)
        << c.file_time << " less " << c.subtract;
  }
}

// The expected cards are spelled out in full, as both the columns and the comment text belong to
// the format.
TEST(StampCardsTest, AreTheTwoTemplatesByteForByte) {
  const Stamp stamp = StampOf({2011, 11, 20, 21, 40, 14});
  EXPECT_EQ(MakeTimeCard(stamp),
            Record("UT      = '21:40:14'           / TIME OF START (ASSUMES PC "
                   "CLOCK)"));
  EXPECT_EQ(MakeDateCard(stamp),
            Record("DATE-OBS= '2011/11/20'         / DATE OF START (ASSUMES PC "
                   "CLOCK)"));
  // Each field has a single digit here, which shows the zero padding: the year 7 becomes 0007 and
  // 3:4:5 becomes 03:04:05. Without it the closing quote and the comment would move to other
  // columns.
  const Stamp early = StampOf({7, 1, 2, 3, 4, 5});
  EXPECT_EQ(MakeTimeCard(early),
            Record("UT      = '03:04:05'           / TIME OF START (ASSUMES PC "
                   "CLOCK)"));
  EXPECT_EQ(MakeDateCard(early),
            Record("DATE-OBS= '0007/01/02'         / DATE OF START (ASSUMES PC "
                   "CLOCK)"));
}

TEST(PlanStampTest, ReplacesOnlyTimeObsAndDateObs) {
  const Stamp stamp = StampOf({2011, 11, 20, 21, 40, 14});
  // Written out rather than made by MakeTimeCard and MakeDateCard, so that a mistake in those two
  // cannot hide in the expected header.
  const HeaderCard time_card = Record(
      "UT      = '21:40:14'           / TIME OF START (ASSUMES PC CLOCK)");
  const HeaderCard date_card = Record(
      "DATE-OBS= '2011/11/20'         / DATE OF START (ASSUMES PC CLOCK)");
  // Near misses that must come through untouched: the keyword in lower case, one letter short, or
  // moved one column to the right. A keyword is matched on the first eight bytes of a record,
  // exactly.
  const std::vector<HeaderCard> kept = {
      Record("SIMPLE  =                    T"),
      Record("date-obs= '1999/01/01'"),
      Record("time-obs= '01:02:03'"),
      Record("DATE-OB = '1999/01/01'"),
      Record(" DATE-OBS= '1999/01/01'"),
  };
  std::vector<HeaderCard> cards = kept;
  cards.push_back(Record("DATE-OBS= '1999/01/01' / first"));
  cards.push_back(Record("TIME-OBS= '01:02:03'"));
  cards.push_back(
      Record("DATE-OBSX= '1999/01/02' / the keyword field is DATE-OBS"));
  cards.push_back(Record("END"));

  // Cards are replaced in their own slots, so order and number stay the same. The header has two
  // records with the keyword DATE-OBS, one on each side of TIME-OBS, and each becomes the DATE-OBS
  // card.
  std::vector<HeaderCard> expected = kept;
  expected.insert(expected.end(),
                  {date_card, time_card, date_card, Record("END")});
  HeaderCards header{cards, true};
  const PlannedCards planned = PlanStamp(header, stamp);
  ASSERT_TRUE(planned.status.ok());
  EXPECT_TRUE(planned.cards == expected);
  EXPECT_FALSE(planned.completing);
}

// A restamp that a power cut left half done is finished by the next run
// when the header's records of it are the stamp the file's time still gives;
// a record may be cut where a 512-byte sector of the file ends.
TEST(PlanStampTest, FinishesARestampCutShortUnderTheSameStamp) {
  const Stamp stamp = StampOf({2011, 11, 20, 21, 40, 14});
  const HeaderCard time_card = MakeTimeCard(stamp);
  const HeaderCard date_card = MakeDateCard(stamp);
  const HeaderCard time_obs = Record("TIME-OBS= '01:02:03'         / time");
  const HeaderCard date_obs = Record("DATE-OBS= '1999-01-01'       / date");
  const HeaderCard filler = Record("COMMENT   filler");
  // `a` in `slot`, and `b` from the sector's edge within that record on.
  const auto cut = [](std::size_t slot, const HeaderCard& a,
                      const HeaderCard& b) {
    // Record 0 is taken to start at byte 0 of the file. Slot 51 starts at byte 4080, 496 bytes
    // into its sector, so the edge is 16 bytes into the record; slot 6 starts at byte 480 and
    // gives 32. The slot must be one that a sector's edge cuts: slot 3 would give 272, past the
    // end of its 80 bytes.
    const std::size_t edge = 512 - slot * 80 % 512;
    HeaderCard record = a;
    std::copy(b.begin() + static_cast<std::ptrdiff_t>(edge), b.end(),
              record.begin() + static_cast<std::ptrdiff_t>(edge));
    return record;
  };
  // A header of `count` filler records with the given ones, and the END.
  const auto header =
      [&](std::size_t count,
          const std::vector<std::pair<std::size_t, HeaderCard>>& at) {
        // Slots in `at` must be below `count`, as they are not checked and the END card goes in
        // after them. The headers with a card in slot 51 therefore ask for 60 fillers.
        HeaderCards cards;
        cards.cards.assign(count, filler);
        for (const auto& [slot, card] : at) cards.cards[slot] = card;
        cards.cards.push_back(Record("END"));
        cards.ended = true;
        return cards;
      };
  // A cut record can read as a sound card. In slot 51 the first 16 bytes of the UT card, followed
  // by the rest of the old TIME-OBS card, give UT = '21:40:03', with the new hour and minute and
  // the old second. Its value alone is neither stamp, so the plan has to recognise the splice and
  // write the whole card.
  const struct {
    const char* what;
    HeaderCards header;
    bool completing;
    std::vector<std::pair<std::size_t, HeaderCard>> expected;  // changed
  } kCases[] = {
      {"never restamped",
       header(10, {{3, time_obs}, {4, date_obs}}),
       false,
       {{3, time_card}, {4, date_card}}},
      {"the UT card written, DATE-OBS not",
       header(10, {{3, time_card}, {8, date_obs}}),
       true,
       {{8, date_card}}},
      {"the DATE-OBS card written, TIME-OBS not",
       header(10, {{3, time_obs}, {8, date_card}}),
       true,
       {{3, time_card}}},
      {"the UT card cut after the first 16 bytes, at byte 4096",
       header(60, {{51, cut(51, time_card, time_obs)}, {3, date_obs}}),
       true,
       {{51, time_card}, {3, date_card}}},
      {"the DATE-OBS card cut after its first 32 bytes, at byte 512",
       header(10, {{3, time_card}, {6, cut(6, date_card, date_obs)}}),
       true,
       {{6, date_card}}},
      {"the UT card's last 64 bytes new, its first 16 old",
       header(60, {{51, cut(51, time_obs, time_card)}, {3, date_card}}),
       true,
       {{51, time_card}}},
      // No crash leaves the DATE-OBS card's end on a TIME-OBS card (found by
      // the header fuzz target): that is a TIME-OBS card, and nothing more.
      {"a TIME-OBS card ending as the DATE-OBS card does",
       header(10, {{6, cut(6, time_obs, date_card)}, {3, date_obs}}),
       false,
       {{6, time_card}, {3, date_card}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const PlannedCards planned = PlanStamp(c.header, stamp);
    ASSERT_TRUE(planned.status.ok());
    EXPECT_EQ(planned.completing, c.completing);
    // Starts from the header as given and changes only the listed slots, so the comparison also
    // proves that every other record was left alone.
    std::vector<HeaderCard> expected = c.header.cards;
    for (const auto& [slot, card] : c.expected) expected[slot] = card;
    EXPECT_TRUE(planned.cards == expected);
  }

  // The same records under a stamp the time no longer gives, a stamp
  // finished before, and another program's UT card beside TIME-OBS, which
  // no cut record may pass for.
  const Stamp later = StampOf({2011, 11, 20, 22, 0, 0});
  // The records in the reasons count from 1, so slot 51 is record 52. The two finished rows hold
  // the same header and differ only in the stamp asked for, which decides between the two reasons.
  // The `stamp` member is a reference, so both stamps must outlive the table.
  const struct {
    const char* what;
    HeaderCards header;
    const Stamp& stamp;
    std::string reason;
  } kRefused[] = {
      {"cut short, and the time moved",
       header(10, {{3, time_card}, {8, date_obs}}), later,
       "a restamp of it was cut short, and its modification time (or the "
       "subtraction) no longer gives the stamp its header already holds "
       "(21:40:14), so it cannot be finished; nothing was changed"},
      {"finished, the time unmoved",
       header(10, {{3, time_card}, {8, date_card}}), stamp,
       "already restamped, with the stamp of its modification time; nothing "
       "was changed"},
      {"finished, the time moved", header(10, {{3, time_card}, {8, date_card}}),
       later,
       "already restamped: its modification time has moved since, so a new "
       "stamp would be wrong"},
      {"another program's UT card, at byte 4080",
       header(60, {{51, cut(51, time_card, Record("UT      = '21:40:14.5'"))},
                   {3, time_obs},
                   {4, date_obs}}),
       stamp,
       "it already holds a UT card of another program (record 52), which "
       "would stand beside the new one; nothing was changed"},
      // No restamp begins with such cards in its way: one beside a restamp
      // cut short was put there since, and completing would leave it so.
      {"cut short, another program's UT card put in since",
       header(10, {{3, time_card},
                   {4, time_obs},
                   {5, date_obs},
                   {7, Record("UT      = '01:02:03'")}}),
       stamp,
       "it already holds a UT card of another program (record 8), which "
       "would stand beside the new one; nothing was changed"},
      {"cut short, its DATE-OBS card continued",
       header(10, {{3, time_card},
                   {5, date_obs},
                   {6, Record("CONTINUE  'T21:40:14'")}}),
       stamp,
       "its DATE-OBS card (record 6) is continued on a CONTINUE card, which "
       "would stay joined to the new value; nothing was changed"},
  };
  for (const auto& c : kRefused) {
    SCOPED_TRACE(c.what);
    // The whole text is compared because a user reads it, and because it is what tells one refusal
    // from another here.
    EXPECT_EQ(testing::ReasonOf(PlanStamp(c.header, c.stamp).status), c.reason);
  }
}

// What a header holds of the observation time, as the plan shows it: the
// values of its cards without their quotes, as FITS writes strings.
TEST(HeldObservationTimeTest, GivesTheValuesOfTheFirstCards) {
  // An empty string in `recorded` means that the header holds no such card. A value that is not
  // quoted loses the blanks before it and the comment after it, so the 12.5 row gives just those
  // four characters.
  const struct {
    const char* what;
    std::vector<std::string> cards;
    RecordedTime recorded;
  } kCases[] = {
      {"a string each",
       {"DATE-OBS= '2011-11-20'         / date", "TIME-OBS= '21:40:30'"},
       {"2011-11-20", "21:40:30"}},
      {"date and time in one value, no TIME-OBS",
       {"DATE-OBS= '2023-01-05T21:40:14.123'"},
       {"2023-01-05T21:40:14.123", ""}},
      {"the first of two, a doubled quote read as one",
       {"DATE-OBS= 'it''s'", "DATE-OBS= '1999-01-01'"},
       {"it's", ""}},
      {"a value that is no string", {"TIME-OBS=   12.5 / hours"}, {"", "12.5"}},
      {"bytes that are not printable",
       {"DATE-OBS= '20\x01\xff'"},
       {"20??", ""}},
      {"this tool's UT card where no TIME-OBS is left",
       {"DATE-OBS= '2011/11/20'", testing::UtCard("21:40:14")},
       {"2011/11/20", "21:40:14"}},
      {"neither card", {"SIMPLE  =                    T"}, {"", ""}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // No END card is added and `ended` keeps its default, so the values must be found without
    // either.
    HeaderCards header;
    for (const std::string& card : c.cards) {
      header.cards.push_back(testing::Record(card));
    }
    const RecordedTime found = RecordedObservationTime(header);
    EXPECT_EQ(found.date, c.recorded.date);
    EXPECT_EQ(found.time, c.recorded.time);
  }
}

}  // namespace
}  // namespace quorbel
