// Restamps a file of arbitrary bytes and checks that only what may change
// has changed: the size never, and no byte but whole records that began with
// DATE-OBS or TIME-OBS up to the end card, which now hold the two cards. A
// header that cannot take the whole stamp (no record, a card of this tool's
// form, no DATE-OBS or no TIME-OBS card, a UT card in any case, or either
// card followed by a CONTINUE card) is refused, and a refused file keeps its
// bytes and its time.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "fuzz/require.h"
#include "testing/fake_ui.h"

namespace {

// 2012/03/01 00:00:05 UTC; less 16 seconds it is the leap day's last minute.
constexpr std::time_t kFileTime = 1330560005;
const std::string kTimeCard =
    "UT      = '23:59:49'           / TIME OF START (ASSUMES PC CLOCK)"
    "               ";
const std::string kDateCard =
    "DATE-OBS= '2012/02/29'         / DATE OF START (ASSUMES PC CLOCK)"
    "               ";

std::string g_path;

using quorbel::fuzz::Require;

std::string ReadAll(const std::string& path) {
  std::string bytes;
  const int fd = ::open(path.c_str(), O_RDONLY);
  Require(fd >= 0, "file readable");
  char buffer[65536];
  ssize_t got;
  while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
    bytes.append(buffer, got);
  ::close(fd);
  return bytes;
}

void WriteAll(const std::string& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  Require(fd >= 0, "file writable");
  Require(::write(fd, bytes.data(), bytes.size()) ==
              static_cast<ssize_t>(bytes.size()),
          "file written");
  ::close(fd);
  const struct timespec times[2] = {{kFileTime, 0}, {kFileTime, 0}};
  Require(::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0, "time set");
}

bool StartsWith(const std::string& bytes, std::size_t at, const char* text) {
  return bytes.compare(at, std::strlen(text), text) == 0;
}

bool EndsWith(const std::string& card, const std::string& tail) {
  return card.compare(80 - tail.size(), tail.size(), tail) == 0;
}

// A card exactly as this tool writes it, whatever its value.
bool IsOwnCard(const std::string& card) {
  return (StartsWith(card, 0, "UT      = '") &&
          EndsWith(card, kTimeCard.substr(19))) ||
         (StartsWith(card, 0, "DATE-OBS= '") &&
          EndsWith(card, kDateCard.substr(21)));
}

// The keyword field holds UT, in any mix of case, and blanks.
bool IsUtInAnyCase(const std::string& card) {
  return (card[0] == 'U' || card[0] == 'u') &&
         (card[1] == 'T' || card[1] == 't') &&
         card.compare(2, 6, "      ") == 0;
}

std::time_t ModifiedSeconds(const std::string& path) {
  struct stat info {};
  Require(::stat(path.c_str(), &info) == 0, "file has a time");
  return info.st_mtim.tv_sec;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  // In memory: every restamp flushes its file and volume, which tmpfs does
  // at once. Where there is no /dev/shm (a build chroot), the temporary
  // folder serves.
  std::string folder = "/dev/shm/quorbel-header-fuzz-XXXXXX";
  if (::mkdtemp(folder.data()) == nullptr) {
    const char* temp = std::getenv("TMPDIR");
    folder = std::string(temp != nullptr && *temp != '\0' ? temp : "/tmp") +
             "/quorbel-header-fuzz-XXXXXX";
    Require(::mkdtemp(folder.data()) != nullptr, "temporary folder");
  }
  g_path = folder + "/a.fit";
  static std::string g_folder = folder;
  std::atexit([] {
    ::unlink(g_path.c_str());
    ::rmdir(g_folder.c_str());
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string before(reinterpret_cast<const char*>(data), size);
  WriteAll(g_path, before);

  const quorbel::Status status = quorbel::testing::RestampOne(g_path);
  const std::string after = ReadAll(g_path);
  Require(after.size() == before.size(), "size kept");

  // The header as it stands: whole records up to the first END or End card.
  const std::size_t records = before.size() / 80;
  std::size_t header_records = records;
  bool ended = false;
  for (std::size_t i = 0; i < records && i < 500; ++i) {
    if (StartsWith(before, i * 80, "END") ||
        StartsWith(before, i * 80, "End")) {
      header_records = i + 1;
      ended = true;
      break;
    }
  }
  bool restamped_before = false;
  bool has_date = false;
  bool has_time = false;
  bool in_the_way = false;
  // Records that may hold part of this very stamp, as a restamp cut short
  // by a crash leaves them: the run may finish such a header.
  bool stamp_related = false;
  for (std::size_t i = 0; i < header_records && i < records; ++i) {
    const std::string card = before.substr(i * 80, 80);
    if (IsOwnCard(card)) restamped_before = true;
    if (card.find("ASSUMES PC CLOCK") != std::string::npos ||
        card.find("23:59") != std::string::npos ||
        card.find("2012/02") != std::string::npos) {
      stamp_related = true;
    }
    const bool date = StartsWith(card, 0, "DATE-OBS");
    const bool time = StartsWith(card, 0, "TIME-OBS");
    has_date = has_date || date;
    has_time = has_time || time;
    if (IsUtInAnyCase(card)) in_the_way = true;
    if ((date || time) && i + 1 < header_records &&
        StartsWith(before, (i + 1) * 80, "CONTINUE")) {
      in_the_way = true;
    }
  }
  const bool whole = records > 0 && has_date && has_time && !in_the_way;
  const bool refusable =
      (!ended && records > 500) || restamped_before || !whole;
  if (!status.ok() || (refusable && !stamp_related)) {
    Require(!status.ok(), "header that cannot take a whole stamp refused");
    Require(refusable || stamp_related, "whole header restamped");
    Require(after == before, "refused file untouched");
    Require(ModifiedSeconds(g_path) == kFileTime,
            "refused file keeps its time");
    return 0;
  }
  bool has_time_card = false;
  bool has_date_card = false;
  for (std::size_t i = 0; i < header_records; ++i) {
    const std::string was = before.substr(i * 80, 80);
    const std::string now = after.substr(i * 80, 80);
    has_time_card = has_time_card || now == kTimeCard;
    has_date_card = has_date_card || now == kDateCard;
    if (StartsWith(was, 0, "TIME-OBS")) {
      Require(now == kTimeCard, "TIME-OBS became the UT card");
    } else if (StartsWith(was, 0, "DATE-OBS")) {
      Require(now == kDateCard, "DATE-OBS became the date card");
    } else if (now != was) {
      // Only where a restamp cut short is finished: a record cut at a
      // sector becomes the card it was cut from.
      Require(stamp_related && (now == kTimeCard || now == kDateCard),
              "other card kept");
    }
  }
  Require(has_time_card && has_date_card, "a whole stamp written");
  Require(after.compare(header_records * 80, std::string::npos, before,
                        header_records * 80, std::string::npos) == 0,
          "bytes after the header kept");
  return 0;
}
