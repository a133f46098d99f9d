#include "player/ui/about_dlg.h"

#include <QPushButton>

#include <array>

#include "player/ui/dialog_template.h"

namespace tamblor::ui {
namespace {

// Template 100. OK and Cancel keep QDialog's own handling: both close the box.
constexpr std::array kAboutControls{
    ControlTemplate{ControlKind::Icon, kNoId, "", 7, 7, 20, 20},
    ControlTemplate{ControlKind::Static, kNoId, "Tamblor  Version 0.74", 39, 7, 160, 8},
    ControlTemplate{ControlKind::Static, kNoId, "Copyright (C) 2026 Tamblor", 39, 19, 119, 8},
    ControlTemplate{ControlKind::DefPushButton, 1, "OK", 210, 12, 50, 16},
};
constexpr DialogTemplate kAboutTemplate{"About Tamblor", 267, 35, kAboutControls};

}  // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
  BuildModalDialog(kAboutTemplate, *this);
  connect(findChild<QPushButton*>(ControlName(1)), &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace tamblor::ui
