// One operation at a time, with Google Benchmark: reading the list text,
// the subtraction text, computing a stamp, restamping a header's cards, and
// listing a folder.
//   build/default/bench/micro_bench [--benchmark_filter=REGEX]

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "filelist/filelist.h"
#include "header/header_cards.h"
#include "header/stamp.h"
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
    benchmark::DoNotOptimize(ComputeStamp(file_time, 16, stamp));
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
    benchmark::DoNotOptimize(ComputeStamp(file_time, 16, stamp));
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
  for ([[maybe_unused]] auto _ : state)
    benchmark::DoNotOptimize(RefreshFileList(folder, text));
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_RefreshFileList)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quorbel

BENCHMARK_MAIN();
