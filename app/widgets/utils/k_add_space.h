#pragma once
// Empty spacing boxes on the 8-pixel grid.
class QWidget;

// An empty box factor x 8 pixels wide and high.
QWidget *kAddSpace(double factor = 1, QWidget *parent = nullptr);
// An empty box factor x 8 pixels wide and no height.
QWidget *kAddHorizontalSpace(double factor = 1, QWidget *parent = nullptr);
