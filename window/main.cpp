// Starts Quorbel: one window over the process's working folder.

#include <QApplication>

#include "window/main_window.h"
#include "window/volumes.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Quorbel");
  quorbel::MainWindow window(quorbel::OfferedVolumes());
  window.show();
  return QApplication::exec();
}
