#pragma once
// The kit's calendar: day and week views on a 0-24 h time axis (overlapping entries side by side,
// all-day entries in a strip on top, Saturday and Sunday shaded), a six-week month view with up to
// four entries per day and the selected day's agenda below (its cells keep a height that shows at
// least one entry; a view too short for that scrolls), and a schedule list of the month
// (month, week and day headers; weeks without entries hidden). Entries can be drawn by the caller.
// With the keyboard a cursor moves over the days (the arrows; Up and Down move the hour in day and
// week views and the entry in the schedule), Page Up and Page Down turn the period, Home goes to
// today, Tab and Shift+Tab step through the entries of the cursor's day or hour before leaving the
// calendar, and Enter or Space presses what the cursor is on, as a tap there would.
#include <QDate>
#include <QHash>
#include <QPointer>
#include <QStaticText>
#include <QWidget>
#include <functional>

#include "widgets/calendar/calendar_entry.h"

class KCalendarController;
class QPainter;
class QLabel;
class QScrollBar;
class QToolButton;

class KCalendarView : public QWidget {
    Q_OBJECT
public:
    // Where an entry is being drawn: its view, and whether it is a row of the month's agenda.
    struct EntryPaint {
        CalendarViewMode view;
        bool agenda = false;
    };
    using EntryPainter = std::function<void(QPainter &, const QRectF &, const CalendarEntry &, const EntryPaint &)>;

    // Without a controller the view keeps its own.
    explicit KCalendarView(KCalendarController *controller = nullptr, QWidget *parent = nullptr);
    KCalendarController *controller() const { return m_controller; }
    void setEntries(QList<CalendarEntry> entries);
    const QList<CalendarEntry> &entries() const { return m_entries; }
    // Draws every entry in place of the kit's box; the painter is clipped to the rectangle.
    void setEntryPainter(EntryPainter painter);
    void setShowAgenda(bool show); // month view: the selected day's entries below the month (on)

    QList<QDate> visibleDates() const;
    // The rectangle the entry with this id is drawn in (its first piece), empty when not shown.
    QRectF entryRect(const QString &id) const;
    CalendarTap tapAt(QPointF pos) const;
    // Scrolls the time axis of day and week views so that the hour is at the top.
    void scrollToHour(int hour);

    static void paintDefaultEntry(QPainter &p, const QRectF &r, const CalendarEntry &e, const EntryPaint &how);

signals:
    void tapped(const CalendarTap &tap);
    void visibleDatesChanged(const QList<QDate> &dates);

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    bool focusNextPrevChild(bool next) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;

private:
    struct Piece {
        int entry;
        QRectF rect;
        bool agenda = false;
        QStaticText label; // month boxes the kit draws: the subject elided to the box, laid out once
    };
    // Worked out once per entry when the entries are set: layouts sort and bucket by these instead of
    // asking the date-times, which consult the time zone on every comparison.
    struct EntryKey {
        qint64 startMs = 0;
        QDate first, last; // the days the entry touches
        bool allDayLike = false;
    };
    // A month box's label for one width; kept across layouts (scrolling, the selected day).
    struct MonthLabel {
        qreal width = -1;
        QStaticText text;
    };
    struct ScheduleRow {
        enum Kind { Month, Week, Day, Entry } kind;
        QDate date;
        QDate until;
        int entry = -1;
        qreal top = 0;
        qreal height = 0;
    };
    // The month view's measures: the rows scroll under the fixed line of day names.
    struct MonthGeometry {
        QRectF viewport; // below the day names
        qreal gridTop;   // the first week's top, scrolled
        qreal cellW;
        qreal cellH;
        qreal gridH;
        qreal agendaH;
        qreal contentH;  // the weeks and the agenda
    };
    QRectF body() const;
    MonthGeometry monthGeometry() const;
    void relayout();
    void layoutTimeGrid(const QList<QDate> &days);
    void layoutMonth();
    void layoutSchedule();
    QList<int> entriesOn(const QDate &day) const;
    void paintTimeGrid(QPainter &p, const QList<QDate> &days);
    void paintMonth(QPainter &p);
    void paintSchedule(QPainter &p);
    // Day and week views draw the all-day strip's boxes and the hours' boxes in their own areas.
    enum class PieceSet { All, AllDayStrip, Hours };
    void paintPieces(QPainter &p, PieceSet set = PieceSet::All);
    QStaticText monthLabel(int entry, qreal boxWidth);
    static void paintMonthBox(QPainter &p, const QRectF &r, const CalendarEntry &e, const QStaticText *label);
    // The slot, day or header under the point, whatever entries lie on it.
    CalendarTap placeAt(QPointF pos) const;
    void updateTitle();
    void onDateOrViewChanged();
    qreal timeGridTop() const;
    // The keyboard cursor: the selected date, an hour in day and week views (-1: the all-day
    // strip) and, among the entries there, the one it is on (-1: the day or hour itself).
    QList<int> cursorEntries() const;
    void moveCursorDay(const QDate &day);
    void pressCursor();
    void keepCursorVisible();
    QRectF cursorRect() const;
    void describeCursor();

    QPointer<KCalendarController> m_controller;
    QList<CalendarEntry> m_entries;
    QList<EntryKey> m_keys; // one per entry
    QHash<int, MonthLabel> m_monthLabels;
    EntryPainter m_painter;
    bool m_showAgenda = true;
    QWidget *m_nav = nullptr;
    QLabel *m_title = nullptr;
    QToolButton *m_prev = nullptr, *m_next = nullptr, *m_today = nullptr;
    QScrollBar *m_scroll = nullptr;
    QList<Piece> m_pieces;
    QList<ScheduleRow> m_rows;
    QHash<QDate, QList<int>> m_byDay; // entries per visible day
    QHash<QDate, int> m_hiddenCount;  // month cells: entries beyond those drawn
    int m_allDayRows = 0;
    QList<QDate> m_lastVisible;
    QPointF m_pressAt;
    int m_cursorHour = 8;
    int m_cursorEntry = -1;
    bool m_keyCursor = false; // the cursor is drawn once the keyboard has moved it
    bool m_dayScrolled = false; // the time grid has been scrolled to the school day once
};
