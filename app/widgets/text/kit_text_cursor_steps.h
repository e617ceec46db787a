#pragma once
// The text cursor of a keyboard-selectable label showing `KitText::breakable` text steps over each
// hidden break as over a letter, without moving on the screen (or, where a line ends at a break,
// only to the next line), so a broken word took two presses of an arrow for some letters. This
// filter makes such a step once more, so each press moves one letter as seen, with Shift too.
#include <QObject>
#include <QPointer>
#include <QRectF>

class QKeyEvent;
class QLabel;
class QTextDocument;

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
    bool onlyBreaksBetween(const QRectF &from, const QRectF &to) const;
    int positionAt(const QRectF &cursor) const;

    QLabel *m_label;
    QPointer<QObject> m_control;        // the label's text control, made once its text is selectable
    QPointer<QTextDocument> m_document; // the text it lays out
    QRectF m_cursor;                    // where the cursor was last shown
    bool m_cursorKnown = false;
    bool m_stepping = false;
};
