// Starts Quorbel: one window over the folder given, or the process's working
// folder, in the user's language (Japanese under a Japanese locale, English
// under any other; the window's caption, label and help are Japanese in
// every one). --help and --version answer without a window; with no display
// to open one on, the program says so and ends.

#include <QApplication>
#include <QCoreApplication>
#include <QLocale>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/file_system.h"
#include "platform/system.h"
#include "texts/translations.h"
#include "window/main_window.h"
#include "window/volumes.h"

namespace {

// The context of the program's own words in the translation.
class Start {
  Q_DECLARE_TR_FUNCTIONS(Start)
};

constexpr int kUsageError = 2;

void Print(std::FILE* out, const QString& text) {
  const QByteArray bytes = text.toLocal8Bit();
  std::fwrite(bytes.data(), 1, static_cast<std::size_t>(bytes.size()), out);
}

// What the command line asks: help, the version, or a window over a folder
// (none: the working folder).
struct Request {
  bool help = false;
  bool version = false;
  std::optional<std::string> folder;
  // Why it cannot be taken, if so: an unknown option, or a second folder.
  std::optional<std::string> unknown_option;
  bool second_folder = false;
  bool taken() const { return !unknown_option && !second_folder; }
};

Request Parse(int argc, char** argv) {
  Request request;
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (options && argument == "--") {
      options = false;
    } else if (options && (argument == "-h" || argument == "--help")) {
      request.help = true;
    } else if (options && (argument == "-V" || argument == "--version")) {
      request.version = true;
    } else if (options && argument.starts_with('-') && argument != "-") {
      request.unknown_option = argument;
    } else if (request.folder) {
      request.second_folder = true;
    } else {
      request.folder = argument;
    }
  }
  return request;
}

// True where Qt has a display to open a window on: an X or Wayland session,
// or a platform named outright (offscreen, say).
bool HasDisplay() {
  const auto set = [](const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
  };
  return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM");
}

// Answers what needs no window, in the user's language; nothing where a
// window is wanted and can be opened.
std::optional<int> AnswerWithoutWindow(const Request& request, int argc,
                                       char** argv) {
  if (request.taken() && !request.help && !request.version && HasDisplay()) {
    return std::nullopt;
  }
  QCoreApplication app(argc, argv);
  quorbel::UseLanguageOf(QLocale::system());
  if (!request.taken()) {
    const QString why =
        request.unknown_option
            ? Start::tr("unknown option %1")
                  .arg(QString::fromLocal8Bit(request.unknown_option->c_str()))
            : Start::tr("one folder at most");
    Print(stderr,
          Start::tr("quorbel: %1\nTry 'quorbel --help' for more information.\n")
              .arg(why));
    return kUsageError;
  }
  if (request.help) {
    Print(
        stdout,
        Start::tr("Usage: quorbel [FOLDER]\n"
                  "Opens the window of Quorbel over FOLDER (the working folder "
                  "unless given):\n"
                  "its FITS files listed, to be restamped on OK with their "
                  "modification time\n"
                  "less the subtraction, as a DATE-OBS card and a UT card.\n"
                  "quorbel-restamp does the same from a shell.\n"
                  "\n"
                  "  -h, --help     show this help and exit\n"
                  "  -V, --version  show the version and exit\n"));
    return EXIT_SUCCESS;
  }
  if (request.version) {
    std::printf("quorbel %s\n", QUORBEL_VERSION);
    return EXIT_SUCCESS;
  }
  Print(stderr, Start::tr("quorbel: no display to open the window on "
                          "(DISPLAY and WAYLAND_DISPLAY are not set); "
                          "quorbel-restamp restamps from a shell\n"));
  return EXIT_FAILURE;
}

}  // namespace

int main(int argc, char** argv) {
  const Request request = Parse(argc, argv);
  if (const std::optional<int> answered =
          AnswerWithoutWindow(request, argc, argv)) {
    return *answered;
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName("Quorbel");
  quorbel::InstallAccessibility();
  quorbel::UseLanguageOf(QLocale::system());
  quorbel::MainWindow window(
      quorbel::platform::DefaultFileSystem(),
      quorbel::platform::DefaultSystem(),
      quorbel::OfferedVolumes(quorbel::platform::DefaultSystem()),
      request.folder.value_or(std::string()));
  window.show();
  return QApplication::exec();
}
