/*
 * Turns a list of JSON events into a card with a painted axis, a legend and four counts. The
 * widget's constructor does the building: an empty list gives a short notice and stops, otherwise
 * it reads the clock one time and hands that moment to the axis, which keeps it for its line. The
 * axis reduces the events to fractions of the day when it is made and turns fractions into pixels
 * when it paints, so a resize needs no new data. The kinds table ties legend, counts and icons
 * together by position and type name.
 */
#include "whereabouts_timeline_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "core/clock.h"
#include "models/dashboard/section_values.h"
#include "utils/type_util.h"
#include "views/dashboard/dashboard_parts.h"
#include "widgets/builders/k_flow_layout.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"

namespace whereabouts_timeline_widget_detail {
const QColor kNow(0x6A1B9A);
struct Kind {
    const char *type;
    const char *legend;
    const char *count;
    const char *icon;
};
// The order here is the order of the legend and of the list counts() returns, and the summary row
// pairs the two by index. Its loop is written for four kinds, so a fifth entry needs that bound
// changed too.
const Kind kinds[] = {{"arrival", "On-time Arrival", "Arrivals", "login"},
                      {"late_arrival", "Late Arrival", "Late", "schedule"},
                      {"sign_out", "Sign Out", "Sign-Outs", "logout"},
                      {"sign_in", "Sign In", "Sign-Ins", "login"}};
// An event that falls back to "unknown" matches no kind: it gets the grey colour and the circle
// icon on the axis, and no place in the counts.
QString typeOf(const Json &e) { return SectionValues::textAt(e, "type", QStringLiteral("unknown")); }
std::optional<QDateTime> timeOf(const Json &e) {
    const Json &t = SectionValues::at(e, "time");
    if (t.is_null())
        return std::nullopt;
    return TypeUtil::parseDateTime(t);
}
char16_t iconOf(const QString &type) {
    for (const Kind &k : kinds)
        if (type == QLatin1String(k.type))
            return DashboardParts::icon(k.icon);
    return DashboardParts::icon("circle");
}
qint64 wholeMinutes(const QDateTime &from, const QDateTime &to) { return from.secsTo(to) / 60; } // truncated toward zero
} // namespace whereabouts_timeline_widget_detail

QDateTime WhereaboutsTimelineWidget::defaultSchoolStart() {
    return QDateTime(Clock::now().toLocalTime().date(), QTime(7, 30));
}

QDateTime WhereaboutsTimelineWidget::defaultSchoolEnd() {
    return QDateTime(Clock::now().toLocalTime().date(), QTime(14, 30));
}

std::optional<double> WhereaboutsTimelineWidget::fractionOf(const QDateTime &moment, const QDateTime &start, const QDateTime &end) {
    using whereabouts_timeline_widget_detail::wholeMinutes;
    // 07:30 to 14:30 is 420 minutes, so 09:15, 105 minutes in, gives 0.25. An end before the
    // start, or less than a minute after it, leaves no length to divide by.
    const qint64 length = wholeMinutes(start, end);
    if (length <= 0 || !moment.isValid())
        return std::nullopt;
    // 06:50 comes to -40/420 and is held at 0; 15:00 comes to 450/420 and is held at 1. Events
    // outside the day thus keep a marker at its end.
    return std::clamp(double(wholeMinutes(start, moment)) / double(length), 0.0, 1.0);
}

std::optional<double> WhereaboutsTimelineWidget::nowFraction(const QDateTime &now, const QDateTime &start, const QDateTime &end) {
    // Without this test fractionOf would hold the moment at an end, and the line would stand there
    // before and after the day.
    if (!(now > start && now < end))
        return std::nullopt;
    return fractionOf(now, start, end);
}

QColor WhereaboutsTimelineWidget::colorOf(const QString &type) {
    if (type == QLatin1String("arrival"))
        return QColor(0x4CAF50);
    if (type == QLatin1String("late_arrival"))
        return QColor(0xFF9800);
    if (type == QLatin1String("sign_out"))
        return QColor(0xF44336);
    if (type == QLatin1String("sign_in"))
        return QColor(0x2196F3);
    return QColor(0x9E9E9E);
}

// Goes by type alone, so an event without a usable time is counted though it has no marker on the
// axis.
QList<qint64> WhereaboutsTimelineWidget::counts(const QList<Json> &events) {
    using namespace whereabouts_timeline_widget_detail;
    QList<qint64> out;
    for (const Kind &k : kinds) {
        qint64 n = 0;
        for (const Json &e : events)
            n += typeOf(e) == QLatin1String(k.type) ? 1 : 0;
        out << n;
    }
    return out;
}

WhereaboutsTimelineWidget::WhereaboutsTimelineWidget(QList<Json> events, QDateTime schoolStart, QDateTime schoolEnd, QWidget *parent)
    : QWidget(parent), m_events(std::move(events)) {
    using namespace whereabouts_timeline_widget_detail;
    setObjectName(QStringLiteral("whereaboutsTimeline"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QFrame *card = DashboardParts::card(this, QStringLiteral("timelineCard"));
    outer->addWidget(card);
    auto *v = DashboardParts::column(card);
    if (m_events.isEmpty()) {
        v->addWidget(MaterialIcons::label(DashboardParts::icon("timeline"), 40, QColor(0xBDBDBD), card), 0, Qt::AlignHCenter);
        auto *t = DashboardParts::text(QStringLiteral("No Timeline Data"), card, QStringLiteral("color: #757575;"), QStringLiteral("noTimeline"));
        t->setAlignment(Qt::AlignCenter);
        v->addWidget(t);
        // m_axis stays null and m_legend empty on this path, so a caller of axis() has to allow
        // for null.
        return;
    }
    // Read one time for both the axis and the legend, so the line and its Current Time entry
    // appear together or not at all.
    const QDateTime now = Clock::now().toLocalTime();
    auto *head = new QHBoxLayout;
    head->addWidget(MaterialIcons::label(DashboardParts::icon("timeline"), 20, QColor(0x7B1FA2), card));
    head->addWidget(DashboardParts::text(QStringLiteral("Today's Timeline"), card, QStringLiteral("font-weight: 700;")), 1);
    head->addWidget(DashboardParts::text(schoolStart.toString(QStringLiteral("HH:mm")) + QStringLiteral(" - ") +
                                             schoolEnd.toString(QStringLiteral("HH:mm")),
                                         card, QStringLiteral("color: #757575;"), QStringLiteral("timelineRange")));
    v->addLayout(head);
    m_axis = new WhereaboutsTimelineAxis(m_events, schoolStart, schoolEnd, now, card);
    v->addWidget(m_axis);
    // The entries go on over further rows when the card is narrow: held on one row, they made the
    // card (and the dashboard) at least as wide as all five side by side.
    auto *legendHost = new QWidget(card);
    legendHost->setObjectName(QStringLiteral("timelineLegend"));
    auto *legend = new KFlowLayout(legendHost, 12, 6);
    const bool nowShown = nowFraction(now, schoolStart, schoolEnd).has_value();
    // Captures by reference, which holds because it is called only inside this constructor. It
    // records each text in m_legend as it adds the entry, so legendTexts() follows the order
    // shown.
    const auto addLegend = [&](const QString &text, const QColor &color, char16_t icon) {
        auto *entry = new QWidget(legendHost);
        entry->setObjectName(QStringLiteral("legendEntry"));
        auto *row = new QHBoxLayout(entry);
        row->setContentsMargins(0, 0, 0, 0);
        auto *disc = DashboardParts::avatar(MaterialIcons::glyph(icon), Qt::white, color, entry, 16);
        disc->setFont(MaterialIcons::font(11));
        row->addWidget(disc);
        row->addWidget(DashboardParts::text(text, entry, QStringLiteral("font-size: 11px;"), QStringLiteral("legendText")));
        legend->addWidget(entry);
        m_legend << text;
    };
    for (const Kind &k : kinds)
        addLegend(QString::fromLatin1(k.legend), colorOf(QString::fromLatin1(k.type)), DashboardParts::icon(k.icon));
    if (nowShown)
        addLegend(QStringLiteral("Current Time"), kNow, DashboardParts::icon("schedule"));
    v->addWidget(legendHost);
    auto *summary = new QFrame(card);
    summary->setObjectName(QStringLiteral("eventSummary"));
    summary->setStyleSheet(QStringLiteral("#eventSummary { background: #F5F5F5; border-radius: 8px; }"));
    auto *row = new QHBoxLayout(summary);
    const QList<qint64> n = counts(m_events);
    for (int i = 0; i < 4; ++i) {
        auto *box = new QVBoxLayout;
        const QColor color = colorOf(QString::fromLatin1(kinds[i].type));
        auto *number = DashboardParts::text(QString::number(n[i]), summary, QStringLiteral("font-weight: 700; font-size: 18px; color: %1;").arg(DashboardParts::ink(color).name()),
                                            QStringLiteral("eventCount"));
        number->setAlignment(Qt::AlignCenter);
        box->addWidget(number);
        auto *label = DashboardParts::text(QString::fromLatin1(kinds[i].count), summary, QStringLiteral("color: #757575; font-size: 11px;"));
        label->setAlignment(Qt::AlignCenter);
        box->addWidget(label);
        row->addLayout(box, 1);
    }
    v->addWidget(summary);
}

WhereaboutsTimelineAxis::WhereaboutsTimelineAxis(QList<Json> events, QDateTime start, QDateTime end, QDateTime now, QWidget *parent)
    : QWidget(parent), m_start(std::move(start)), m_end(std::move(end)), m_now(std::move(now)) {
    using namespace whereabouts_timeline_widget_detail;
    // An event is kept only when it has a time and fractionOf can place it. The members are used
    // for the day, since start and end were moved from above.
    for (const Json &e : events)
        if (const auto t = timeOf(e))
            if (const auto f = WhereaboutsTimelineWidget::fractionOf(*t, m_start, m_end))
                m_markers.append({*f, typeOf(e)});
    setObjectName(QStringLiteral("timelineAxis"));
    setFixedHeight(80);
    setAccessibleName(QStringLiteral("Today's Timeline"));
}

// Has an entry for every marker kept, also for those the paint leaves out because one of their
// type already stands on that pixel.
QList<double> WhereaboutsTimelineAxis::markerLefts() const {
    QList<double> out;
    for (const Marker &m : m_markers)
        out << markerLeft(m.fraction);
    return out;
}

// The marker's centre on its moment, held in so that the disc and its glow stay whole at the
// day's ends: an arrival at the start (or before it) was drawn half off the left edge.
double WhereaboutsTimelineAxis::markerLeft(double fraction) const {
    const double w = width();
    // At a width of 400, 0.25 gives 90, 0 gives -10 held at 3, and 1 gives 390 held at 377, where
    // the glow runs from 374 to 400. The inner max keeps the upper bound from falling below 3 on a
    // widget narrower than 26, which std::clamp does not allow.
    return std::clamp(fraction * w - 10, 3.0, std::max(3.0, w - 23));
}

std::optional<double> WhereaboutsTimelineAxis::nowLineLeft() const {
    const auto p = WhereaboutsTimelineWidget::nowFraction(m_now, m_start, m_end);
    if (!p)
        return std::nullopt;
    // The line is 2 wide, so taking 1 off centres it: at 11:00 of a 07:30 to 14:30 day the
    // fraction is 0.5, which is 199 at a width of 400.
    return *p * width() - 1;
}

void WhereaboutsTimelineAxis::paintEvent(QPaintEvent *) {
    using namespace whereabouts_timeline_widget_detail;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setClipRect(rect()); // markers at the ends stay inside the widget
    const double w = width();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xE0E0E0));
    p.drawRoundedRect(QRectF(0, 30, w, 4), 2, 2);
    p.setBrush(QColor(0x4CAF50));
    p.drawEllipse(QPointF(4, 32), 4, 4);
    p.setBrush(QColor(0xFF9800));
    p.drawEllipse(QPointF(w - 4, 32), 4, 4);
    const QFont iconFont = MaterialIcons::font(12);
    // One marker of a type per pixel column: those of the same minute lie on one another, and a
    // school's arrivals come in the same few minutes.
    QSet<QPair<int, QString>> drawn;
    for (const Marker &m : m_markers) {
        const double left = markerLeft(m.fraction);
        // Lefts of 89.8 and 90.2 both round to 90, so the second is skipped if its type is the
        // same. Another type at that pixel is still drawn, over the first.
        const QPair<int, QString> place{int(std::lround(left)), m.type};
        if (drawn.contains(place))
            continue;
        drawn.insert(place);
        const QString &type = m.type;
        const QColor color = WhereaboutsTimelineWidget::colorOf(type);
        QColor stem = color;
        stem.setAlphaF(0.5);
        p.setPen(QPen(stem, 2));
        p.drawLine(QPointF(left + 10, 40), QPointF(left + 10, 52));
        QColor glow = color;
        glow.setAlphaF(0.25);
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawEllipse(QRectF(left - 3, 17, 26, 26));
        p.setBrush(color);
        p.setPen(QPen(Qt::white, 2));
        p.drawEllipse(QRectF(left, 20, 20, 20));
        p.setPen(Qt::white);
        p.setFont(iconFont);
        p.drawText(QRectF(left, 20, 20, 20), Qt::AlignCenter, MaterialIcons::glyph(iconOf(type)));
    }
    if (const auto line = nowLineLeft()) {
        QColor glow = kNow;
        glow.setAlphaF(0.25);
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawRect(QRectF(*line - 2, 0, 6, 80));
        p.setBrush(kNow);
        p.drawRect(QRectF(*line, 0, 2, 80));
        // Centres the 60-wide label on the line and holds it inside the widget: a line at 199
        // gives 170, one at 5 gives -24 held at 0. The inner max covers a widget narrower than the
        // label.
        const double labelLeft = std::clamp(*line + 1 - 30, 0.0, std::max(0.0, w - 60));
        p.drawRoundedRect(QRectF(labelLeft, 55, 60, 20), 6, 6);
        QFont f = font();
        f.setBold(true);
        f.setPixelSize(11);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRectF(labelLeft, 55, 60, 20), Qt::AlignCenter, nowText());
    }
}
