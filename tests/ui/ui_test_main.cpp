// The window tests need a QApplication; without a display they run on Qt's offscreen platform.
// Each test process works in a fresh directory of its own, which holds the settings files and
// the virtual FTDI bus's dumps, so that tests running side by side never share them.
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "player/platform/platform.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir work(QDir::tempPath() + QStringLiteral("/tamblor-ui-XXXXXX"));
  if (!work.isValid() || !QDir::setCurrent(work.path())) return 1;
  QDir(work.path()).mkdir(QStringLiteral("dump"));
  // No test reaches a real USB device.
  qputenv("TAMBLOR_FTDI", "virtual");
  qputenv("TAMBLOR_FTDI_DUMP", QFile::encodeName(work.path() + QStringLiteral("/dump")));
  tamblor::platform::RecordStartDirectory();

  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
