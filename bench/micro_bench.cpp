// One operation at a time, with Google Benchmark: reading the list text,
// the subtraction text, computing a stamp, restamping a header's cards, and
// listing a folder, and the ways a run can ask whether a header is in the
// page cache.
//   build/default/bench/micro_bench [--benchmark_filter=REGEX]

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "filelist/filelist.h"
#include "header/header_cards.h"
#include "header/stamp.h"
#include "header/subtraction.h"
#include "platform/linux/file_system.h"
#include "testing/fits.h"

namespace quorbel {
namespace {

std::string ListText(int names) {
  std::string text;
  for (int i = 0; i < names; ++i) text += "f" + std::to_string(i) + ".fit\r\n";
  return text;
}

void BM_CollectFileNames(benchmark::State& state) {
  const std::string text = ListText(static_cast<int>(state.range(0)));
  for ([[maybe_unused]] auto _ : state)
    benchmark::DoNotOptimize(CollectFileNames(text));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CollectFileNames)->Arg(1000)->Arg(100000);

void BM_ToListTextAndBack(benchmark::State& state) {
  const std::string text = ListText(1000);
  std::string bytes;
  for ([[maybe_unused]] auto _ : state) {
    benchmark::DoNotOptimize(ListTextToBytes(ToListText(text), bytes));
  }
}
BENCHMARK(BM_ToListTextAndBack);

void BM_ParseLeadingNumber(benchmark::State& state) {
  for ([[maybe_unused]] auto _ : state)
    benchmark::DoNotOptimize(ParseLeadingNumber(" -16.5 "));
}
BENCHMARK(BM_ParseLeadingNumber);

void BM_ComputeStamp(benchmark::State& state) {
  const std::chrono::sys_seconds file_time{std::chrono::seconds{1321825230}};
  Stamp stamp;
  for ([[maybe_unused]] auto _ : state) {
    benchmark::DoNotOptimize(
        ComputeStamp(file_time, 16, quorbel::platform::DefaultSystem(), stamp));
  }
}
BENCHMARK(BM_ComputeStamp);

// What a run does with the cards of one typical header once it is read: the
// stamp of its time, and the cards to write.
void BM_RestampCards(benchmark::State& state) {
  const std::string bytes = testing::TypicalFits(0);
  HeaderCards header;
  for (std::size_t at = 0; at + kCardSize <= bytes.size(); at += kCardSize) {
    header.cards.push_back(testing::Record(bytes.substr(at, kCardSize)));
  }
  const std::chrono::sys_seconds file_time{std::chrono::seconds{1321825230}};
  Stamp stamp;
  for ([[maybe_unused]] auto _ : state) {
    benchmark::DoNotOptimize(
        ComputeStamp(file_time, 16, quorbel::platform::DefaultSystem(), stamp));
    benchmark::DoNotOptimize(PlanStamp(header, stamp));
  }
}
BENCHMARK(BM_RestampCards);

// A folder of 10,000 empty files, 1,000 of them FITS names.
void BM_RefreshFileList(benchmark::State& state) {
  std::string folder =
      (std::filesystem::temp_directory_path() / "quorbel-bench-XXXXXX")
          .string();
  if (::mkdtemp(folder.data()) == nullptr) {
    state.SkipWithError("cannot make a temporary folder");
    return;
  }
  for (int i = 0; i < 10000; ++i) {
    std::ofstream(folder + "/" + std::to_string(i) +
                  (i % 10 == 0 ? ".fit" : ".dat"));
  }
  std::string text;
  quorbel::platform::LinuxFileSystem files;
  for ([[maybe_unused]] auto _ : state)
    benchmark::DoNotOptimize(RefreshFileList(files, folder, text));
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_RefreshFileList)->Unit(benchmark::kMicrosecond);

// Asking whether the first 40 KiB of a frame (a header's most) are in the
// page cache, on a file that is: 0, cachestat (Linux 6.5 on); 1, mincore
// over a mapping of them (older kernels); 2, a read that only the cache may
// answer (where neither can be asked).
void BM_AskTheCache(benchmark::State& state) {
  const std::string path =
      (std::filesystem::temp_directory_path() / "quorbel-bench-probe.fit")
          .string();
  std::ofstream(path, std::ios::binary) << testing::TypicalFits(1 << 20);
  const int fd = ::open(path.c_str(), O_RDONLY);
  constexpr std::size_t kLength = 40960;
  std::vector<char> bytes(kLength);
  ::pread(fd, bytes.data(), kLength, 0);
#ifndef __NR_cachestat
  if (state.range(0) == 0) {
    state.SkipWithError("the system headers do not name cachestat");
  }
#endif
  for ([[maybe_unused]] auto _ : state) {
    switch (state.range(0)) {
      case 0: {
#ifdef __NR_cachestat
        std::array<std::uint64_t, 2> range{0, kLength};
        std::array<std::uint64_t, 5> counts{};
        if (::syscall(__NR_cachestat, fd, range.data(), counts.data(), 0) !=
            0) {
          state.SkipWithError("the kernel offers no cachestat");
        }
        benchmark::DoNotOptimize(counts);
#endif
        break;
      }
      case 1: {
        void* map = ::mmap(nullptr, kLength, PROT_READ, MAP_SHARED, fd, 0);
        std::array<unsigned char, kLength / 4096> resident{};
        benchmark::DoNotOptimize(::mincore(map, kLength, resident.data()));
        ::munmap(map, kLength);
        break;
      }
      default: {
        struct iovec into = {bytes.data(), kLength};
        benchmark::DoNotOptimize(::preadv2(fd, &into, 1, 0, RWF_NOWAIT));
      }
    }
  }
  ::close(fd);
  std::filesystem::remove(path);
}
BENCHMARK(BM_AskTheCache)->DenseRange(0, 2);

}  // namespace
}  // namespace quorbel

BENCHMARK_MAIN();
