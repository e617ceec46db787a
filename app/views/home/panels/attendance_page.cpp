/*
 * Shows one learner's attendance history inside a page frame with an app bar. AttendanceContent
 * starts load() as soon as it is built; load() moves its state from Loading to Failed, Empty or
 * Records, rebuilding the same layout at each step. With records, showRecords() copies them into a
 * shared row list that the callbacks of one painted list read and change. Row heights are worked
 * out apart from the painting, so the height helpers and paintCard must keep the same paddings,
 * fonts and wrap width. Work that resumes after a wait checks that the widget still exists and
 * that the school and sign-in are unchanged.
 */
#include "attendance_page.h"

#include <QDate>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>
#include <memory>

#include "controllers/channels/channel_controller.h"
#include "core/async.h"
#include "core/di.h"
#include "routes/page_registry.h"
#include "services/home/attendance_service.h"
#include "utils/type_util.h"
#include "views/fee_collections/card_list_view.h"
#include "utils/gateway/sent_for.h"
#include "widgets/builders/plain_app_bar.h"
#include "widgets/kit_env.h"
#include "widgets/static/load_failed_view.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"
#include "widgets/text/kit_text.h"
#include "widgets/utils/layout_reset.h"

namespace attendance_page_detail {
// Constructing this constant is what registers the page, so it has no other use in the file. The
// string is the key routes look it up by. A missing name shows as "Learner"; an id that is not a
// number still builds the page, and load() then shows the failure.
const PageRegistry::Add page(QStringLiteral("AttendancePage"), [](const RouteCtx &c) {
    return new AttendancePage(c.argString(QStringLiteral("learnerId")), c.argString(QStringLiteral("name"), QStringLiteral("Learner")));
});

// A date that cannot be read is shown as the record holds it, so the card never loses it. With a
// time of 08:00, 5 March 2024 reads "05/03/2024 - 08:00"; without one the dash is left out too.
QString cardTitle(const AttendanceRecord &r) {
    const QDate d = TypeUtil::dayOf(r.date);
    QString t = d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : r.date;
    if (!r.time.isEmpty())
        t += QStringLiteral(" - ") + r.time;
    return t;
}

// The records as the list shows them: each month's title, then its records. A record's row opens
// to its details when the user picks it.
struct Shown {
    // Points into the records by index, so a month's title and a record can share one row list.
    // The open flag lives here and not in the record, which means a fresh load starts with every
    // card closed.
    struct Row {
        QString title;    // a month's title row when record < 0
        int record = -1;  // into records
        bool open = false;
    };
    QList<AttendanceRecord> records;
    QList<Row> rows;
};

const QColor kInk(0x21, 0x21, 0x21);
const QColor kKeyGrey(0x61, 0x61, 0x61);
const QColor kBorder(0xE0, 0xE0, 0xE0);
const QColor kFocus(0x32, 0x79, 0xB6);
constexpr int kSide = 16;      // the list's margin at either side
constexpr int kGap = 6;        // between cards
constexpr int kPad = 10;       // inside a card, around its header
constexpr int kHeader = 72;    // the header of a card: icon, title, status, tags and badge
constexpr int kTitleRow = 42;  // a month's title
constexpr int kKeyWidth = 140; // the labels of the details

struct Tag {
    QString text;
    QColor colour;
};

// The source tag comes first and is there for every record: anything but "activities" counts as
// roll call. The order matters, because paintCard stops at the first tag that does not fit, so the
// day is the first to go on a narrow card.
QList<Tag> tags(const AttendanceRecord &r) {
    QList<Tag> out{r.sourceTable == QLatin1String("activities") ? Tag{QStringLiteral("Activities"), QColor(0xEF, 0x6C, 0x00)}
                                                                : Tag{QStringLiteral("Roll Call"), QColor(0x00, 0x89, 0x7B)}};
    if (!r.period.isEmpty())
        out << Tag{r.period, QColor(0x1E, 0x88, 0xE5)};
    if (!r.day.isEmpty())
        out << Tag{r.day, QColor(0x8E, 0x24, 0xAA)};
    return out;
}

// The details an opened record shows, those with a value.
QList<QPair<QString, QString>> details(const AttendanceRecord &r) {
    // The order here is the order on the card and in the spoken text. A record with none of these
    // values gives an empty list, which makes its row impossible to open and adds no height.
    const QList<QPair<QString, QString>> all{{QStringLiteral("Description"), r.description}, {QStringLiteral("Time"), r.time},
                                             {QStringLiteral("Teacher"), r.TeacherName},     {QStringLiteral("Class"), r.ClassName},
                                             {QStringLiteral("Reason for Absence"), r.reason}, {QStringLiteral("Period"), r.period},
                                             {QStringLiteral("Day"), r.day}};
    QList<QPair<QString, QString>> out;
    for (const auto &d : all)
        if (!d.second.isEmpty())
            out << d;
    return out;
}

// What a screen reader says for a record: what the card shows, then its details when open.
QString spoken(const AttendanceRecord &r, bool open) {
    // A closed card with a time might read "05/03/2024 - 08:00, Present, Roll Call, press Enter to
    // show details". The hint is added only when there are details, matching the press handler,
    // which ignores a record without them.
    QStringList parts{cardTitle(r), r.status};
    for (const Tag &t : tags(r))
        parts << t.text;
    const auto shown = details(r);
    if (open)
        for (const auto &[label, value] : shown)
            parts << label + QStringLiteral(": ") + value;
    if (!shown.isEmpty())
        parts << (open ? QStringLiteral("press Enter to hide details") : QStringLiteral("press Enter to show details"));
    return parts.join(QStringLiteral(", "));
}

// Zero for px keeps the size of the base font, whether that was set in points or pixels; only the
// weight then changes.
QFont sized(const QFont &base, int px, int weight) {
    QFont f(base);
    if (px > 0)
        f.setPixelSize(px);
    f.setWeight(QFont::Weight(weight));
    return f;
}

// The width a detail's value wraps to in a row this wide: the card's paddings and the labels'
// column taken off.
int valueWidth(int rowWidth) { return std::max(60, rowWidth - 2 * kSide - 2 * (kPad + kPad) - kKeyWidth - 6); }

// Must measure just as paintCard draws: same fonts, same valueWidth, same gap. The 100000 high
// rectangle leaves the wrapped text room to grow, so its true height comes back. If two details
// are 16 and 32 px high, the result is (16 + 6) + (32 + 6) + 10 = 70; the last 10 is the padding
// under them. No details gives 0, without that padding.
int detailsHeight(const AttendanceRecord &r, int rowWidth, const QFont &base) {
    const QFontMetrics key(sized(base, 0, QFont::Bold));
    const QFontMetrics value(base);
    int h = 0;
    for (const auto &[label, text] : details(r))
        h += std::max(key.height(), value.boundingRect(QRect(0, 0, valueWidth(rowWidth), 100000), Qt::TextWordWrap, text).height()) + kGap;
    return h == 0 ? 0 : h + kPad;
}

// A closed card takes 10 + 72 + 10 + 6 = 98 px, the last 6 being the gap to the next card that
// paintCard leaves unpainted. With 70 px of details the open card takes 168.
int heightOf(const Shown &shown, int row, int width, const QFont &base) {
    const Shown::Row &r = shown.rows[row];
    if (r.record < 0)
        return kTitleRow;
    int h = kPad + kHeader + kPad + kGap;
    if (r.open)
        h += detailsHeight(shown.records[r.record], width, base);
    return h;
}

void paintTitle(QPainter *p, const QRect &r, const QString &title) {
    // The font is set before the metrics are taken from the painter, so the title is cut to fit at
    // the size it is drawn in.
    p->setFont(sized(p->font(), 16, QFont::DemiBold));
    p->setPen(kInk);
    p->drawText(r.adjusted(kSide + 4, 12, -kSide, -kGap), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(p->font()).elidedText(title, Qt::ElideRight, r.width() - 2 * kSide));
}

// A record's card: a tinted present or absent mark, the date and time, the status, the source,
// period and day tags and the status badge; an opened card shows its details under a shaded header.
void paintCard(QPainter *p, const QRect &r, const AttendanceRecord &rec, bool open, bool current) {
    // The painter's font on entry is the base for all text here. heightOf measures with the list's
    // font, so the two have to be the same or opened details would not fit their row.
    const QFont base = p->font();
    const bool present = rec.isPresent();
    const QRect box = r.adjusted(kSide, 0, -kSide, -kGap);
    QPainterPath card;
    // The half pixel inset puts the one-pixel border on whole pixels instead of across two.
    card.addRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p->fillPath(card, Qt::white);
    p->setPen(QPen(current ? kFocus : kBorder, current ? 2 : 1));
    p->drawPath(card);

    const QRect head(box.left() + kPad, box.top() + kPad, box.width() - 2 * kPad, kHeader);
    if (open) {
        QPainterPath shade;
        shade.addRoundedRect(QRectF(head), 4, 4);
        p->fillPath(shade, QColor(0xEE, 0xEE, 0xEE));
    }
    // The mark.
    const QRect mark(head.left() + 8, head.center().y() - 13, 26, 26);
    QPainterPath tint;
    tint.addRoundedRect(QRectF(mark), 6, 6);
    p->fillPath(tint, present ? QColor(0xE8, 0xF5, 0xE9) : QColor(0xFF, 0xEB, 0xEE));
    p->setFont(MaterialIcons::font(24));
    p->setPen(present ? QColor(0x2E, 0x7D, 0x32) : QColor(0xC6, 0x28, 0x28));
    p->drawText(mark, Qt::AlignCenter, MaterialIcons::glyph(present ? MaterialIcons::checkCircle : MaterialIcons::cancel));

    // The badge.
    const QFont badgeFont = sized(base, 0, QFont::Bold);
    // The badge is measured before the text because it is never cut: title, status and tags get
    // what is left. In a row 600 wide starting at 0, the header runs from 26 to 573 and the mark
    // ends at 59, so text starts at 71. A status 50 px wide makes a badge of 74 starting at 491,
    // which leaves 491 - 12 - 71 = 408 for the text.
    const int badgeWidth = QFontMetrics(badgeFont).horizontalAdvance(rec.status) + 24;
    const QRect badge(head.right() - 8 - badgeWidth, head.center().y() - 14, badgeWidth, 28);
    QPainterPath pill;
    pill.addRoundedRect(QRectF(badge), 10, 10);
    p->fillPath(pill, present ? QColor(0x43, 0xA0, 0x47) : QColor(0xE5, 0x39, 0x35));
    p->setFont(badgeFont);
    p->setPen(Qt::white);
    p->drawText(badge, Qt::AlignCenter, rec.status);

    // Title, status and tags.
    const int left = mark.right() + 12;
    const int width = badge.left() - 12 - left;
    const int mid = head.center().y();
    const QFont titleFont = sized(base, 0, QFont::DemiBold);
    const int lineH = QFontMetrics(base).height();
    p->setFont(titleFont);
    p->setPen(kInk);
    // Three lines are stacked around the header's middle: the title 20 px above it, the status on
    // it and the tags about 19 px below. Changing kHeader or the font size affects whether they
    // stay apart.
    p->drawText(QRect(left, mid - lineH / 2 - 20, width, lineH), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(titleFont).elidedText(cardTitle(rec), Qt::ElideRight, width));
    p->setFont(base);
    p->drawText(QRect(left, mid - lineH / 2, width, lineH), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(base).elidedText(rec.status, Qt::ElideRight, width));
    const QFont tagFont = sized(base, 11, QFont::Normal);
    const QFontMetrics tagMetrics(tagFont);
    p->setFont(tagFont);
    int x = left;
    const int tagH = tagMetrics.height() + 2;
    for (const Tag &t : tags(rec)) {
        const int w = tagMetrics.horizontalAdvance(t.text) + 14;
        // Tags are dropped whole rather than cut short. The loop ends here, so a shorter tag
        // further on is not tried either.
        if (x + w > left + width)
            break;
        const QRectF chip(x + 0.5, mid + 19 - tagH / 2 + 0.5, w - 1, tagH - 1);
        p->setPen(QPen(t.colour, 1));
        // drawRoundedRect fills with the current brush, so it is cleared to leave just the
        // outline.
        p->setBrush(Qt::NoBrush);
        p->drawRoundedRect(chip, 4, 4);
        p->drawText(chip, Qt::AlignCenter, t.text);
        x += w + 6;
    }
    if (!open)
        return;

    // The details: a bold grey label column and the values wrapped beside it.
    const QFont keyFont = sized(base, 0, QFont::Bold);
    const QFontMetrics keyMetrics(keyFont);
    const int keyLeft = head.left() + kPad;
    const int valueLeft = keyLeft + kKeyWidth + 6;
    const int valueW = valueWidth(r.width());
    // QRect::bottom() is the last row inside the rectangle, hence the 1. The details so start 92
    // px below the row's top, and heightOf counts on that.
    int y = head.bottom() + 1 + kPad;
    for (const auto &[label, value] : details(rec)) {
        const QRect text = QFontMetrics(base).boundingRect(QRect(valueLeft, y, valueW, 100000), Qt::TextWordWrap, value);
        const int h = std::max(keyMetrics.height(), text.height());
        p->setFont(keyFont);
        p->setPen(kKeyGrey);
        p->drawText(QRect(keyLeft, y, kKeyWidth, keyMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    keyMetrics.elidedText(label + QStringLiteral(":"), Qt::ElideRight, kKeyWidth));
        p->setFont(base);
        p->setPen(kInk);
        p->drawText(QRect(valueLeft, y, valueW, h), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, value);
        // The same step as in detailsHeight: the taller of label and value, plus the gap.
        y += h + kGap;
    }
}
} // namespace attendance_page_detail

AttendanceContent::AttendanceContent(QString learnerId, QString learnerName, QWidget *parent)
    : QWidget(parent), m_learnerId(std::move(learnerId)), m_learnerName(std::move(learnerName)) {
    setObjectName(QStringLiteral("attendanceContent"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    // The task runs at once up to its first wait, so m_layout has to be set by now. The spinner is
    // in place when the constructor returns, and for an id that is not a number the failure view
    // already is.
    fireAndForget(load(), QStringLiteral("Attendance"));
}

// Holds text for the Failed and Empty states. A load under way does not clear it, so after a retry
// the earlier text stays until the outcome is known; read it together with state().
QString AttendanceContent::message() const { return m_message; }

QCoro::Task<> AttendanceContent::load() {
    // The page can be closed while the request is out. This pointer then turns null, and no member
    // may be touched after the wait before it has been checked.
    QPointer alive(this);
    LayoutReset::clear(m_layout);
    m_state = State::Loading;
    auto *spinner = new QProgressBar(this);
    spinner->setObjectName(QStringLiteral("attendanceSpinner"));
    spinner->setAccessibleName(QStringLiteral("Loading…"));
    spinner->setRange(0, 0);
    spinner->setMaximumWidth(200);
    m_layout->addWidget(spinner, 0, Qt::AlignCenter);
    bool ok = false;
    // An id that is not a number is refused here without a request. The branch sets only the error
    // and relies on a new Load not being ok.
    const qint64 id = m_learnerId.trimmed().toLongLong(&ok);
    AttendanceService::Load result;
    if (!ok) {
        result.error = QStringLiteral("Failed to load attendance data: the learner id is not a number");
    } else {
        auto *channels = Di::tryFind<ChannelController>();
        // Without a channel controller the school id is empty and the request is still made.
        const QString sid = channels ? channels->selectedChannel.get().ChannelID : QString();
        // Taken before the wait, so that stillHere() compares the school and user at the time of
        // asking with those at the time of the answer.
        const SentFor sentFor = SentFor::now();
        result = co_await AttendanceService::fetchLearnerAttendance(id, sid);
        if (!alive)
            co_return;
        if (!sentFor.stillHere()) {
            // The last school's child: its records are not shown at the school chosen since.
            result = AttendanceService::Load{};
            result.error = QStringLiteral("another school or sign-in was chosen meanwhile");
        }
    }
    LayoutReset::clear(m_layout);
    m_records = result.records;
    // A failed read must be told from an empty list, so this test comes before the one for no
    // records. The other way round, a failed request could claim the learner has no history.
    if (!result.ok) {
        m_state = State::Failed;
        // The service's error leads with its own "Failed to load attendance data: "; the page's lead
        // says that already, so only the cause follows it.
        QString cause = result.error;
        const QLatin1String serviceLead("Failed to load attendance data: ");
        // "Failed to load attendance data: the learner id is not a number" becomes "Error loading
        // attendance data: the learner id is not a number". An error without that lead, such as
        // the one for a changed school, is added whole.
        if (cause.startsWith(serviceLead))
            cause.remove(0, serviceLead.size());
        m_message = QStringLiteral("Error loading attendance data: ") + cause;
        // A failure, not an empty history: Retry asks again.
        LoadFailedOptions o;
        o.objectName = QStringLiteral("attendanceLoadFailed");
        o.messageName = QStringLiteral("attendanceMessage");
        o.retryName = QStringLiteral("attendanceRetry");
        o.retryAccessibleName = QStringLiteral("Retry loading attendance");
        o.fill = true;
        KTextStyle red;
        red.color = KitColors::red;
        red.size = 15;
        red.weight = 500;
        o.messageStyle = red;
        QPointer<AttendanceContent> self(this);
        o.onRetry = [self] {
            if (self)
                fireAndForget(self->load(), QStringLiteral("Attendance"));
        };
        m_layout->addWidget(new LoadFailedView(m_message, o, this), 1);
        co_return;
    }
    if (m_records.isEmpty()) {
        m_state = State::Empty;
        m_message = QStringLiteral("No attendance records found for this learner.");
        auto *l = new QLabel(m_message, this);
        l->setObjectName(QStringLiteral("attendanceMessage"));
        l->setAlignment(Qt::AlignCenter);
        m_layout->addWidget(l, 1);
        co_return;
    }
    m_state = State::Records;
    m_message.clear();
    showRecords();
}

void AttendanceContent::showRecords() {
    using namespace attendance_page_detail;
    // The learner and the summary stay above the records.
    auto *col = new QWidget(this);
    auto *l = new QVBoxLayout(col);
    l->setContentsMargins(16, 16, 16, 4);
    auto *lead = new QLabel(QStringLiteral("Attendance Record for"), col);
    lead->setStyleSheet(QStringLiteral("color: %1;").arg(KitColors::mutedText.name()));
    l->addWidget(lead);
    // Needs at least one record; load() returns on an empty list before it gets here.
    const AttendanceRecord &first = m_records.first();
    // The record's own name is used only when it has both parts; otherwise the name the page was
    // opened with stands in, so half a name is not shown.
    const QString name = first.LearnerName.isEmpty() || first.LearnerSurname.isEmpty()
                             ? m_learnerName
                             : first.LearnerName + QLatin1Char(' ') + first.LearnerSurname;
    QLabel *heading = KitText::plainLabel(name, col);
    heading->setObjectName(QStringLiteral("attendanceName"));
    heading->setWordWrap(true);
    heading->setStyleSheet(QStringLiteral("font-size: 22px; font-weight: bold;"));
    l->addWidget(heading);

    const AttendanceHistory::Summary s = AttendanceHistory::summarize(m_records);
    auto *summary = new QFrame(col);
    summary->setObjectName(QStringLiteral("attendanceSummary"));
    // The selector names the frame itself, so the background and rounding do not spread to the
    // labels in it. It has to match the object name set above.
    summary->setStyleSheet(QStringLiteral("#attendanceSummary { background: white; border-radius: 10px; }"));
    auto *sl = new QHBoxLayout(summary);
    const QList<std::tuple<QString, QString, const char *, const char *>> figures{
        {QString::number(s.present), QStringLiteral("Present"), "#2E7D32", "summaryPresent"},
        {QString::number(s.absent), QStringLiteral("Absent"), "#C62828", "summaryAbsent"},
        {s.rate, QStringLiteral("Attendance Rate"), "#1565C0", "summaryRate"}};
    for (const auto &[value, label, colour, name] : figures) {
        auto *cell = new QVBoxLayout;
        auto *v = new QLabel(value, summary);
        v->setObjectName(QString::fromLatin1(name));
        v->setAlignment(Qt::AlignCenter);
        v->setStyleSheet(QStringLiteral("font-size: 24px; font-weight: bold; color: %1;").arg(QLatin1String(colour)));
        cell->addWidget(v);
        auto *t = new QLabel(label, summary);
        t->setAlignment(Qt::AlignCenter);
        cell->addWidget(t);
        sl->addLayout(cell, 1);
    }
    l->addWidget(summary);
    m_layout->addWidget(col);

    // The records: one list of painted rows however long the history is.
    auto shown = std::make_shared<Shown>();
    // Months of two and one records give five rows: title, record 0, record 1, title, record 2.
    // The callbacks below each hold the shared pointer, which keeps this copy alive as long as the
    // list can call them, whatever m_records becomes.
    for (const auto &[key, records] : AttendanceHistory::monthGroups(m_records)) {
        shown->rows << Shown::Row{AttendanceHistory::groupTitle(key)};
        for (const AttendanceRecord &r : records) {
            // The size is read before the record is appended, so it is the index that record is
            // about to get. Swapping these two lines would make every row point one record too
            // far.
            shown->rows << Shown::Row{QString(), int(shown->records.size())};
            shown->records << r;
        }
    }
    auto *list = new CardListView(QStringLiteral("Attendance records"), this);
    list->setObjectName(QStringLiteral("attendanceRecords"));
    list->setMinimumHeight(0);
    list->cards()->count = [shown] { return int(shown->rows.size()); };
    list->cards()->text = [shown](int row) {
        if (row < 0 || row >= shown->rows.size())
            return QString();
        const Shown::Row &r = shown->rows[row];
        return r.record < 0 ? r.title : spoken(shown->records[r.record], r.open);
    };
    // Month titles cannot be picked; they are the rows whose record is below 0.
    list->cards()->pickable = [shown](int row) { return row >= 0 && row < shown->rows.size() && shown->rows[row].record >= 0; };
    list->setRowHeights([shown, list](int row, int width) {
        return row < shown->rows.size() ? heightOf(*shown, row, width, list->font()) : 0;
    });
    list->paintRow = [shown](QPainter *p, const QRect &r, int row, bool current) {
        if (row >= shown->rows.size())
            return;
        const Shown::Row &item = shown->rows[row];
        if (item.record < 0)
            paintTitle(p, r, item.title);
        else
            paintCard(p, r, shown->records[item.record], item.open, current);
    };
    // Picking a record opens or closes its details.
    list->onRowPressed = [shown, list](int row) {
        Shown::Row &item = shown->rows[row];
        if (item.record < 0 || details(shown->records[item.record]).isEmpty())
            return;
        // The order counts: the flag changes first, then the list takes up the new heights, and
        // only then does it scroll, so that an opened card is brought into view at its full size.
        item.open = !item.open;
        list->rowsResized();
        const QModelIndex at = list->cards()->index(row);
        list->scrollTo(at);
        emit list->cards()->dataChanged(at, at); // its spoken text changed
    };
    list->cards()->reload();
    m_layout->addWidget(list, 1);
    // The summary ends where the cards end, beside the list's scroll bar when it has one.
    QScrollBar *bar = list->verticalScrollBar();
    // A maximum above 0 means the list overflows and shows its bar. With a bar 14 px wide the
    // right margin goes from 16 to 30, and back when the range shrinks to 0. Using col as the
    // context ends the connection with it, so l is not used after its widget is gone.
    connect(bar, &QScrollBar::rangeChanged, col, [l, bar](int, int max) {
        l->setContentsMargins(16, 16, 16 + (max > 0 ? bar->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, bar) : 0), 4);
    });
}

QString AttendancePage::title(const QString &learnerName) {
    // The name and "'s" stay the same in each language and just the last word changes: "Learner's
    // Attendance" or "Learner's Bywoning".
    return learnerName + QStringLiteral("'s ") +
           KitEnv::localized(QStringLiteral("Attendance"), QStringLiteral("Bywoning"), QStringLiteral("Ukuthamela"));
}

AttendancePage::AttendancePage(QString learnerId, QString learnerName, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("attendancePage"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    auto *area = new QWidget;
    area->setObjectName(QStringLiteral("attendanceArea"));
    area->setAttribute(Qt::WA_StyledBackground, true);
    area->setStyleSheet(QStringLiteral("#attendanceArea { background: #ECEFF1; }"));
    // A page column in a wide window: across 1920 px a record's status stood a window's width from its date.
    auto *al = new QHBoxLayout(area);
    al->setContentsMargins(0, 0, 0, 0);
    al->setSpacing(0);
    m_content = new AttendanceContent(learnerId, learnerName, area);
    m_content->setMaximumWidth(KitLayout::maxPageWidth);
    // The stretches of 0 on both sides take no room while the content is under its maximum width.
    // Once it reaches that, the space left over goes to them equally and the content stays
    // centred.
    al->addStretch(0);
    al->addWidget(m_content, 1);
    al->addStretch(0);
    l->addWidget(new PlainAppBar(title(learnerName), true, {}, this));
    l->addWidget(area, 1);
}
