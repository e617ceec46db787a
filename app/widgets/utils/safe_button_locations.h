#pragma once
// Where a floating button sits so that it stays clear of the bottom system inset.
#include <QPoint>
#include <QSize>

class QWidget;

namespace SafeButtonLocations {
struct ScaffoldGeometry {
    QSize scaffoldSize;    // the page
    int contentBottom = 0; // bottom edge of the page's content area
    int bottomInset = 0;   // the system's bottom inset (none in a desktop window)
    int endInset = 0;      // the system's inset on the end side
    QSize buttonSize;
};

constexpr int kButtonMargin = 16;

// Horizontally where the standard end-floating button sits (16 from the end edge); vertically the
// content bottom minus the bottom inset minus the button's height minus 16.
QPoint bottomRight(const ScaffoldGeometry &geometry);

// Keeps `button` at bottomRight inside its parent (the content bottom is the parent's bottom),
// following every resize of the parent and of the button. The placer lives as long as the button.
void placeBottomRight(QWidget *button);
} // namespace SafeButtonLocations
