#include "texts/words.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLocale>
#include <QRegularExpression>
#include <set>
#include <string>
#include <vector>

#include "base/status.h"
#include "batch/batch.h"
#include "filelist/filelist.h"
#include "folders/folder_model.h"
#include "header/header_cards.h"
#include "header/stamp.h"
#include "header/written_header.h"
#include "platform/file_system.h"
#include "texts/translations.h"

namespace quorbel {
namespace {

// Every code of every family that a failure may carry.
std::vector<Code> EveryCode() {
  std::vector<Code> codes;
  // Each family is a type of its own, so the lambda is generic, and its codes turn into Code as
  // they are inserted.
  const auto add = [&codes](auto family) {
    codes.insert(codes.end(), family.begin(), family.end());
  };
  add(EveryCodeOf<BaseCode>());
  add(EveryCodeOf<platform::FileCode>());
  add(EveryCodeOf<HeaderCode>());
  add(EveryCodeOf<ListCode>());
  add(EveryCodeOf<RunCode>());
  add(EveryCodeOf<FolderCode>());
  return codes;
}

// The facts a failure of any code may hold, each kind in each of its forms
// in turn, the others as a typical failure holds them.
std::vector<Status> EveryFormOf(Code code) {
  const HeaderFacts header{.record = 7,
                           .keyword = "DATE_OBS",
                           .second_keyword = "TIME_OBS",
                           .value = "2024-01-02T03:04:05",
                           .ended = true,
                           .end_record = 9,
                           .records = 9};
  const ListFacts list{.other_name = "a.fit", .line = 3, .character = 0xdc80};
  const Cause causes[] = {
      {BaseCode::kSystem, SystemError::kIoError, "Input/output error", false,
       PosixError::kEIO},
      {BaseCode::kSystem, SystemError::kIoError, "Input/output error", true,
       PosixError::kEIO},
      {BaseCode::kSystem, SystemError::kNotPermitted, "Operation not permitted",
       false, PosixError::kEPERM},
      {BaseCode::kSystem, SystemError::kShareNotAnswering,
       "Transport endpoint is not connected", true, PosixError::kENOTCONN},
      {BaseCode::kSystem, SystemError::kInUse, "Text file busy", false,
       PosixError::kETXTBSY},
      {BaseCode::kEndedEarly, SystemError::kOther, "", false}};
  platform::WriteRightFacts rights{.owner = "alice", .mode = "-rw-r--r--"};
  std::vector<Status> forms;
  const auto add = [&](const Cause& cause, const HeaderFacts& held,
                       const LeftFacts& left, platform::FileKind kind,
                       bool served, bool grown) {
    forms.push_back(Status::Failure(
        Subject("frame.fit"), code, cause, held, list, left,
        platform::KindFacts{.kind = kind}, FlushFacts{.served = served}, rights,
        SizeFacts{.size_before = 5760, .size_after = grown ? 8640 : 5760}));
  };
  const LeftFacts untold;
  for (const Cause& cause : causes) {
    add(cause, header, untold, platform::FileKind::kOther, false, false);
  }
  for (const Hint hint :
       {Hint::kNothingMore, Hint::kAllZeros, Hint::kGzip, Hint::kNotFits,
        Hint::kOtherCase, Hint::kUnderscores, Hint::kDateAndTime}) {
    for (int end = 0; end < 3; ++end) {
      HeaderFacts facts = header;
      facts.hint = hint;
      facts.ended = end != 0;
      if (end == 2) facts.end_keyword = "ENDTIME";
      if (hint == Hint::kUnderscores && end == 2) facts.second_keyword = "";
      add(causes[0], facts, untold, platform::FileKind::kOther, false, false);
    }
  }
  for (const Left left :
       {Left::kNothingWritten, Left::kNothingChanged, Left::kWrittenBack,
        Left::kWrittenBackUnflushed, Left::kPartlyRewritten, Left::kUnknown}) {
    add(causes[0], header, {left, causes[1], {}}, platform::FileKind::kOther,
        false, false);
    add(causes[0], header, {left, {}, causes[2]}, platform::FileKind::kOther,
        false, false);
  }
  for (const platform::FileKind kind :
       {platform::FileKind::kFolder, platform::FileKind::kFifo,
        platform::FileKind::kDevice, platform::FileKind::kSocket}) {
    add(causes[0], header, untold, kind, false, false);
  }
  add(causes[1], header, untold, platform::FileKind::kOther, true, true);
  for (const platform::WriteRightFacts& other :
       {platform::WriteRightFacts{
            .owner = "bob", .own = true, .mode = "-r--r--r--"},
        platform::WriteRightFacts{.read_only_attribute = true}}) {
    rights = other;
    add(causes[0], header, untold, platform::FileKind::kOther, false, false);
  }
  return forms;
}

bool HoldsJapanese(const QString& text) {
  // Kana and the common kanji; one such character is enough. Keywords, file names and Japanese
  // punctuation alone do not count.
  static const QRegularExpression kJapanese(
      QStringLiteral("[\\x{3040}-\\x{30ff}\\x{4e00}-\\x{9fff}]"));
  return text.contains(kJapanese);
}

// The words of every code, in English and in Japanese: each failure has a
// reason and a group label, every place for a fact is filled, and the
// Japanese is Japanese, whatever facts the failure holds.
TEST(WordsTest, EveryCodeHasItsWordsInBothLanguages) {
  // A place such as %1 stays in the text when no argument fills it. None of the facts above holds
  // a percent sign, so a match comes from the wording itself.
  static const QRegularExpression kUnfilled(QStringLiteral("%[0-9]"));
  for (const bool japanese : {false, true}) {
    // Ends the test at once if the language did not switch, since every check below would then
    // fail for the same reason.
    ASSERT_EQ(
        UseLanguageOf(QLocale(japanese ? QLocale::Japanese : QLocale::English)),
        japanese);
    for (const Code code : EveryCode()) {
      if (code == BaseCode::kOk) continue;
      for (const Status& failure : EveryFormOf(code)) {
        const QString reason = Reason(failure);
        const QString group = GroupLabel(failure);
        const QString message = Message(failure);
        SCOPED_TRACE(std::string(CodeName(code)) + ": " +
                     message.toStdString() + " [" + group.toStdString() + "]");
        EXPECT_FALSE(reason.isEmpty());
        EXPECT_FALSE(group.isEmpty());
        EXPECT_FALSE(message.contains(kUnfilled));
        EXPECT_FALSE(group.contains(kUnfilled));
        EXPECT_TRUE(message.startsWith(QStringLiteral("frame.fit")));
        // Checked both ways: a text missing from the translation stays English and fails in the
        // Japanese pass, and Japanese in the English source fails in the first.
        EXPECT_EQ(HoldsJapanese(reason), japanese);
        EXPECT_EQ(HoldsJapanese(group), japanese);
      }
    }
  }
  UseLanguageOf(QLocale(QLocale::English));
  // Success is skipped in the loop because it has no words at all.
  EXPECT_TRUE(Reason(Status::Ok()).isEmpty());
  EXPECT_TRUE(GroupLabel(Status::Ok()).isEmpty());
}

// The C library's errors are translated by their names, not by matching
// their words: an error named EIO is worded so whatever words its C library
// gave it, and one of no name keeps the system's words, even words that
// are glibc's for a named one (a system's own error, say).
TEST(WordsTest, TheCLibrarysErrorsAreTranslatedByName) {
  ASSERT_TRUE(UseLanguageOf(QLocale(QLocale::Japanese)));
  const struct {
    PosixError posix;
    const char* words;
    const char* shown;
  } kCases[] = {
      {PosixError::kEIO, "Input/output error", "入出力エラーです"},
      {PosixError::kEIO, "I/O error", "入出力エラーです"},  // another library's
      {PosixError::kNone, "Input/output error", "Input/output error"},
      {PosixError::kNone, "Invalid cross-device link",
       "Invalid cross-device link"},
  };
  for (const auto& c : kCases) {
    const Status failure = Status::SystemFailure(
        Subject("frame.fit"),
        Cause{.code = BaseCode::kSystem, .words = c.words, .posix = c.posix});
    EXPECT_TRUE(Reason(failure).contains(QString::fromUtf8(c.shown)))
        << c.words << ": " << Reason(failure).toStdString();
  }
  UseLanguageOf(QLocale(QLocale::English));
}

// The names that logs and other programs read: one for each code, each its
// own.
TEST(WordsTest, EveryCodeHasANameOfItsOwn) {
  std::set<std::string_view> names;
  for (const Code code : EveryCode()) {
    const std::string_view name = CodeName(code);
    EXPECT_NE(name, "unknown");
    // insert reports false for a name already held, so two codes sharing one fail here.
    EXPECT_TRUE(names.insert(name).second) << name;
  }
}

}  // namespace
}  // namespace quorbel

int main(int argc, char** argv) {
  // Qt looks translations up through the application object, so it exists before the first test
  // and outlives the last.
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
