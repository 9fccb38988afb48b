#include "filelist/filelist.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "filelist/names.h"
#ifdef _WIN32
#include "platform/win32/errors.h"
#endif
#include "testing/table.h"
#include "testing/temp_folder.h"
#include "testing/words.h"

namespace quorbel {
namespace {

using testing::TempFolder;

TEST(RefreshFileListTest, ListsThePlainFitsFilesInNameOrder) {
  TempFolder folder;
  for (const char* name :
       {"outfit", "b.FTS", "a.fit", "c.Fit", "d.fits", "x", ".h.fit"}) {
    folder.Write(name, "data");
  }
  ASSERT_TRUE(std::filesystem::create_directory(folder.Path("y.fit")));
#ifdef _WIN32
  // Windows has no FIFOs, and a symbolic link needs a right that a user
  // does not hold by default.
  const std::string expected = "a.fit\r\nb.FTS\r\noutfit\r\n";
  const std::string separator = "\\";
#else
  ASSERT_EQ(::mkfifo(folder.Path("f.fit").c_str(), 0644), 0);
  ASSERT_EQ(::symlink("a.fit", folder.Path("l.fit").c_str()), 0);
  ASSERT_EQ(::symlink("nowhere.fit", folder.Path("z.fit").c_str()), 0);
  const std::string expected = "a.fit\r\nb.FTS\r\nl.fit\r\noutfit\r\n";
  const std::string separator = "/";
#endif

  std::string text;
  ASSERT_TRUE(
      RefreshFileList(testing::MachineFiles(), folder.path(), text).ok());
  EXPECT_EQ(text, expected);
  // The same with a trailing separator on the folder path.
  ASSERT_TRUE(
      RefreshFileList(testing::MachineFiles(), folder.path() + separator, text)
          .ok());
  EXPECT_EQ(text, expected);
}

TEST(RefreshFileListTest, OrdersWithoutRegardToCaseAndTiesByBytes) {
  TempFolder folder;
#ifdef _WIN32
  // Windows' names are UTF-16 and its volumes keep one file of a name
  // whatever its case: the names differ by more than case, and all are
  // Unicode.
  const std::vector<const char*> names = {
      "b.fit", "B2.fit", "a_2.fit",         "A_1.FIT",
      "_.fit", "Z.fit",  "\xe6\x98\x9f.fit"};
  const std::string expected =
      "A_1.FIT\r\na_2.fit\r\nb.fit\r\nB2.fit\r\nZ.fit\r\n_.fit\r\n"
      "\xe6\x98\x9f.fit\r\n";
#else
  // Names that are not UTF-8 are listed as their bytes.
  const std::vector<const char*> names = {
      "b.fit", "B.fit",    "a_2.fit", "A_1.FIT",
      "_.fit", "\xff.fit", "Z.fit",   "\xe6\x98\x9f.fit"};
  const std::string expected =
      "A_1.FIT\r\na_2.fit\r\nB.fit\r\nb.fit\r\nZ.fit\r\n_.fit\r\n"
      "\xe6\x98\x9f.fit\r\n\xff.fit\r\n";
#endif
  for (const char* name : names) folder.Write(name, "");
  std::string text;
  ASSERT_TRUE(
      RefreshFileList(testing::MachineFiles(), folder.path(), text).ok());
  // Letters compare as upper case, so '_' (0x5F) comes after 'Z' (0x5A).
  EXPECT_EQ(text, expected);
}

TEST(RefreshFileListTest, LeavesOutNamesThatHoldALineBreak) {
  TempFolder folder;
#ifndef _WIN32  // Windows' names hold no control character
  folder.Write("a\r\nb.fit", "");
  folder.Write("c\nd.fit", "");
  folder.Write("e\rf.fit", "");
#endif
  folder.Write("h\xe2\x80\xa8i.fit", "");  // U+2028, shown as a break too
  folder.Write("j\xe2\x80\xa9k.fit", "");  // U+2029
  folder.Write("g.fit", "");
  std::string text;
  ASSERT_TRUE(
      RefreshFileList(testing::MachineFiles(), folder.path(), text).ok());
  EXPECT_EQ(text, "g.fit\r\n");
}

TEST(RefreshFileListTest, EmptyOrUnmatchedFolderGivesEmptyText) {
  TempFolder folder;
  // Old content shows that a refresh replaces the text even when it finds nothing to list.
  std::string text = "old";
  ASSERT_TRUE(
      RefreshFileList(testing::MachineFiles(), folder.path(), text).ok());
  EXPECT_EQ(text, "");
  folder.Write("notes.txt", "");
  ASSERT_TRUE(
      RefreshFileList(testing::MachineFiles(), folder.path(), text).ok());
  EXPECT_EQ(text, "");
}

TEST(RefreshFileListTest, UnlistableFolderGivesTheSystemsReason) {
  TempFolder folder;
  const std::string file = folder.Write("plain.fit", "");
  std::string text;
#ifdef _WIN32
  // The system's own words, which Wine words otherwise than Windows.
  const std::string kNotFound =
      platform::WindowsCause(ERROR_FILE_NOT_FOUND).words;
  const std::string kNotAFolder = platform::WindowsCause(ERROR_DIRECTORY).words;
#else
  const std::string kNotFound = "No such file or directory";
  const std::string kNotAFolder = "Not a directory";
#endif
  EXPECT_EQ(testing::ErrorOf(RefreshFileList(testing::MachineFiles(),
                                             folder.Path("gone"), text)),
            std::pair(SystemError::kNotFound, kNotFound));
  EXPECT_EQ(
      testing::ErrorOf(RefreshFileList(testing::MachineFiles(), file, text)),
      std::pair(SystemError::kOther, kNotAFolder));
#ifndef _WIN32
  if (::geteuid() != 0) {  // root reads any folder
    ASSERT_EQ(::chmod(folder.path().c_str(), 0), 0);
    EXPECT_EQ(testing::ErrorOf(
                  RefreshFileList(testing::MachineFiles(), folder.path(), text))
                  .first,
              SystemError::kAccessDenied);
  }
#endif
}

// The root is a folder like any other: its FITS files (if any) are listed by
// their bare names, and nothing else of it.
TEST(RefreshFileListTest, ListsTheRoot) {
#ifdef _WIN32
  const std::string root = "C:\\";
#else
  const std::string root = "/";
#endif
  std::string text;
  ASSERT_TRUE(RefreshFileList(testing::MachineFiles(), root, text).ok());
  std::vector<std::string> expected;
  for (const auto& entry : std::filesystem::directory_iterator(root)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_regular_file() && !IsHiddenName(name) &&
        HasListedEnding(name)) {
      expected.push_back(name);
    }
  }
  std::vector<std::string> listed = CollectFileNames(text);
  std::sort(listed.begin(), listed.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(listed, expected);
}

TEST(RefreshFileListTest, HasNoLimitOfItsOwn) {
  TempFolder folder;
  for (int i = 0; i < 1500; ++i) folder.Write(std::to_string(i) + ".fit", "");
  std::string text;
  ASSERT_TRUE(
      RefreshFileList(testing::MachineFiles(), folder.path(), text).ok());
  EXPECT_EQ(CollectFileNames(text).size(), 1500u);
}

// What a folder holds that a run restamps when named, but that the list
// leaves out by its ending: the frames a capture program names .fits.
TEST(LeftOutNamesTest, NamesTheFramesTheListLeavesOutByTheirEnding) {
  TempFolder folder;
  for (const char* name : {"a.fit", "b.fits", "C.FITS", "d.Fit", "e.Fts",
                           "f.FiTs", ".g.fits", "h.fitsx", "fits"}) {
    folder.Write(name, "data");
  }
  ASSERT_TRUE(std::filesystem::create_directory(folder.Path("i.fits")));
  std::unique_ptr<platform::Folder> held;
  ASSERT_TRUE(testing::MachineFiles().OpenFolder(folder.path(), held).ok());
  std::vector<std::string> names;
  ASSERT_TRUE(LeftOutNames(testing::MachineFiles(), *held, names).ok());
  EXPECT_EQ(names,
            (std::vector<std::string>{"b.fits", "C.FITS", "d.Fit", "e.Fts"}));
  // The list text and what it leaves out, from one listing.
  std::string text;
  std::vector<std::string> left_out;
  ASSERT_TRUE(
      RefreshFileList(testing::MachineFiles(), *held, text, left_out).ok());
  EXPECT_EQ(text, "a.fit\r\n");
  EXPECT_EQ(left_out, names);
}

TEST(CollectFileNamesTest, TakesOneNamePerLine) {
  using Names = std::vector<std::string>;
  // U+2028 and U+2029 are E2 80 A8 and E2 80 A9 in UTF-8, and only all three bytes together end a
  // line: E2 80 A6 and a cut-off E2 80 stay part of the name. One literal is broken off before
  // "b.fit" because a hex escape would otherwise swallow the 'b' as another digit.
  const struct {
    const char* what;
    std::string text;
    Names names;
  } kCases[] = {
      {"two lines", "a.fit\r\nb.fit\r\n", {"a.fit", "b.fit"}},
      {"last line without a break", "a.fit\r\nb.fit", {"a.fit", "b.fit"}},
      {"blank line gives no name",
       "a.fit\r\n\r\nb.fit\r\n",
       {"a.fit", "b.fit"}},
      {"empty first line", "\r\na.fit\r\n", {"a.fit"}},
      {"empty text", "", {}},
      {"no line break", "a.fit", {"a.fit"}},
      {"only line breaks", "\r\n\r\n\n\r", {}},
      {"LF only", "a.fit\nb.fit\n", {"a.fit", "b.fit"}},
      {"CR only", "a.fit\rb.fit\r", {"a.fit", "b.fit"}},
      {"mixed",
       "a.fit\rb.fit\nc.fit\r\nd.fit",
       {"a.fit", "b.fit", "c.fit", "d.fit"}},
      {"blanks stay", " a.fit \r\n \r\n", {" a.fit ", " "}},
      {"Shift+Enter's line separator",
       "a.fit\xe2\x80\xa8"
       "b.fit\r\n",
       {"a.fit", "b.fit"}},
      {"paragraph separator", "a.fit\xe2\x80\xa9", {"a.fit"}},
      {"other characters of that lead byte stay",
       "\xe2\x80\xa6.fit\r\n\xe2\x80",
       {"\xe2\x80\xa6.fit", "\xe2\x80"}},
      {"paths as typed",
       "/data/a.fit\r\nsub/b.fit\r\n",
       {"/data/a.fit", "sub/b.fit"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(CollectFileNames(c.text), c.names);
  }
}

// A night's frames, however many, are one list: no name is dropped.
TEST(CollectFileNamesTest, TakesEveryNameHoweverMany) {
  std::string text;
  for (int i = 1; i <= 2500; ++i) text += std::to_string(i) + ".fit\r\n";
  const std::vector<std::string> names = CollectFileNames(text);
  ASSERT_EQ(names.size(), 2500u);
  // Numbering starts at 1, so index 999 holds "1000.fit". The size is asserted first, as indexing
  // a shorter vector would be undefined.
  EXPECT_EQ(names[999], "1000.fit");
  EXPECT_EQ(names.back(), "2500.fit");
}

// Names need not be UTF-8 (a Shift_JIS name from an older Japanese system,
// say): each byte shown in the box comes back as that byte.
TEST(ListTextTest, MapsEveryByteStringOneToOne) {
  // A byte that is not part of valid UTF-8 becomes the lone surrogate 0xDC00 plus the byte, so FF
  // gives U+DCFF. ED B3 BF would decode to that same U+DCFF; it is therefore taken as three single
  // bytes, or two different names would share one text.
  const struct {
    const char* what;
    std::string bytes;
    std::u16string text;
  } kCases[] = {
      {"ASCII", "a.fit", u"a.fit"},
      {"UTF-8", "\xe6\x98\x9f.fit", u"\u661f.fit"},
      {"four bytes", "\xf0\x9f\x94\xad", u"\U0001F52D"},
      {"a byte that is not UTF-8", "x\xff.fit", u"x\xdcff.fit"},
      {"the replacement character itself", "x\xef\xbf\xbd.fit", u"x\ufffd.fit"},
      {"Shift_JIS", "\x90\xaf.fit", u"\xdc90\xdcaf.fit"},
      {"overlong", "\xc0\xaf", u"\xdcc0\xdcaf"},
      {"a surrogate in UTF-8", "\xed\xb3\xbf", u"\xdced\xdcb3\xdcbf"},
      {"past U+10FFFF", "\xf4\x90\x80\x80", u"\xdcf4\xdc90\xdc80\xdc80"},
      {"cut short", "a\xe6\x98", u"a\xdce6\xdc98"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(ToListText(c.bytes) == c.text);
    std::string back;
    ASSERT_TRUE(ListTextToBytes(c.text, back).ok());
    EXPECT_EQ(back, c.bytes);
  }
}

TEST(ListTextTest, RefusesALoneSurrogateThatStandsForNoByte) {
  // Filled beforehand to show that a refusal empties the output.
  std::string bytes = "left over";
  const std::u16string text = u"a.fit\nb.fit\r\nc\xd800.fit\n";
  EXPECT_EQ(testing::ReasonOf(ListTextToBytes(text, bytes)),
            "line 3 holds a character that no file name can hold (U+D800). "
            "Correct that line and press OK again; no file was changed.");
  EXPECT_EQ(bytes, "");
  // Lines are counted as the list is split into names: a lone CR, the line
  // separator, CR LF once, and an empty line each count.
  EXPECT_EQ(ListTextToBytes(u"a\rb\u2028c\r\n\n\xd800", bytes)
                .facts<ListFacts>()
                .line,
            5u);
  // Byte 0x41 is valid UTF-8 and is shown as a plain "A". Taking U+DC41 for it as well would give
  // one name two texts.
  EXPECT_FALSE(ListTextToBytes(u"\xdc41", bytes).ok());  // would be "A"
}

}  // namespace
}  // namespace quorbel
