// Windows' rules for names and paths, as text: they run on every machine,
// and under Wine beside the file system that hands them to Windows.

#include "platform/path_rules/win32_names.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/path_rules/win32_paths.h"
#include "testing/table.h"

namespace quorbel::platform {
namespace {

// The false cases mark the limits of the match: "COM10" has two digits, "LPT" has none, and
// "nullify", "CONSOLE" and "xcon" only contain a device's name. "NUL .fit" is a device because the
// space before the dot is dropped.
TEST(WindowsNamesTest, KnowsEveryDeviceWhateverItsEnding) {
  const testing::Case<const char*, bool> kCases[] = {
      {"CON", true},          {"nul.fit", true},      {"COM1.fts", true},
      {"lpt9.FIT", true},     {"Aux.tar.fit", true},  {"NUL .fit", true},
      {"com\xC2\xB9", true},  // COM¹, which Windows reads as COM1
      {"CONOUT$", true},      {"prn", true},          {"COM10.fit", false},
      {"nullify.fit", false}, {"CONSOLE.fit", false}, {"m51.fit", false},
      {"LPT.fit", false},     {"xcon.fit", false},
  };
  testing::ExpectCases([](const char* name) { return IsDeviceName(name); },
                       kCases);
}

// The cases with a folder in the name show that every part is checked, not just the last.
// "C:m51.fit" has no separator after the colon, so it counts as no root; it is taken as a name in
// "C:\data" and its ':' is refused.
TEST(WindowsNamesTest, RefusesWhatWindowsWouldReadOtherwise) {
  const testing::Case<const char*, NameProblem> kCases[] = {
      {"m51.fit", NameProblem::kNone},
      {"night1\\m51.fit", NameProblem::kNone},
      {"nul.fit", NameProblem::kDevice},
      {"night1\\COM1.fts", NameProblem::kDevice},
      {"con\\m51.fit", NameProblem::kDevice},
      {"m51.fit:hidden", NameProblem::kStream},
      {"m51.fit::$DATA", NameProblem::kStream},
      {"C:m51.fit", NameProblem::kStream},  // the drive's own working folder
      {"m51.fit.", NameProblem::kEndsInDotOrSpace},
      {"m51.fit ", NameProblem::kEndsInDotOrSpace},
      {"night1.\\m51.fit", NameProblem::kEndsInDotOrSpace},
      {"m5?.fit", NameProblem::kReserved},
      {"m51\x01.fit", NameProblem::kReserved},
      {"m51\xff.fit", NameProblem::kNotUtf8},
      {"m51\xed\xa0\x80.fit", NameProblem::kNotUtf8},  // a lone surrogate
      {"", NameProblem::kEmpty},
  };
  testing::ExpectCases(
      [](const char* name) {
        NameProblem problem = NameProblem::kNone;
        const std::wstring path = SystemPathOf("C:\\data", name, problem);
        // Ties the two results together for each case: the path is empty exactly when a problem is
        // told.
        EXPECT_EQ(path.empty(), problem != NameProblem::kNone);
        return problem;
      },
      kCases);
  NameProblem problem = NameProblem::kNone;
  // Built with its length, 7, because a plain C string, as in the table above, would end at the
  // NUL and test only "a".
  SystemPathOf("C:\\data", std::string("a\0b.fit", 7), problem);
  EXPECT_EQ(problem, NameProblem::kHoldsNul);
}

// The letter of the drive is written as a capital and "/" as "\". "\raw\m51.fit" keeps only the
// drive of the folder, while a name with a root of its own replaces the folder whole. "C:\" with
// "." must keep its closing separator.
TEST(WindowsNamesTest, HandsTheSystemWholePathsThatNothingReadsAgain) {
  const struct {
    const char* folder;
    const char* name;
    const wchar_t* path;
  } kCases[] = {
      {"C:\\data", "m51.fit", L"\\\\?\\C:\\data\\m51.fit"},
      {"c:/data/", "night1/./m51.fit", L"\\\\?\\C:\\data\\night1\\m51.fit"},
      {"C:\\data\\night1", "..\\night2\\m51.fit",
       L"\\\\?\\C:\\data\\night2\\m51.fit"},
      {"C:\\data", "D:\\raw\\m51.fit", L"\\\\?\\D:\\raw\\m51.fit"},
      {"C:\\data", "\\raw\\m51.fit", L"\\\\?\\C:\\raw\\m51.fit"},
      {"\\\\nas\\frames", "m51.fit", L"\\\\?\\UNC\\nas\\frames\\m51.fit"},
      {"C:\\data", "\\\\nas\\frames\\night1\\m51.fit",
       L"\\\\?\\UNC\\nas\\frames\\night1\\m51.fit"},
      {"C:\\", ".", L"\\\\?\\C:\\"},
      {"C:\\data", "\xe5\xa4\x9c.fit", L"\\\\?\\C:\\data\\\x591c.fit"},  // 夜
      {"C:\\data", "\xf0\x9f\x8c\x8c.fit",  // 🌌, beyond 16 bits
       L"\\\\?\\C:\\data\\\xd83c\xdf0c.fit"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.folder) + " " + c.name);
    NameProblem problem = NameProblem::kNone;
    EXPECT_EQ(SystemPathOf(c.folder, c.name, problem), c.path);
    EXPECT_EQ(problem, NameProblem::kNone);
  }
}

// A name in the folder held is opened relative to it, so that it reaches
// the folder the run began in whatever has its name now; a name that leaves
// it is reached by its whole path.
TEST(WindowsNamesTest, OpensNamesWithinTheHeldFolderRelativeToIt) {
  // An empty `wide` has two meanings here: with `relative` true the name is refused and `problem`
  // says why; with `relative` false nothing is wrong with it, and it needs SystemPathOf instead.
  const struct {
    const char* name;
    const wchar_t* wide;
    NameProblem problem;
    bool relative;
  } kCases[] = {
      {"m51.fit", L"m51.fit", NameProblem::kNone, true},
      {"night1/./m51.fit", L"night1\\m51.fit", NameProblem::kNone, true},
      {"night1\\nul.fit", L"", NameProblem::kDevice, true},
      {"m51.fit:x", L"", NameProblem::kStream, true},
      {"..\\night2\\m51.fit", L"", NameProblem::kNone, false},
      {"C:\\data\\m51.fit", L"", NameProblem::kNone, false},
      {"\\data\\m51.fit", L"", NameProblem::kNone, false},
      {"\\\\nas\\frames\\m51.fit", L"", NameProblem::kNone, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    NameProblem problem = NameProblem::kNone;
    bool relative = false;
    EXPECT_EQ(RelativeSystemName(c.name, problem, relative), c.wide);
    EXPECT_EQ(relative, c.relative);
    EXPECT_EQ(problem, c.problem);
  }
}

TEST(WindowsNamesTest, KeepsANameNoUtf8HoldsApartFromEveryOther) {
  // A lone surrogate, as a volume may hold it: kept as its own three bytes,
  // which no other name has, and refused when asked for again.
  const std::wstring lone = L"m\xd800.fit";
  // The unit after 0xD800 is '.', no low surrogate, so the surrogate is written alone and the '.'
  // is still kept.
  const std::string listed = Utf8Of(lone);
  EXPECT_EQ(listed, "m\xed\xa0\x80.fit");
  std::wstring back;
  EXPECT_FALSE(WideOf(listed, back));
  // A proper pair must join into one character of four bytes: 0xD83C and 0xDF0C make U+1F30C, not
  // two groups of three bytes.
  EXPECT_EQ(Utf8Of(L"\x591c\xd83c\xdf0c"), "\xe5\xa4\x9c\xf0\x9f\x8c\x8c");
}

TEST(WindowsPathsTest, ReadsDrivesAndSharesAsWindowsDoes) {
  const PathSyntax& paths = WindowsPaths();
  EXPECT_TRUE(paths.IsAbsolute("C:\\data"));
  EXPECT_TRUE(paths.IsAbsolute("d:/data"));
  EXPECT_TRUE(paths.IsAbsolute("\\\\nas\\frames"));
  // Neither this nor "\data" is absolute: the first depends on the drive's working folder, the
  // second on the current drive.
  EXPECT_FALSE(paths.IsAbsolute("C:data"));
  EXPECT_FALSE(paths.IsAbsolute("\\data"));
  EXPECT_FALSE(paths.IsAbsolute("data"));

  // Case is ignored for the drive's letter and the folders alike.
  EXPECT_TRUE(paths.IsWithin("c:\\Data\\a.fit", "C:\\data"));
  EXPECT_TRUE(paths.IsWithin("C:\\data", "C:\\data"));
  EXPECT_FALSE(paths.IsWithin("C:\\database", "C:\\data"));
  // The folder already ends in a separator, so the boundary is met without one following it in the
  // path.
  EXPECT_TRUE(paths.IsWithin("C:\\anything", "C:\\"));
  EXPECT_FALSE(paths.IsWithin("D:\\data", "C:\\"));

  EXPECT_EQ(paths.JoinPath("C:\\", "a.fit"), "C:\\a.fit");
  EXPECT_EQ(paths.JoinPath("C:\\data", "a.fit"), "C:\\data\\a.fit");

  // A root keeps its closing separator, as "C:\" does, while other folders lose theirs.
  // "/raw//night1" takes the drive from the working folder, and "e:\" brings its own, written as a
  // capital.
  const struct {
    const char* working;
    const char* wanted;
    const char* path;
  } kFolders[] = {
      {"C:\\data", ".", "C:\\data"},
      {"C:\\data", ".\\night1\\", "C:\\data\\night1"},
      {"C:\\data", "..", "C:\\"},  // Windows' ".." goes back along the path
      {"C:\\data", "/raw//night1", "C:\\raw\\night1"},
      {"C:\\data", "e:\\", "E:\\"},
      {"\\\\nas\\frames\\night1", "..\\night2", "\\\\nas\\frames\\night2"},
  };
  for (const auto& c : kFolders) {
    EXPECT_EQ(paths.FolderPathOf(c.working, c.wanted), c.path)
        << c.working << " " << c.wanted;
  }

  using Chain = std::vector<std::pair<std::string, std::string>>;
  // A share's root is shown without its closing separator but keeps it in its path; a drive's root
  // has it in both. The server and the share together form one link, since neither is a folder to
  // go up from.
  const struct {
    const char* path;
    Chain chain;
  } kChains[] = {
      {"C:\\", {{"C:\\", "C:\\"}}},
      {"C:\\data\\night1",
       {{"C:\\", "C:\\"},
        {"data", "C:\\data"},
        {"night1", "C:\\data\\night1"}}},
      {"\\\\nas\\frames\\night1",
       {{"\\\\nas\\frames", "\\\\nas\\frames\\"},
        {"night1", "\\\\nas\\frames\\night1"}}},
  };
  for (const auto& c : kChains) {
    SCOPED_TRACE(c.path);
    Chain chain;
    // Each path extends the one before it, so both the order and the separators are checked by
    // comparing the whole chain.
    for (const FolderLink& link : paths.FolderChain(c.path)) {
      chain.emplace_back(link.name, link.path);
    }
    EXPECT_EQ(chain, c.chain);
  }
}

}  // namespace
}  // namespace quorbel::platform
