#pragma once
// The text cursor of a keyboard-selectable label showing `KitText::breakable` text steps over each
// hidden break as over a letter, without moving on the screen, so a broken word took two presses
// of an arrow per letter. This filter makes such an invisible step once more, so each press moves
// one letter as seen.
#include <QObject>
#include <QPointer>
#include <QRectF>

class QKeyEvent;
class QLabel;

class KitTextCursorSteps : public QObject {
    Q_OBJECT
public:
    // Installs the filter on `label` (once).
    static void install(QLabel *label);

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

private slots:
    void cursorShown(const QRectF &r);

private:
    explicit KitTextCursorSteps(QLabel *label);
    bool step(QKeyEvent *k);
    bool watchCursor();

    QLabel *m_label;
    QPointer<QObject> m_control; // the label's text control, made once its text is selectable
    QRectF m_cursor;             // where the cursor was last shown
    bool m_cursorKnown = false;
    bool m_stepping = false;
};
