// Saves pictures of a run's two boxes for the README: opens the window over
// DIR, presses OK, and of the confirmation and of "Finish" opens the details
// and saves the box as the screen shows it (with its frame, where a window
// manager draws one), then answers OK.
//
//   grab_boxes DIR CONFIRMATION.png FINISH.png

#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <functional>

#include "platform/linux/file_system.h"
#include "window/main_window.h"
#include "window/volumes.h"

namespace {

// Waits `ms` while the window and its boxes go on painting.
void Settle(int ms) {
  QEventLoop loop;
  QTimer timer;
  timer.setSingleShot(true);
  QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
  timer.start(ms);
  loop.exec();
}

bool Save(QMessageBox& box, const QString& path) {
  for (QAbstractButton* button : box.buttons()) {
    if (box.buttonRole(button) == QMessageBox::ActionRole) button->click();
  }
  Settle(500);
  const QRect frame = box.frameGeometry();
  QPixmap picture = box.screen()->grabWindow(0, frame.x(), frame.y(),
                                             frame.width(), frame.height());
  if (picture.isNull()) picture = box.grab();
  return picture.save(path, "PNG");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  QApplication app(argc, argv);
  QApplication::setApplicationName("Quorbel");
  quorbel::platform::LinuxFileSystem files;
  const quorbel::platform::System& system = quorbel::platform::DefaultSystem();
  quorbel::MainWindow window(files, system, quorbel::OfferedVolumes(system),
                             argv[1]);
  window.show();
  Settle(500);
  bool saved = true;
  bool looking = false;
  QTimer poll;
  poll.setInterval(20);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible() || looking) return;
    looking = true;
    const bool finish = box->text() == "Finish";
    saved = Save(*box, argv[finish ? 3 : 2]) && saved;
    box->button(QMessageBox::Ok)->click();
    looking = false;
  });
  poll.start();
  window.findChild<QPushButton*>("Command1")->click();
  // The run goes on through the window's event loop, to "Finish".
  while (window.running()) Settle(20);
  return saved ? 0 : 1;
}
