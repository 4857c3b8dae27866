// The hex and code views: a widget of rows filling the picture a template
// places (so it grows with the window), drawn in the dumps' fixed-pitch font.
#pragma once

#include <QFont>
#include <QVBoxLayout>
#include <QWidget>

#include "Dialog.h"
#include "Gdi.h"

// Makes a View inside the dialog's control `pictureId`, in `font` (created
// here, kept by the caller as long as the view); null without the control.
template <class View>
View* MakeViewInPicture(CDialog& dialog, int pictureId, CFont& font) {
  CWnd* host = dialog.GetDlgItem(pictureId);
  QWidget* hostWidget = host ? host->GetSafeHwnd() : nullptr;
  if (hostWidget == nullptr) return nullptr;
  hostWidget->setAttribute(Qt::WA_TransparentForMouseEvents, false);
  auto* layout = new QVBoxLayout(hostWidget);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* view = new View(hostWidget);
  layout->addWidget(view);
  font.CreatePointFont(90, "Courier New");
  QFont shown = font.Font();
  shown.setStyleHint(QFont::TypeWriter);
  view->setFont(shown);
  return view;
}
