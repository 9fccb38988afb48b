// Saves the whole screen of the current X display as a PNG, for the README's
// picture of the window: grab_screen OUT.png

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc != 2) return 2;
  QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return 1;
  return screen->grabWindow(0).save(argv[1], "PNG") ? 0 : 1;
}
