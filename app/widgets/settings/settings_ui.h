#pragma once
// Small building blocks shared by the settings, language and help screens: labels, buttons,
// dialog cards and icon glyphs in the kit's look.
#include <QColor>
#include <QString>

class QFrame;
class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class QWidget;

namespace SettingsUi {
// A plain-text label; `px` font size in pixels, `weight` a QFont weight.
QLabel *label(const QString &text, int px, const QColor &color, int weight = 400, QWidget *parent = nullptr);
// A Material icon by its published name ("dark_mode").
QLabel *icon(const char *name, int px, const QColor &color, QWidget *parent = nullptr);
// A flat push button showing `text` as written ("&" included), and named by it.
QPushButton *button(const QString &text, const QColor &fill, const QColor &textColor, QWidget *parent = nullptr);
// A round badge with a step number (1, 2, 3 ...) in white on the accent colour.
QLabel *numberBadge(int number, const QColor &accent, QWidget *parent = nullptr);
// A page's top bar in the app blue: back button, optional icon and the title label (returned).
QWidget *pageBar(const char *iconName, bool centredTitle, QLabel **title, QWidget *parent = nullptr);
// A text as tall as it needs to be; where the window is shorter, it scrolls instead of being cut
// (a notice's text comes from the backend and can be of any length).
QScrollArea *scrollingText(QLabel *text, QWidget *parent = nullptr);
// A scroll area holding text alone: nothing in it takes the focus, so the area itself stays in the
// Tab order, named for screen readers, and scrolls with the arrow and page keys.
void readableByKeyboard(QScrollArea *area, const QString &name);
// A white rounded card for dialog content, at most maxWidth wide.
QFrame *dialogCard(int maxWidth, QWidget *parent = nullptr);

// A one-line tip bar across a screen's top, laid into `bar` (white on `background`): an icon, the
// text (cut with an ellipsis where the bar is narrow, the whole text then its tip), an action
// button as tall as its label needs, and a close mark named `closeName` for screen readers.
struct TipBar {
    QLabel *text = nullptr;
    QPushButton *action = nullptr;
    QToolButton *close = nullptr;
};
TipBar tipBar(QFrame *bar, const QColor &background, const char *iconName, const QString &text, const QString &action,
              const QString &closeName);
} // namespace SettingsUi
