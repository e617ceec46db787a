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

// A fixture's host shown inside a window's dark-mode overlay, as the program's window holds its
// pages; the host is handed back to the fixture when this goes.
struct DarkWindow {
    QWidget window;
    DarkModeOverlay *overlay = nullptr;
    QWidget *host;

    DarkWindow(QWidget &fixtureHost, QSize size) : host(&fixtureHost) {
        overlay = new DarkModeOverlay(host, &window, &window);
        auto *lay = new QVBoxLayout(&window);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->addWidget(overlay);
        window.resize(size);
        window.show();
        QCoreApplication::processEvents();
    }
    ~DarkWindow() { host->setParent(nullptr); }
    // The colour the user sees at a point of a part inside the host.
    QColor shownAt(const QWidget *part, QPoint at) {
        const QImage shot = window.grab().toImage();
        return shot.pixelColor(part->mapTo(&window, at) * shot.devicePixelRatio());
    }
};
} // namespace testutil
