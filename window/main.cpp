// Starts Quorbel: one window over the process's working folder.

#include <QApplication>

#include "platform/file_system.h"
#include "window/main_window.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Quorbel");
  quorbel::MainWindow window(quorbel::platform::MountedVolumes());
  window.show();
  return QApplication::exec();
}
