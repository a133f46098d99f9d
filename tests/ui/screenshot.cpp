// ui_screenshot OUT.png [FILE]: shows the main window on the display of $DISPLAY (Xvfb), drops
// FILE on it and presses Play, and after a second saves what the screen shows of the window.
// It makes the README's picture; the settings files are those of the current directory.
#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QUrl>

#include <cstdio>

#include "player/platform/platform.h"
#include "player/ui/dialog_template.h"
#include "player/ui/player_dlg.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: ui_screenshot OUT.png [FILE]\n");
    return 2;
  }
  tamblor::platform::RecordStartDirectory();
  tamblor::ui::CPlayerDlg window;
  window.move(0, 0);
  window.show();
  if (argc == 3) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromLocal8Bit(argv[2]))});
    const QPoint at(20, 60);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &drop);
    window.findChild<QPushButton*>(tamblor::ui::ControlName(1001))->click();
  }
  int status = 0;
  QTimer::singleShot(1000, [&] {
    const QRect frame = window.frameGeometry();
    const QPixmap shot =
        QGuiApplication::primaryScreen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    if (!shot.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
      std::fprintf(stderr, "ui_screenshot: cannot write %s\n", argv[1]);
      status = 1;
    }
    window.OnCancel();
  });
  window.exec();
  return status;
}
