#pragma once
// The days x periods grid of the timetable editors: a corner, one header per day, one row header
// per period (break rows grey), and a painted slot per day and period. The table is a model with
// a view, so the keyboard moves between slots (Enter or Space taps one) and each slot has an
// accessible text ("Mon, P2: 7A").
#include <QColor>
#include <QFont>
#include <QList>
#include <QPoint>
#include <QStringList>
#include <QTableView>
#include <optional>

struct TimetableCell {
    enum class Kind { Break, Empty, Filled };
    Kind kind = Kind::Empty;
    QString text;
    QColor fill;              // invalid: white (a break: light grey)
    QColor border;            // invalid: light grey
    qreal borderWidth = 0.8;
    QColor textColor;         // invalid: dark grey
    int textSize = 12;
    bool bold = true;
    bool pin = false;         // a location pin under the text
    int iconSize = 16;        // the add icon of an empty slot; 0 for none
};

struct TimetableShape {
    int days = 0;
    int periods = 0;
    QStringList dayHeaders;     // one per day
    QStringList periodHeaders;  // one per period ("Break" rows are drawn as breaks)
    QList<int> breakPeriods;    // 1-based
    int cellWidth = 80;
    int cellHeight = 50;
    int headerWidth = 80;
    int headerHeight = 50;
    QString corner = QStringLiteral("P/D");
    QColor headerFill = QColor(0xE3, 0xF2, 0xFD);
    QColor headerText = QColor(0x15, 0x65, 0xC0);
    QColor periodHeaderFill = QColor(0xEE, 0xEE, 0xEE);
    QColor periodHeaderText = Qt::black;
    std::optional<int> tintedPeriod; // a period whose row is tinted pale blue
};

class TimetableGrid : public QTableView {
    Q_OBJECT
public:
    explicit TimetableGrid(QWidget *parent = nullptr);
    ~TimetableGrid() override;

    // A new shape empties every slot.
    void setShape(const TimetableShape &shape);
    const TimetableShape &shape() const;
    // Days and periods count from 1.
    void setCell(int day, int period, const TimetableCell &cell);
    TimetableCell cell(int day, int period) const;
    // Taps a slot as a click on it would (tests, keyboard).
    void tapCell(int day, int period);
    // The slot's rectangle on screen (where menus anchor).
    QPoint cellCenterOnScreen(int day, int period) const;
    // The width and height the whole table wants.
    QSize tableSize() const;
    // The pixel size a slot's text is drawn at within `room`: `wanted`, or smaller (down to 8) for a
    // class name that would not fit the slot wrapped at word breaks.
    static int fittedTextSize(const QString &text, QFont font, int wanted, const QRect &room);

Q_SIGNALS:
    void cellTapped(int day, int period, QPoint globalPos);

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    class Model;
    class Delegate;
    Model *m_model;
};
