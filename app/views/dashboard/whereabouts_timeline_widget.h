#pragma once
// Today's learner movements on one axis spanning the school day: arrivals, late arrivals,
// sign-outs and sign-ins as coloured markers at their times, a line at the present moment while
// the day runs, a legend and the counts by kind. Painted; nothing in it reacts to taps.
#include <QColor>
#include <QDateTime>
#include <QList>
#include <QWidget>
#include <optional>

#include "core/json.h"

class WhereaboutsTimelineAxis;

class WhereaboutsTimelineWidget : public QWidget {
    Q_OBJECT
public:
    WhereaboutsTimelineWidget(QList<Json> events, QDateTime schoolStart, QDateTime schoolEnd, QWidget *parent = nullptr);

    // Today at 07:30 and 14:30 by the engine's clock.
    static QDateTime defaultSchoolStart();
    static QDateTime defaultSchoolEnd();
    // Where a moment sits on the axis, 0 (start) to 1 (end): whole minutes after the start over the
    // day's whole minutes, held within the ends. None for a day without length.
    static std::optional<double> fractionOf(const QDateTime &moment, const QDateTime &start, const QDateTime &end);
    // The present moment's place: only strictly inside the day.
    static std::optional<double> nowFraction(const QDateTime &now, const QDateTime &start, const QDateTime &end);
    static QColor colorOf(const QString &type);
    // The counts of "arrival", "late_arrival", "sign_out" and "sign_in" (others not shown).
    static QList<qint64> counts(const QList<Json> &events);

    bool isEmptyCard() const { return m_events.isEmpty(); }
    WhereaboutsTimelineAxis *axis() const { return m_axis; }
    QStringList legendTexts() const { return m_legend; }

private:
    QList<Json> m_events;
    WhereaboutsTimelineAxis *m_axis = nullptr;
    QStringList m_legend;
};

// The 80-pixel axis area: the bar, the day's end dots, the markers and the now line.
class WhereaboutsTimelineAxis : public QWidget {
    Q_OBJECT
public:
    WhereaboutsTimelineAxis(QList<Json> events, QDateTime start, QDateTime end, QDateTime now, QWidget *parent = nullptr);
    // Left edges as drawn at the current width: each drawable event's marker (fraction x W - 10,
    // held 3 pixels inside the ends with its glow) in event order, and the now line (P x W - 1)
    // when shown.
    QList<double> markerLefts() const;
    std::optional<double> nowLineLeft() const;
    QString nowText() const { return m_now.toString(QStringLiteral("HH:mm")); }
    QSize sizeHint() const override { return {400, 80}; }
    QSize minimumSizeHint() const override { return {120, 80}; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    double markerLeft(double fraction) const;
    // Each drawable event's place and type, read once: a paint of a whole school's events read
    // every time from the reply stalled the window for a quarter of a second.
    struct Marker {
        double fraction;
        QString type;
    };
    QList<Marker> m_markers;
    QDateTime m_start;
    QDateTime m_end;
    QDateTime m_now;
};
