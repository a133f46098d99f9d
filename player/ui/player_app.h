// The application object: runs the main window modally and ends the program when it closes.
#pragma once

#include <QApplication>

namespace tamblor::ui {

class CPlayerApp : public QApplication {
  Q_OBJECT

 public:
  CPlayerApp(int& argc, char** argv);
  // The whole run: the main window, from the settings of the current directory, until it
  // closes. Returns the program's exit status.
  int InitInstance();
};

}  // namespace tamblor::ui
