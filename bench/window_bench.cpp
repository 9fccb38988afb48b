// Measures the window over a folder of FITS files, drawn off screen:
//
//   window_bench DIR
//       builds the window with DIR as the working folder, shows it with DIR
//       listed, then relists DIR once; prints both times.

#include <unistd.h>

#include <QApplication>
#include <chrono>
#include <cstdlib>
#include <iostream>

#include "window/main_window.h"
#include "window/volumes.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration elapsed) {
  return std::chrono::duration<double>(elapsed).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || ::chdir(argv[1]) != 0) {
    std::cerr << "usage: window_bench DIR\n";
    return 2;
  }
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  auto start = Clock::now();
  quorbel::MainWindow window(quorbel::OfferedVolumes());
  window.show();
  QApplication::processEvents();
  const double shown = Seconds(Clock::now() - start);
  start = Clock::now();
  const bool relisted = window.OpenFolder(window.folder());
  QApplication::processEvents();
  const double relist = Seconds(Clock::now() - start);
  std::cout << "shown_and_listed_s: " << shown << "\nrelisted_s: " << relist
            << "\n";
  return relisted ? 0 : 1;
}
