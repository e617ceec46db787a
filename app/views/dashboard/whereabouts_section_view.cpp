/*
 * Builds the section that shows where learners are: count cards per status, a timeline, a grade
 * filter and up to ten learner cards, with a sheet for the full list. setData stores a new state
 * and rebuild replaces every control. Filter choices are not stored on a click: the controls call
 * an action, and m_status and m_grade_ change when setData brings the new values. Grid cards and
 * sheet rows are drawn by the same paintCard from a WhereaboutsListModel, which loads a photo when
 * a paint first asks for it and announces it with dataChanged.
 */
#include "whereabouts_section_view.h"

#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "core/async.h"
#include "core/settings.h"
#include "models/dashboard/section_values.h"
#include "services/learners/school_directory.h"
#include "utils/formatters.h"
#include "utils/image_cache/default_cache_manager.h"
#include "utils/image_cache/disk_image_cache.h"
#include "views/dashboard/dashboard_parts.h"
#include "views/dashboard/whereabouts_timeline_widget.h"
#include "widgets/kit_modal.h"
#include "widgets/safe_image.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"
#include "widgets/utils/layout_reset.h"

namespace whereabouts_section_view_detail {
// Shared by the grid's buttons and the sheet's rows. The fixed offsets in paintCard are laid out
// for it: at 64 the card is 60 high, the avatar takes 40 of that, and the text lines start 10 and
// 32 below the card's top.
constexpr int kCardHeight = 64;

// Only a null badge falls back to the status, so "signed_out" becomes "SIGNED_OUT"; a badge that
// is empty but not null is used as it is.
QString badgeText(const WhereaboutsStatus &l) { return l.statusBadge.isNull() ? l.status.toUpper() : l.statusBadge; }

// One learner's card: avatar (photo or initials), the name, grade and admission number, the badge.
void paintCard(QPainter *p, const QRect &r, const WhereaboutsStatus &l, const QPixmap &photo, const QFont &base, bool focused) {
    // In the list one painter draws row after row, so the pen, brush, font and clip set here must
    // not carry over into the next row.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QColor color = SectionValues::whereaboutsColor(l.status);
    // The inset keeps the border, 2 pixels wide when focused, inside the row's own rectangle.
    const QRectF card = QRectF(r).adjusted(2, 2, -2, -2);
    p->setPen(QPen(focused ? QColor(0x1976D2) : KitColors::withAlpha(color, 0.35), focused ? 2 : 1));
    p->setBrush(Qt::white);
    p->drawRoundedRect(card, 10, 10);
    const QRectF avatar(card.left() + 10, card.center().y() - 20, 40, 40);
    if (!photo.isNull()) {
        QPainterPath clip;
        clip.addEllipse(avatar);
        p->setClipPath(clip);
        p->drawPixmap(avatar.toRect(), photo);
        // The badge and the text lie outside the circle and would not appear if the clip stayed
        // on.
        p->setClipping(false);
    } else {
        p->setPen(Qt::NoPen);
        p->setBrush(KitColors::withAlpha(color, 0.15));
        p->drawEllipse(avatar);
        QFont f = base;
        f.setBold(true);
        p->setFont(f);
        p->setPen(color);
        p->drawText(avatar, Qt::AlignCenter, WhereaboutsSectionView::initials(l));
    }
    QFont bold = base;
    bold.setBold(true);
    const QString badge = badgeText(l);
    QFont small = base;
    small.setPixelSize(11);
    // Measured with the same small font the badge is drawn in, plus 8 pixels on either side. The
    // badge is placed first, from the right edge, and the name gets what is left.
    const int badgeWidth = QFontMetrics(small).horizontalAdvance(badge) + 16;
    const QRectF badgeRect(card.right() - 10 - badgeWidth, card.center().y() - 11, badgeWidth, 22);
    p->setPen(Qt::NoPen);
    p->setBrush(KitColors::withAlpha(color, 0.15));
    p->drawRoundedRect(badgeRect, 11, 11);
    p->setFont(small);
    p->setPen(color);
    p->drawText(badgeRect, Qt::AlignCenter, badge);
    const double textLeft = avatar.right() + 10;
    // In a row 300 wide the card runs from 2 to 298. A badge 70 wide starts at 218 and the text at
    // 62, which leaves 218 - 8 - 62 = 148 for the name. The lower limit of zero covers a badge so
    // long that nothing is left.
    const double textWidth = std::max(0.0, badgeRect.left() - 8 - textLeft);
    p->setFont(bold);
    p->setPen(QColor(0x212121));
    p->drawText(QRectF(textLeft, card.top() + 10, textWidth, 20), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(bold).elidedText(l.fullName(), Qt::ElideRight, int(textWidth)));
    p->setFont(small);
    p->setPen(QColor(0x757575));
    p->drawText(QRectF(textLeft, card.top() + 32, textWidth, 18), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(small).elidedText(QStringLiteral("Grade ") + l.grade + QStringLiteral(" • ") + l.admissionNumber,
                                               Qt::ElideRight, int(textWidth)));
    p->restore();
}

class CardDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The same size for every row, which the sheet's list depends on because it sets uniform item
    // sizes.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return {300, kCardHeight}; }
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        // The cast is not checked, so this delegate belongs only on a view whose model is a
        // WhereaboutsListModel itself; with a proxy model in between the pointer would be wrong.
        const auto *model = static_cast<const WhereaboutsListModel *>(index.model());
        paintCard(p, option.rect, model->learner(index.row()), SafeImage::trueColoursIn(model->photo(index.row()), option.widget),
                  option.font, option.state & QStyle::State_HasFocus);
    }
};

// A learner card in the section: a button that paints the card.
class CardButton : public QPushButton {
public:
    // The button remembers a row number, not a learner, and sets its spoken name once. That holds
    // because the model takes its learners at construction and their order does not change
    // afterwards.
    CardButton(const WhereaboutsListModel *model, int row, QWidget *parent) : QPushButton(parent), m_model(model), m_row(row) {
        setObjectName(QStringLiteral("learnerCard"));
        setAccessibleName(WhereaboutsSectionView::spokenCard(model->learner(row)));
        setFixedHeight(kCardHeight);
        setFocusPolicy(Qt::StrongFocus);
        // This is how a photo that arrives after the first paint gets onto the card. A change from
        // row 3 to row 3 repaints the card of row 3 and leaves its neighbours alone.
        connect(model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex &from, const QModelIndex &to) {
            if (m_row >= from.row() && m_row <= to.row())
                update();
        });
    }

protected:
    // The button's own drawing is replaced entirely, so the focus border has to come from
    // paintCard.
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        paintCard(&p, rect(), m_model->learner(m_row), SafeImage::trueColoursIn(m_model->photo(m_row), this), font(), hasFocus());
    }

private:
    // Not owned: learnerList makes the model a child of the same grid that holds the cards.
    const WhereaboutsListModel *m_model;
    int m_row;
};
} // namespace whereabouts_section_view_detail

WhereaboutsListModel::WhereaboutsListModel(QList<WhereaboutsStatus> learners, QObject *parent)
    : QAbstractListModel(parent), m_learners(std::move(learners)) {}

// Rows in a flat list have no children, so a valid parent is answered with zero.
int WhereaboutsListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_learners.size()); }

QVariant WhereaboutsListModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= m_learners.size())
        return {};
    if (role == Qt::DisplayRole)
        return m_learners[index.row()].fullName();
    if (role == Qt::AccessibleTextRole) // the painted card, not the name alone
        return WhereaboutsSectionView::spokenCard(m_learners[index.row()]);
    return {};
}

// Answers at once and does not wait for a file. The first call for an address queues load and
// returns a null pixmap, so paintCard draws the initials; when load has stored the picture, its
// dataChanged causes a repaint that calls this again and finds it in m_photos.
QPixmap WhereaboutsListModel::photo(int row) const {
    const WhereaboutsStatus &l = m_learners[row];
    if (l.photo.isEmpty())
        return {};
    const QString address = WhereaboutsSectionView::photoAddress(l.photo, SchoolDirectory::selectedSid());
    if (address.isEmpty())
        return {};
    const auto it = m_photos.constFind(address);
    if (it != m_photos.constEnd())
        return it.value();
    // The address is noted before loading starts and stays noted if loading fails. Repaints
    // therefore do not ask again, learners with the same file share one request, and a failed
    // photo leaves the initials for as long as this model lives.
    if (!m_requested.contains(address)) {
        m_requested.insert(address);
        // Asked for from a paint: read and decoded after it.
        auto *self = const_cast<WhereaboutsListModel *>(this);
        // The model is the context object, so a queued call is dropped if the model is destroyed
        // before its turn comes.
        QMetaObject::invokeMethod(
            self, [self, address] { fireAndForget(self->load(address), QStringLiteral("learner photo")); }, Qt::QueuedConnection);
    }
    return {};
}

QCoro::Task<> WhereaboutsListModel::load(QString address) {
    // The model can be destroyed while either co_await is pending, for example by a rebuild of the
    // section. The pointer then turns null, so it is tested after each wait before a member is
    // touched.
    QPointer alive(this);
    QByteArray bytes;
    try {
        bytes = co_await DefaultCacheManager::instance().getFile(QUrl(address));
    } catch (const std::exception &) {
        co_return; // the initials stay
    }
    if (!alive)
        co_return;
    // Decoded on a worker at the card's size: never a phone photo whole on the window's thread.
    const QImage picture = co_await SafeImage::decodeCoveringOffThread(bytes, QSize(80, 80));
    if (!alive || picture.isNull())
        co_return;
    // 80 is twice the avatar's 40 pixels, which keeps detail on denser screens. The picture must
    // be stored before dataChanged is emitted, because the repaint looks for it in m_photos.
    m_photos.insert(address, QPixmap::fromImage(picture.scaled(80, 80, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)));
    // Several learners may share the file, so each matching row is announced. The address is
    // worked out again with the school selected now; if that changed during the load, no row
    // matches and the picture just stays stored.
    for (int i = 0; i < m_learners.size(); ++i)
        if (!m_learners[i].photo.isEmpty() && WhereaboutsSectionView::photoAddress(m_learners[i].photo, SchoolDirectory::selectedSid()) == address)
            emit dataChanged(index(i), index(i));
}

// Builds the photo's address from the configured base, the school and the file name. An empty
// result means there is no usable photo, and photo() then requests nothing. For school "12" and
// the file " photo 1.jpg " the part after the base is "channels/12/Fotos/photo%201.jpg".
QString WhereaboutsSectionView::photoAddress(const QString &photo, const QString &schoolId) {
    const QString file = photo.trimmed();
    // A plain file name only: nothing from the reply steers the address elsewhere.
    if (file.isEmpty() || file.contains(QLatin1Char('/')) || file.contains(QLatin1Char('\\')) || file.contains(QLatin1Char(':')) ||
        file == QLatin1String("..") || file.contains(QLatin1Char('?')) || file.contains(QLatin1Char('#')) || schoolId.isEmpty())
        return QString();
    QString base = Settings::get(QStringLiteral("dashboard_uploads_base"), QStringLiteral("https://quorvale.app/api/uploads/")).trimmed();
    // The setting may be written without its final slash, and "channels/" would then run into the
    // last part of the base.
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    // Encoding keeps characters with a meaning in addresses as part of the name: "50%.jpg" becomes
    // "50%25.jpg".
    return base + QStringLiteral("channels/") + schoolId + QStringLiteral("/Fotos/") + QString::fromUtf8(QUrl::toPercentEncoding(file));
}

// The painted cards hold no text a screen reader could find, so both CardButton and the model's
// accessible text use this. Status "present" without a badge, grade 7 and number 1042 give the
// name followed by ": PRESENT, Grade 7, 1042"; a blank number is left out together with its comma.
QString WhereaboutsSectionView::spokenCard(const WhereaboutsStatus &l) {
    QString spoken = l.fullName().trimmed() + QStringLiteral(": ") + whereabouts_section_view_detail::badgeText(l) +
                     QStringLiteral(", Grade ") + l.grade;
    if (!l.admissionNumber.trimmed().isEmpty())
        spoken += QStringLiteral(", ") + l.admissionNumber.trimmed();
    return spoken;
}

// Each missing part becomes a question mark, so a learner with a name starting with "a" and no
// surname gets "A?".
QString WhereaboutsSectionView::initials(const WhereaboutsStatus &l) {
    const QString first = l.name.trimmed().isEmpty() ? QStringLiteral("?") : Formatters::firstLetter(l.name.trimmed());
    const QString second = l.surname.trimmed().isEmpty() ? QStringLiteral("?") : Formatters::firstLetter(l.surname.trimmed());
    return (first + second).toUpper();
}

// One learner can give up to three events: an arrival, a sign-out and a sign-in. A time that is
// not set adds nothing, and the sign-out also needs the current status to be "signed_out".
QList<Json> WhereaboutsSectionView::timelineEvents(const QList<WhereaboutsStatus> &learners) {
    // The time is kept beside the JSON so that sorting compares moments and not text: 08:00+02:00
    // comes before 07:00Z, although its text sorts after it.
    struct Event {
        Json json;
        QDateTime time;
    };
    QList<Event> events;
    // With its zone ("Z" or the offset) when it has one, so that the timeline reads the same moment.
    const auto iso = [](const QDateTime &t) { return t.toString(Qt::ISODateWithMs); };
    for (const WhereaboutsStatus &l : learners) {
        if (l.arrivalTime)
            events << Event{Json{{"type", l.isLateArrival ? "late_arrival" : "arrival"}, {"time", iso(*l.arrivalTime)}, {"learner_name", l.name}},
                            *l.arrivalTime};
        if (l.status == QLatin1String("signed_out") && l.signOutTime)
            events << Event{Json{{"type", "sign_out"}, {"time", iso(*l.signOutTime)}, {"learner_name", l.name}}, *l.signOutTime};
        if (l.signInTime)
            events << Event{Json{{"type", "sign_in"}, {"time", iso(*l.signInTime)}, {"learner_name", l.name}}, *l.signInTime};
    }
    // The stable sort keeps events of the same moment in the order they were added: by learner,
    // and for one learner arrival, sign-out, sign-in.
    std::stable_sort(events.begin(), events.end(), [](const Event &a, const Event &b) { return a.time < b.time; });
    QList<Json> out;
    for (const Event &e : events)
        out << e.json;
    return out;
}

// The limits belong to the lower step: 600 gives 2 columns and 601 gives 3, 1200 still gives 3 and
// 1201 gives 5, which puts all five count cards on one line.
int WhereaboutsSectionView::cardColumns(int windowWidth) {
    if (windowWidth > 1200)
        return 5;
    return windowWidth > 600 ? 3 : 2;
}

WhereaboutsSectionView::WhereaboutsSectionView(Actions actions, QWidget *parent)
    : QWidget(parent), m_actions(std::move(actions)), m_column(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("whereaboutsSection"));
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(12);
    rebuild();
}

void WhereaboutsSectionView::setData(const std::optional<WhereaboutsSummary> &summary, const QList<WhereaboutsStatus> &learners,
                                     const QString &status, const QString &grade) {
    // A rebuild destroys every control, which would close an open grade list and load the photos
    // again into a new model, so unchanged data must not cause one.
    if (m_built && summary == m_summary && learners == m_learners && status == m_status && grade == m_grade_)
        return;
    m_summary = summary;
    m_learners = learners;
    m_status = status;
    m_grade_ = grade;
    rebuild();
}

void WhereaboutsSectionView::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    // Grid positions are fixed when the cards are added, so a different number of columns needs a
    // rebuild. rebuild stores both numbers, and further resizing within the same range does
    // nothing.
    const int width = window()->width();
    if (cardColumns(width) != m_columns || learnerColumns(width) != m_learnerColumns)
        rebuild();
}

// Null for an unknown key and while there is no summary. The pointer is good only until the next
// rebuild.
QPushButton *WhereaboutsSectionView::countCard(const QString &statusKey) const { return m_countCards.value(statusKey); }

int WhereaboutsSectionView::learnerCardCount() const {
    return m_learnerGrid ? int(m_learnerGrid->findChildren<QPushButton *>(QStringLiteral("learnerCard")).size()) : 0;
}

void WhereaboutsSectionView::rebuild() {
    // A status card or the grade filter chosen from the keyboard rebuilds the section: the
    // keyboard went with the old controls (onto the first card, whose Space cleared the filter).
    m_keyboard.note();
    m_built = true;
    // countCards and learnerList divide by these numbers to place their cards, so they are set
    // before either runs.
    m_columns = cardColumns(window()->width());
    m_learnerColumns = learnerColumns(window()->width());
    // These point at widgets about to be cleared. The clear button, the "View All" button and the
    // learner grid are not built every time, so their pointers have to be null unless this run
    // makes them.
    m_countCards.clear();
    m_grade = nullptr;
    m_clear = nullptr;
    m_viewAll = nullptr;
    m_learnerGrid = nullptr;
    LayoutReset::clear(m_column);
    if (m_summary)
        m_column->addWidget(countCards());
    m_column->addWidget(new WhereaboutsTimelineWidget(timelineEvents(m_learners), WhereaboutsTimelineWidget::defaultSchoolStart(),
                                                      WhereaboutsTimelineWidget::defaultSchoolEnd(), this));
    m_column->addWidget(filters());
    m_column->addWidget(learnerList());
    // This comes last because the new controls must exist before the keyboard can return to one.
    // The pair names the grade filter beside the clear button, which is not built once both
    // filters are "all".
    m_keyboard.restore({{QStringLiteral("clearFilters"), QStringLiteral("gradeFilter")}});
}

// Reads m_summary without testing it, so it may be called only when there is a summary, as rebuild
// does.
QWidget *WhereaboutsSectionView::countCards() {
    auto *box = new QWidget(this);
    box->setObjectName(QStringLiteral("countCards"));
    auto *grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    const struct {
        const char *label;
        int count;
        QColor color;
        const char *icon;
        const char *status;
    } cards[] = {{"Total Learners", m_summary->totalLearners, QColor(0x1976D2), "groups", "all"},
                 {"Present", m_summary->present, SectionValues::whereaboutsColor(QStringLiteral("present")), "check_circle", "present"},
                 {"Absent", m_summary->absent, SectionValues::whereaboutsColor(QStringLiteral("absent")), "cancel", "absent"},
                 {"Signed Out", m_summary->signedOut, SectionValues::whereaboutsColor(QStringLiteral("signed_out")), "exit_to_app", "signed_out"},
                 {"Late Arrivals", m_summary->lateArrivals, SectionValues::whereaboutsColor(QStringLiteral("late_arrival")), "access_time",
                  "late_arrival"}};
    int i = 0;
    for (const auto &c : cards) {
        const QString key = QString::fromLatin1(c.status);
        const bool selected = key == m_status;
        const QString label = QString::fromLatin1(c.label);
        // What a click sends is settled when the card is built. With m_status "absent", the Absent
        // card sends "all" and so lifts the filter, while the Present card sends "present". A new
        // status arrives through setData, which builds the cards again with fresh values.
        auto *card = DashboardParts::tapRow(box, QStringLiteral("countCard"), label + QStringLiteral(": ") + QString::number(c.count), true,
                                            [this, key, selected] {
                                                // The local copy keeps the function alive through
                                                // the call, even if the call leads to this section
                                                // being torn down.
                                                const auto f = m_actions.setStatus;
                                                if (f)
                                                    f(selected || key == QLatin1String("all") ? QStringLiteral("all") : key);
                                            });
        // The checked state lets assistive technology report the selected card, which otherwise
        // differs only in its colours and border.
        card->setCheckable(true);
        card->setChecked(selected);
        card->setProperty("statusKey", key);
        // The status key is the same after a rebuild, so the keyboard can be given back to the
        // card that replaces this one.
        card->setProperty(KeyboardKeeper::kKey, key);
        card->setStyleSheet(QStringLiteral("QPushButton#countCard { background: %1; border: %2px solid %3; border-radius: 10px; }"
                                           "QPushButton#countCard:focus { border: 2px solid #1976D2; }")
                                .arg(selected ? KitColors::css(KitColors::withAlpha(c.color, 0.12)) : QStringLiteral("white"))
                                .arg(selected ? 2 : 1)
                                .arg(selected ? c.color.name() : QStringLiteral("#E0E0E0")));
        delete card->layout();
        auto *v = new QVBoxLayout(card);
        v->addWidget(DashboardParts::passive(MaterialIcons::label(DashboardParts::icon(c.icon), 22, c.color, card)), 0, Qt::AlignHCenter);
        auto *n = DashboardParts::passive(DashboardParts::bigNumber(QString::number(c.count), c.color, card, QStringLiteral("countValue")));
        n->setAlignment(Qt::AlignCenter);
        v->addWidget(n);
        auto *t = DashboardParts::passive(DashboardParts::text(label, card, QStringLiteral("color: #616161;")));
        t->setAlignment(Qt::AlignCenter);
        v->addWidget(t);
        // As the button's own size hint ignores this layout, the height comes from the finished
        // column.
        card->setMinimumHeight(v->sizeHint().height());
        // With 3 columns, cards 0 to 2 fill the first line and cards 3 and 4 go to the second, in
        // columns 0 and 1.
        grid->addWidget(card, i / m_columns, i % m_columns);
        m_countCards.insert(key, card);
        ++i;
    }
    return box;
}

QWidget *WhereaboutsSectionView::filters() {
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("whereaboutsFilters"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    auto *label = DashboardParts::text(QStringLiteral("Filter by Grade:"), bar, QStringLiteral("font-weight: 600;"));
    label->setWordWrap(false);
    row->addWidget(label);
    m_grade = new QComboBox(bar);
    m_grade->setObjectName(QStringLiteral("gradeFilter"));
    m_grade->setAccessibleName(QStringLiteral("Filter by Grade"));
    // The item's data, not its visible text, is sent to the action and compared with m_grade_:
    // "All Grades" stands for "all".
    m_grade->addItem(QStringLiteral("All Grades"), QStringLiteral("all"));
    if (m_summary)
        for (const GradeBreakdown &g : m_summary->byGrade)
            m_grade->addItem(g.grade, g.grade);
    // A grade the summary no longer lists still shows as the current choice.
    if (m_grade->findData(m_grade_) < 0)
        m_grade->addItem(m_grade_, m_grade_);
    // The grade was added above if it was missing, so the search finds a row and the box is not
    // left blank.
    m_grade->setCurrentIndex(m_grade->findData(m_grade_));
    // activated comes only from the user's choice, so filling the box and setting its index during
    // a rebuild do not call the action. Picking the current grade again is stopped by the
    // comparison.
    connect(m_grade, &QComboBox::activated, this, [this](int i) {
        const QString value = m_grade->itemData(i).toString();
        const auto f = m_actions.setGrade;
        if (f && value != m_grade_)
            f(value);
    });
    row->addWidget(m_grade);
    row->addStretch();
    // Offered as soon as one of the two filters narrows the list, for example grade "7" with
    // status "all".
    if (m_status != QLatin1String("all") || m_grade_ != QLatin1String("all")) {
        m_clear = new QPushButton(MaterialIcons::icon(MaterialIcons::close, QColor(0x616161)), QStringLiteral("Clear Filters"), bar);
        m_clear->setObjectName(QStringLiteral("clearFilters"));
        m_clear->setAccessibleName(QStringLiteral("Clear Filters"));
        connect(m_clear, &QPushButton::clicked, this, [this] {
            const auto f = m_actions.clearFilters;
            if (f)
                f();
        });
        row->addWidget(m_clear);
    }
    return bar;
}

QWidget *WhereaboutsSectionView::learnerList() {
    using namespace whereabouts_section_view_detail;
    if (m_learners.isEmpty()) {
        QFrame *c = DashboardParts::card(this, QStringLiteral("noLearners"));
        auto *v = DashboardParts::column(c);
        v->addWidget(MaterialIcons::label(DashboardParts::icon("person_off"), 36, QColor(0xBDBDBD), c), 0, Qt::AlignHCenter);
        auto *t = DashboardParts::text(QStringLiteral("No learners found matching the selected filters"), c, QStringLiteral("color: #757575;"));
        t->setAlignment(Qt::AlignCenter);
        v->addWidget(t);
        return c;
    }
    auto *box = new QWidget(this);
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    m_learnerGrid = new QWidget(box);
    m_learnerGrid->setObjectName(QStringLiteral("learnerGrid"));
    auto *grid = new QGridLayout(m_learnerGrid);
    grid->setContentsMargins(0, 0, 0, 0);
    // The model gets the first ten learners in order, so its row i is m_learners[i]. It belongs to
    // the grid and goes with it, which means the model of the next rebuild starts without photos.
    auto *model = new WhereaboutsListModel(m_learners.mid(0, 10), m_learnerGrid);
    for (int i = 0; i < model->rowCount(); ++i) {
        auto *card = new CardButton(model, i, m_learnerGrid);
        // Copied for the click handler, since m_learners may have been replaced by the time of the
        // click.
        const WhereaboutsStatus learner = m_learners[i];
        card->setProperty(KeyboardKeeper::kKey, learner.id);
        connect(card, &QPushButton::clicked, this, [learner] { showDetails(learner); });
        grid->addWidget(card, i / m_learnerColumns, i % m_learnerColumns);
    }
    v->addWidget(m_learnerGrid);
    // Exactly ten learners all fit and get no button; with 23 the grid shows ten and the button
    // reads "View All 23 Learners".
    if (m_learners.size() > 10) {
        m_viewAll = new QPushButton(MaterialIcons::icon(DashboardParts::icon("visibility"), QColor(0x7B1FA2)),
                                    QStringLiteral("View All ") + QString::number(m_learners.size()) + QStringLiteral(" Learners"), box);
        m_viewAll->setObjectName(QStringLiteral("viewAllLearners"));
        m_viewAll->setAccessibleName(m_viewAll->text());
        connect(m_viewAll, &QPushButton::clicked, this, &WhereaboutsSectionView::showAll);
        v->addWidget(m_viewAll, 0, Qt::AlignHCenter);
    }
    return box;
}

void WhereaboutsSectionView::showAll() {
    using namespace whereabouts_section_view_detail;
    auto *sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("allLearnersSheet"));
    auto *column = new QVBoxLayout(sheet);
    auto *head = new QHBoxLayout;
    head->addWidget(MaterialIcons::label(DashboardParts::icon("location_on"), 22, QColor(0x7B1FA2), sheet));
    head->addWidget(DashboardParts::text(QStringLiteral("All Learners (") + QString::number(m_learners.size()) + QLatin1Char(')'), sheet,
                                         QStringLiteral("font-weight: 700; font-size: 17px;"), QStringLiteral("sheetTitle")),
                    1);
    auto *close = new QToolButton(sheet);
    close->setObjectName(QStringLiteral("sheetClose"));
    close->setIcon(MaterialIcons::icon(MaterialIcons::close, QColor(0x616161)));
    close->setToolTip(QStringLiteral("Close"));
    close->setAccessibleName(QStringLiteral("Close"));
    close->setAutoRaise(true);
    close->setFocusPolicy(Qt::StrongFocus);
    connect(close, &QToolButton::clicked, sheet, [sheet] { KitModal::close(sheet); });
    head->addWidget(close);
    column->addLayout(head);
    // Every learner as a painted row of one list: cards are drawn, and photos asked for, only as
    // they scroll into view, so a school of thousands opens at once.
    auto *list = new QListView(sheet);
    list->setObjectName(QStringLiteral("allLearnersList"));
    list->setAccessibleName(QStringLiteral("All Learners"));
    // Lets the list measure one row instead of thousands; this is valid only while CardDelegate
    // returns one fixed size.
    list->setUniformItemSizes(true);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The sheet has its own list of learners, so new data or a rebuild in the section behind it
    // does not move rows under the user. The model is a child of the list and lives as long as the
    // view that reads it.
    auto *model = new WhereaboutsListModel(m_learners, list);
    list->setModel(model);
    // A view does not take ownership of its delegate, so the parent given here is what deletes it.
    list->setItemDelegate(new CardDelegate(list));
    const auto open = [model](const QModelIndex &i) {
        if (i.isValid())
            showDetails(model->learner(i.row()));
    };
    connect(list, &QListView::clicked, list, open);
    connect(list, &QListView::activated, list, open);
    column->addWidget(list, 1);
    KitModal::Options o;
    o.sheet = true;
    o.heightFraction = 0.9;
    o.escapeCloses = true;
    fireAndForget(KitModal::show(sheet, o), QStringLiteral("all learners"));
}

// Uses nothing but the learner it is given, so the grid's cards and the sheet's rows can both call
// it, whatever the section shows by then.
void WhereaboutsSectionView::showDetails(const WhereaboutsStatus &l) {
    auto *dialog = new QWidget;
    dialog->setObjectName(QStringLiteral("whereaboutsDetails"));
    dialog->setMinimumWidth(360);
    auto *v = new QVBoxLayout(dialog);
    auto *head = new QHBoxLayout;
    head->addWidget(MaterialIcons::label(DashboardParts::icon("person"), 22, QColor(0x7B1FA2), dialog));
    head->addWidget(DashboardParts::text(l.fullName(), dialog, QStringLiteral("font-weight: 700; font-size: 17px;"), QStringLiteral("detailsTitle")), 1);
    v->addLayout(head);
    const auto detail = [&](const QString &label, const QString &value) {
        auto *row = new QHBoxLayout;
        auto *l1 = DashboardParts::text(label, dialog, QStringLiteral("font-weight: 600; color: #616161;"));
        // Each row has a layout of its own, so only a fixed label width makes the values line up.
        l1->setFixedWidth(120);
        row->addWidget(l1);
        row->addWidget(DashboardParts::text(value, dialog, QString(), QStringLiteral("detail_") + label), 1);
        v->addLayout(row);
    };
    detail(QStringLiteral("Grade"), l.grade);
    detail(QStringLiteral("Admission No."), l.admissionNumber);
    // The raw status is shown as it is here, unlike on the cards, where badgeText puts it in
    // capitals.
    detail(QStringLiteral("Status"), l.statusBadge.isNull() ? l.status : l.statusBadge);
    // Null means the detail was not given and leaves the row out, here and in the tests below; a
    // text that is empty but not null still gets its row.
    if (!l.markedTime.isNull())
        detail(QStringLiteral("Marked Time"), l.markedTime);
    if (!l.activityDescription.isNull())
        detail(QStringLiteral("Activity"), l.activityDescription);
    if (!l.absentReason.isNull())
        detail(QStringLiteral("Absent Reason"), l.absentReason);
    if (!l.teacherName.isNull())
        detail(QStringLiteral("Marked By"), l.teacherName);
    auto *close = new QPushButton(QStringLiteral("Close"), dialog);
    close->setObjectName(QStringLiteral("detailsClose"));
    close->setAccessibleName(QStringLiteral("Close"));
    QObject::connect(close, &QPushButton::clicked, dialog, [dialog] { KitModal::close(dialog); });
    v->addWidget(close, 0, Qt::AlignRight);
    KitModal::Options o;
    o.escapeCloses = true;
    fireAndForget(KitModal::show(dialog, o), QStringLiteral("whereabouts details"));
}
