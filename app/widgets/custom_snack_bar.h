#pragma once
// The four snack bars: a title and the caller's message on a coloured bar at the bottom of the
// window, 16 from its edges, for 3 seconds, in white or black, whichever reads on the bar.
// Several at once stack upwards. They are requests to the app's toast facade (Toaster), drawn
// by the window's ToastHost.
#include <QList>
#include <QString>

class QWidget;

class CustomSnackBar {
public:
    static void showError(const QString &message);
    static void showSuccess(const QString &message);
    static void showInfo(const QString &message);
    static void showWarning(const QString &message);

    static constexpr int durationMs = 3000;
    // Bars on screen, oldest first (tests read title and message from their labels).
    static QList<QWidget *> visibleBars();
    static void dismissAll();
};
