// Measures the window over a folder of FITS files, drawn off screen:
//
//   window_bench [--japanese] DIR
//       builds the window with DIR as the working folder, shows it with DIR
//       listed, then relists DIR once; prints both times. With --japanese
//       the Japanese translation is loaded first, as under a Japanese
//       locale, and its loading is timed with the window.
//   window_bench --night DIR
//       builds the window over DIR, presses OK and answers the boxes as a
//       user would: a whole night's run through the window, from listing to
//       the closed "Finish". Prints the time of each part (listing, the plan
//       up to the confirmation, the run up to "Finish", the report shown),
//       the whole from OK to "Finish" shown, the longest the window's event
//       loop went without answering meanwhile, the files the report named
//       as not restamped, and the process's peak resident memory.

#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <optional>

#include "platform/linux/file_system.h"
#include "texts/translations.h"
#include "window/main_window.h"
#include "window/volumes.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration elapsed) {
  return std::chrono::duration<double>(elapsed).count();
}

int Usage() {
  std::cerr << "usage: window_bench [--japanese] DIR\n"
               "       window_bench --night DIR\n";
  return 2;
}

int Listing(quorbel::MainWindow& window, Clock::time_point start) {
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

int Night(quorbel::MainWindow& window, Clock::time_point start) {
  window.show();
  QApplication::processEvents();
  const double listed = Seconds(Clock::now() - start);

  // How long the event loop went without answering: a timer that should
  // fire every 5 ms, and the longest gap between its calls.
  constexpr int kTickMs = 5;
  Clock::time_point last_tick = Clock::now();
  Clock::duration longest{};
  QTimer tick;
  tick.setInterval(kTickMs);
  QObject::connect(&tick, &QTimer::timeout, [&] {
    const Clock::time_point now = Clock::now();
    longest = std::max(longest, now - last_tick);
    last_tick = now;
  });

  // Answers each box once it shows, as a user would: OK.
  std::optional<Clock::time_point> confirmation_shown;
  std::optional<Clock::time_point> confirmed;
  std::optional<Clock::time_point> finish_shown;
  QString not_restamped;
  QTimer answer;
  answer.setInterval(1);
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) return;
    if (box->text() == "Executed ?") {
      confirmation_shown = Clock::now();
      box->button(QMessageBox::Ok)->click();
      confirmed = Clock::now();
    } else if (box->text() == "Finish") {
      finish_shown = Clock::now();
      not_restamped = box->informativeText();
      box->button(QMessageBox::Ok)->click();
    }
  });

  const Clock::time_point pressed = Clock::now();
  last_tick = pressed;
  tick.start();
  answer.start();
  window.findChild<QPushButton*>("Command1")->click();
  tick.stop();
  answer.stop();
  if (!confirmation_shown || !confirmed || !finish_shown) {
    std::cerr << "the run did not show its boxes\n";
    return 1;
  }
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  std::cout << "listed_s: " << listed
            << "\nplan_s: " << Seconds(*confirmation_shown - pressed)
            << "\nrun_s: " << Seconds(*finish_shown - *confirmed)
            << "\nwhole_s: "
            << Seconds(*finish_shown - pressed) -
                   Seconds(*confirmed - *confirmation_shown)
            << "\nlongest_unanswered_ms: "
            << std::chrono::duration<double, std::milli>(longest).count()
            << "\nsummary: " << not_restamped.toStdString()
            << "\npeak_rss_kib: " << usage.ru_maxrss << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string option = argc == 3 ? argv[1] : "";
  const bool night = option == "--night";
  const bool japanese = option == "--japanese";
  if (argc != 2 && !night && !japanese) return Usage();
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  const Clock::time_point start = Clock::now();
  if (japanese) quorbel::UseLanguageOf(QLocale(QLocale::Japanese));
  quorbel::platform::LinuxFileSystem files;
  const quorbel::platform::System& system = quorbel::platform::DefaultSystem();
  quorbel::MainWindow window(files, system, quorbel::OfferedVolumes(system),
                             argv[argc - 1]);
  return night ? Night(window, start) : Listing(window, start);
}
