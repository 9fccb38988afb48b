#include "testing/card_image.h"

#include <cctype>
#include <cstdint>
#include <fstream>
#include <vector>

namespace quorbel::testing {
namespace {

constexpr std::size_t kEntrySize = 32;

std::uint32_t Little(const std::string& bytes, std::size_t at, int size) {
  std::uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) {
    value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  }
  return value;
}

void PutLittle(std::string& bytes, std::size_t at, int size,
               std::uint32_t value) {
  for (int i = 0; i < size; ++i) {
    bytes[at + i] = static_cast<char>(value >> (8 * i) & 0xff);
  }
}

std::string ReadAt(std::fstream& image, std::uint64_t offset,
                   std::size_t length) {
  std::string bytes(length, '\0');
  image.seekg(static_cast<std::streamoff>(offset));
  image.read(bytes.data(), static_cast<std::streamsize>(length));
  return image ? bytes : std::string();
}

void WriteAt(std::fstream& image, std::uint64_t offset,
             const std::string& bytes) {
  image.seekp(static_cast<std::streamoff>(offset));
  image.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A root folder as its clusters lie in the image: the bytes of all of them
// one after another, and where each cluster starts in the image, so that
// an entry found in the bytes can be written back where it lies.
struct RootFolder {
  std::string bytes;
  std::vector<std::uint64_t> clusters;
  std::size_t cluster_size = 0;
  std::uint64_t OffsetOf(std::size_t at) const {
    return clusters[at / cluster_size] + at % cluster_size;
  }
};

// The fields of a wall clock, as FAT's date and time words hold them.
struct DosTime {
  std::uint16_t date;
  std::uint16_t time;
};
DosTime DosTimeOf(std::chrono::local_seconds fields) {
  using namespace std::chrono;
  const local_days day = floor<days>(fields);
  const year_month_day date{day};
  const hh_mm_ss<seconds> time{fields - day};
  return {
      static_cast<std::uint16_t>((static_cast<int>(date.year()) - 1980) << 9 |
                                 static_cast<unsigned>(date.month()) << 5 |
                                 static_cast<unsigned>(date.day())),
      static_cast<std::uint16_t>(time.hours().count() << 11 |
                                 time.minutes().count() << 5 |
                                 time.seconds().count() / 2)};
}

// The clusters of a chain from `first`, by the FAT at `fat` (bytes into
// the image) with end marks of `end` or more.
std::vector<std::uint32_t> Chain(std::fstream& image, std::uint64_t fat,
                                 std::uint32_t first, std::uint32_t end) {
  std::vector<std::uint32_t> chain;
  for (std::uint32_t cluster = first;
       cluster >= 2 && cluster < end && chain.size() < 4096;) {
    chain.push_back(cluster);
    const std::string next = ReadAt(image, fat + cluster * 4ULL, 4);
    if (next.empty()) break;
    cluster = Little(next, 0, 4) & 0x0fffffff;
  }
  return chain;
}

RootFolder ReadRoot(std::fstream& image, CardKind kind) {
  const std::string boot = ReadAt(image, 0, 512);
  RootFolder root;
  if (boot.empty()) return root;
  std::uint64_t sector = 0;
  std::uint64_t fat = 0;
  std::uint64_t heap = 0;
  std::uint32_t first = 0;
  std::uint32_t end = 0;
  if (kind == CardKind::kFat32) {
    sector = Little(boot, 11, 2);
    root.cluster_size = sector * Little(boot, 13, 1);
    const std::uint64_t reserved = Little(boot, 14, 2);
    fat = reserved * sector;
    heap =
        (reserved + Little(boot, 16, 1) * std::uint64_t{Little(boot, 36, 4)}) *
        sector;
    first = Little(boot, 44, 4);
    end = 0x0ffffff8;
  } else {
    sector = std::uint64_t{1} << Little(boot, 108, 1);
    root.cluster_size = sector << Little(boot, 109, 1);
    fat = Little(boot, 80, 4) * sector;
    heap = Little(boot, 88, 4) * sector;
    first = Little(boot, 96, 4);
    end = 0x0ffffff8;  // 0xffffffff, masked as FAT32's
  }
  for (const std::uint32_t cluster : Chain(image, fat, first, end)) {
    const std::uint64_t offset = heap + (cluster - 2ULL) * root.cluster_size;
    root.clusters.push_back(offset);
    root.bytes += ReadAt(image, offset, root.cluster_size);
  }
  return root;
}

// FAT's 8.3 form of `name`: "m51.fit" as "M51     FIT".
std::string ShortName(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  std::string base = name.substr(0, dot);
  std::string extension =
      dot == std::string::npos ? std::string() : name.substr(dot + 1);
  base.resize(8, ' ');
  extension.resize(3, ' ');
  std::string whole = base + extension;
  for (char& c : whole) {
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return whole;
}

// Where the entry (exFAT: the entry set) of `name` starts in the root's
// bytes, and how long it is; false where it is not there.
bool FindEntry(const RootFolder& root, CardKind kind, const std::string& name,
               std::size_t& at, std::size_t& length) {
  const std::string& bytes = root.bytes;
  for (std::size_t i = 0; i + kEntrySize <= bytes.size(); i += kEntrySize) {
    const auto type = static_cast<unsigned char>(bytes[i]);
    if (type == 0) return false;  // the end of the folder
    if (kind == CardKind::kFat32) {
      if (type != 0xe5 && bytes[i + 11] != 0x0f &&
          bytes.compare(i, 11, ShortName(name)) == 0) {
        at = i;
        length = kEntrySize;
        return true;
      }
      continue;
    }
    if (type != 0x85) continue;
    const std::size_t secondaries = static_cast<unsigned char>(bytes[i + 1]);
    const std::size_t set = (secondaries + 1) * kEntrySize;
    if (i + set > bytes.size() || secondaries < 2) continue;
    const std::size_t stream = i + kEntrySize;
    if (static_cast<unsigned char>(bytes[stream]) != 0xc0) continue;
    const std::size_t name_length =
        static_cast<unsigned char>(bytes[stream + 3]);
    std::string held;
    for (std::size_t c = 0; c < name_length; ++c) {
      const std::size_t entry = stream + kEntrySize * (1 + c / 15);
      held += static_cast<char>(Little(bytes, entry + 2 + 2 * (c % 15), 2));
    }
    if (held == name) {
      at = i;
      length = set;
      return true;
    }
  }
  return false;
}

// exFAT's checksum of an entry set, which skips the checksum's own bytes.
std::uint16_t SetChecksum(const std::string& set) {
  std::uint16_t sum = 0;
  for (std::size_t i = 0; i < set.size(); ++i) {
    if (i == 2 || i == 3) continue;
    sum =
        static_cast<std::uint16_t>(((sum & 1) != 0 ? 0x8000 : 0) + (sum >> 1) +
                                   static_cast<unsigned char>(set[i]));
  }
  return sum;
}

}  // namespace

std::string CardEntry(const std::string& path, CardKind kind,
                      const std::string& name) {
  std::fstream image(path, std::ios::in | std::ios::binary);
  const RootFolder root = ReadRoot(image, kind);
  std::size_t at = 0;
  std::size_t length = 0;
  if (!FindEntry(root, kind, name, at, length)) return {};
  return root.bytes.substr(at, length);
}

bool SetCardTime(const std::string& path, CardKind kind,
                 const std::string& name, std::chrono::local_seconds fields,
                 std::optional<std::chrono::minutes> offset) {
  std::fstream image(path, std::ios::in | std::ios::out | std::ios::binary);
  RootFolder root = ReadRoot(image, kind);
  std::size_t at = 0;
  std::size_t length = 0;
  if (!FindEntry(root, kind, name, at, length)) return false;
  std::string entry = root.bytes.substr(at, length);
  const DosTime dos = DosTimeOf(fields);
  if (kind == CardKind::kFat32) {
    entry[13] = 0;  // hundredths of the creation time
    PutLittle(entry, 14, 2, dos.time);
    PutLittle(entry, 16, 2, dos.date);
    PutLittle(entry, 18, 2, dos.date);  // the access date
    PutLittle(entry, 22, 2, dos.time);
    PutLittle(entry, 24, 2, dos.date);
  } else {
    const std::uint32_t stamp = std::uint32_t{dos.date} << 16 | dos.time;
    for (const std::size_t field : {8, 12, 16}) {
      PutLittle(entry, field, 4, stamp);
    }
    entry[20] = entry[21] = 0;  // tens of milliseconds
    // The offset in quarters of an hour, in seven bits, the eighth marking
    // it valid.
    const auto quarters =
        static_cast<unsigned>(offset ? offset->count() / 15 : 0);
    const char zone =
        offset ? static_cast<char>(0x80U | (quarters & 0x7fU)) : '\0';
    entry[22] = entry[23] = entry[24] = zone;
    PutLittle(entry, 2, 2, SetChecksum(entry));
  }
  // Written back 32 bytes at a time: a set may cross from one cluster to
  // the next.
  for (std::size_t i = 0; i < entry.size(); i += kEntrySize) {
    WriteAt(image, root.OffsetOf(at + i), entry.substr(i, kEntrySize));
  }
  return static_cast<bool>(image);
}

}  // namespace quorbel::testing
