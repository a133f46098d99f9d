// ui_screen_grab OUT.png [X Y W H]: saves the screen of $DISPLAY (or the given part of it).
#include <QApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 2 && argc != 6) {
    std::fprintf(stderr, "usage: ui_screen_grab OUT.png [X Y W H]\n");
    return 2;
  }
  QScreen* screen = QGuiApplication::primaryScreen();
  const QPixmap shot = argc == 6 ? screen->grabWindow(0, atoi(argv[2]), atoi(argv[3]), atoi(argv[4]), atoi(argv[5]))
                                 : screen->grabWindow(0);
  if (!shot.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
    std::fprintf(stderr, "ui_screen_grab: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
