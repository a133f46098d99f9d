// An up-down control: a pair of arrow buttons that step the integer shown in a buddy edit
// control. Qt's spin box joins the two into one widget; the dialog templates place them apart.
#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

namespace tamblor::ui {

class UpDownControl : public QWidget {
  Q_OBJECT

 public:
  // horizontal: arrows left (down) and right (up), otherwise up and down. The buddy's Up and
  // Down arrow keys step the value as well.
  UpDownControl(QLineEdit* buddy, bool horizontal, QWidget* parent);

  void SetRange(int low, int high);
  int low() const { return low_; }
  int high() const { return high_; }
  QLineEdit* buddy() const { return buddy_; }

  // The buddy's number kept inside the range, plus delta, kept inside the range again (no
  // wrapping), written back to the buddy as a decimal integer.
  void Step(int delta);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QLineEdit* buddy_;
  QToolButton* down_;
  QToolButton* up_;
  bool horizontal_;
  int low_ = 0;
  int high_ = 100;
};

// The decimal number at the start of text: leading digits only, none give 0, too many digits
// saturate at the largest int.
int LeadingNumber(const QString& text);

}  // namespace tamblor::ui
