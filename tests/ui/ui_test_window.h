// What the window tests share: finding a control by its id and clicking it.
#pragma once

#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include "player/ui/dialog_template.h"

namespace tamblor::test {

template <typename T = QWidget>
T* Control(QWidget& window, int id) {
  T* w = window.findChild<T*>(ui::ControlName(id));
  EXPECT_NE(w, nullptr) << "no control " << id;
  return w;
}

inline void Click(QWidget& window, int id) {
  if (auto* button = Control<QPushButton>(window, id)) QTest::mouseClick(button, Qt::LeftButton);
}

}  // namespace tamblor::test
