// Starts Quorbel: one window over the process's working folder, in the
// user's language (Japanese under a Japanese locale, English under any
// other; the window's caption, label and help are Japanese in every one).

#include <QApplication>
#include <QLocale>

#include "texts/translations.h"
#include "window/main_window.h"
#include "window/volumes.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Quorbel");
  quorbel::UseLanguageOf(QLocale::system());
  quorbel::MainWindow window(quorbel::OfferedVolumes());
  window.show();
  return QApplication::exec();
}
