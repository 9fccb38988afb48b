// Makes and resets the files the comparisons restamp, and times Quorbel's
// run and folder listing in-process, without Qt (quorbel-restamp is the run
// as a program; window_bench measures the window).
//
//   restamp_bench --files N [--data-bytes B]
//       makes N FITS files (DATE-OBS and TIME-OBS in the header, B bytes of
//       data, 1 MiB unless told) in a temporary folder, restamps them once,
//       prints files per second and removes them.
//   restamp_bench --make-files N DIR [--data-bytes B] [--one-write]
//       makes the same files in DIR, named f00000.fit on, for comparisons;
//       with --one-write each file in one write, as a camera makes it.
//   restamp_bench --reset-headers LIST
//       writes the first header block of those files again, in place, over
//       the names in the file LIST (one per line), so that they can be
//       restamped once more.
//   restamp_bench --time-commits N DIR
//       writes a small file in DIR and flushes it to its disk N times;
//       prints the median time of one write and flush, "commit_ms: <ms>",
//       which is what a disk takes to commit (the share benchmark's NAS).
//   restamp_bench --list-folder DIR
//       lists DIR as the window would; prints the number of lines and
//       "elapsed_s: <seconds>".
//   restamp_bench --parse FILE
//       parses FILE's bytes as list text; prints the number of names and
//       "elapsed_s: <seconds>".

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "batch/batch.h"
#include "filelist/filelist.h"
#include "platform/linux/file_system.h"
#include "testing/fake_ui.h"
#include "testing/fits.h"

namespace {

using Clock = std::chrono::steady_clock;
using quorbel::testing::FakeUi;

std::vector<std::string> MakeFiles(const std::filesystem::path& folder,
                                   long count, long data_bytes,
                                   bool one_write) {
  // The header block and the data in two writes, as the comparisons have
  // always made them: one write of the whole file lets the page cache hold
  // the header in a large page, which every restamp (the C ones too) then
  // dirties whole, and the figures would no longer compare with earlier
  // ones. A camera writes a frame in one write, and the figures on uncached
  // volumes are made so.
  const std::string header = quorbel::testing::TypicalFits(0);
  const std::string data(static_cast<std::size_t>(data_bytes), '\0');
  const std::string whole = header + data;
  std::vector<std::string> names;
  for (long i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "f%05ld.fit", i);
    std::ofstream out(folder / name, std::ios::binary);
    if (one_write) {
      out.rdbuf()->pubsetbuf(nullptr, 0);  // unbuffered: one write
      out.write(whole.data(), static_cast<std::streamsize>(whole.size()));
    } else {
      out << header << data;
    }
    if (!out) {
      std::cerr << "cannot write " << (folder / name) << "\n";
      std::exit(1);
    }
    names.push_back((folder / name).string());
  }
  return names;
}

double Seconds(Clock::duration elapsed) {
  return std::chrono::duration<double>(elapsed).count();
}

// A failure as a program reads it: "name: code", the system's words after
// a system failure ("gone.fit: system No such file or directory").
std::string Said(const quorbel::Status& failure) {
  std::string said(quorbel::CodeName(failure.code()));
  if (failure.code() == quorbel::BaseCode::kSystem) {
    said += " " + failure.cause().words;
  }
  return failure.subject().empty() ? said : failure.subject() + ": " + said;
}

// What "Finish" said: every file not restamped with its reason's code, then
// the counts.
void PrintReport(const quorbel::Report& report) {
  std::cout << "Finish\n";
  for (const quorbel::Status& refused : report.Refused()) {
    std::cout << Said(refused) << "\n";
  }
  std::cout << "restamped: " << report.Restamped()
            << "\nnot_restamped: " << report.Refused().size()
            << "\nfinished: " << report.Completed().size() << "\n";
}

int Usage() {
  std::cerr << "usage: restamp_bench --files N [--data-bytes B]\n"
               "       restamp_bench --make-files N DIR [--data-bytes B] "
               "[--one-write]\n"
               "       restamp_bench --reset-headers LIST\n"
               "       restamp_bench --time-commits N DIR\n"

               "       restamp_bench --list-folder DIR\n"
               "       restamp_bench --parse FILE\n";
  return 2;
}

bool HasFlag(int argc, char** argv, int from, const std::string& flag) {
  for (int i = from; i < argc; ++i) {
    if (argv[i] == flag) return true;
  }
  return false;
}

long DataBytes(int argc, char** argv, int from) {
  for (int i = from; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "--data-bytes") return std::atol(argv[i + 1]);
  }
  return 1 << 20;
}

// The median time, in ms, of `count` writes of one block to a file in
// `folder`, each flushed to the disk; -1 where the file cannot be written.
double TimeCommits(const std::filesystem::path& folder, long count) {
  const std::string path = (folder / "commit-time").string();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return -1;
  const std::string block(512, 'c');
  std::vector<double> times;
  for (long i = 0; i < count; ++i) {
    const auto start = Clock::now();
    if (::pwrite(fd, block.data(), block.size(), 0) !=
            static_cast<ssize_t>(block.size()) ||
        ::fsync(fd) != 0) {
      ::close(fd);
      return -1;
    }
    times.push_back(Seconds(Clock::now() - start) * 1000);
  }
  ::close(fd);
  ::unlink(path.c_str());
  if (times.empty()) return -1;
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string mode = argv[1];
  if (mode == "--files") {
    const long count = std::atol(argv[2]);
    char pattern[] = "/tmp/restamp-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return 1;
    const std::filesystem::path folder = pattern;
    const std::vector<std::string> names =
        MakeFiles(folder, count, DataBytes(argc, argv, 3), false);
    // The run flushes its volume: the new files' data go to disk first, so
    // that only the restamp is timed.
    ::sync();
    quorbel::platform::LinuxFileSystem files;
    std::unique_ptr<quorbel::platform::Folder> opened;
    if (!files.OpenFolder(pattern, opened).ok()) return 1;
    FakeUi ui;
    const auto start = Clock::now();
    quorbel::testing::RunBatch(files, *opened, names, "16", ui);
    const double elapsed = Seconds(Clock::now() - start);
    std::filesystem::remove_all(folder);
    PrintReport(ui.report);
    std::cout << "files: " << count
              << "\nfiles_per_s: " << static_cast<double>(count) / elapsed
              << "\nelapsed_s: " << elapsed << "\n";
    return ui.finished && ui.report.Refused().empty() ? 0 : 1;
  }
  if (mode == "--make-files" && argc >= 4) {
    MakeFiles(argv[3], std::atol(argv[2]), DataBytes(argc, argv, 4),
              HasFlag(argc, argv, 4, "--one-write"));
    return 0;
  }
  if (mode == "--reset-headers") {
    std::ifstream list(argv[2]);
    const std::string header = quorbel::testing::TypicalFits(0);
    for (std::string name; std::getline(list, name);) {
      std::fstream file(name, std::ios::binary | std::ios::in | std::ios::out);
      file.write(header.data(), static_cast<std::streamsize>(header.size()));
      if (!file) {
        std::cerr << "cannot write " << name << "\n";
        return 1;
      }
    }
    return 0;
  }
  if (mode == "--time-commits" && argc >= 4) {
    const double commit = TimeCommits(argv[3], std::atol(argv[2]));
    if (commit < 0) return 1;
    std::cout << "commit_ms: " << commit << "\n";
    return 0;
  }
  if (mode == "--list-folder") {
    std::string text;
    const auto start = Clock::now();
    quorbel::platform::LinuxFileSystem files;
    const quorbel::Status status =
        quorbel::RefreshFileList(files, argv[2], text);
    const double elapsed = Seconds(Clock::now() - start);
    if (!status.ok()) {
      std::cerr << Said(status) << "\n";
      return 1;
    }
    std::cout << "lines: " << quorbel::CollectFileNames(text).size()
              << "\nelapsed_s: " << elapsed << "\n";
    return 0;
  }
  if (mode == "--parse") {
    std::ifstream in(argv[2], std::ios::binary);
    if (!in) return Usage();
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    const auto start = Clock::now();
    const std::vector<std::string> names = quorbel::CollectFileNames(text);
    const double elapsed = Seconds(Clock::now() - start);
    std::cout << "names: " << names.size() << "\nelapsed_s: " << elapsed
              << "\n";
    return 0;
  }
  return Usage();
}
