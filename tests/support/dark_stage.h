#pragma once
// A window holding a white page under the program's dark-mode overlay, for tests of a part that
// keeps its true colours while the page around it turns dark. Lay the part into `column`, then
// show the window at a size.
#include <QCoreApplication>
#include <QImage>
#include <QPalette>
#include <QVBoxLayout>
#include <QWidget>

#include "widgets/settings/dark_mode.h"

namespace testutil {
struct DarkStage {
    QWidget window;
    QWidget *page = nullptr;
    QVBoxLayout *column = nullptr;
    DarkModeOverlay *overlay = nullptr;

    DarkStage() {
        page = new QWidget();
        page->setAutoFillBackground(true);
        QPalette pal = page->palette();
        pal.setColor(QPalette::Window, Qt::white);
        page->setPalette(pal);
        column = new QVBoxLayout(page);
        overlay = new DarkModeOverlay(page, &window, &window);
        auto *lay = new QVBoxLayout(&window);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->addWidget(overlay);
    }
    void show(QSize size) {
        column->addStretch(1);
        window.resize(size);
        window.show();
        QCoreApplication::processEvents();
    }
    // The page's colour in a grab of the window, at its lower left corner.
    QColor pageColour(const QImage &shot) const {
        return shot.pixelColor(QPoint(2, window.height() - 2) * shot.devicePixelRatio());
    }
};
} // namespace testutil
