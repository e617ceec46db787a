#pragma once
// A modal bottom sheet with curved upper corners, its content inset 16; completes with the value
// it was closed with.
#include <QColor>
#include <QVariant>
#include <QWidget>
#include <qcoro/qcorotask.h>

struct SafeBottomSheetOptions {
    QColor backgroundColor = Qt::white;
    bool isDismissible = true; // a tap outside and the back key may close it
    bool enableDrag = true;    // desktop: no dragging; kept for callers
    int heightGap = -1;        // as tall as the window less this many pixels (-1: as tall as the content)
};

class SafeBottomSheet {
public:
    static QCoro::Task<QVariant> show(QWidget *content, SafeBottomSheetOptions o = {});
};
