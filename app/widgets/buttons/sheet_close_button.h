#pragma once
// The close icon at the right end of a bottom sheet's title row: a flat tool button named
// "close", read out as "Close". The caller connects its click.
class QToolButton;
class QWidget;

namespace SheetCloseButton {
QToolButton *make(QWidget *parent);
} // namespace SheetCloseButton
