// The About box: the program's icon, name and version, and the copyright line.
#pragma once

#include <QDialog>

namespace tamblor::ui {

class CAboutDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CAboutDlg(QWidget* parent = nullptr);
};

}  // namespace tamblor::ui
