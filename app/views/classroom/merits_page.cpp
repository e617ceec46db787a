/*
 * Shows one learner's merits and demerits as two totals above a scrolling list with a points badge
 * per entry. The route hands over a learner id, the constructor lays out the page, draws it and
 * starts load, and load reads the records through LearnerController and draws again. What stands
 * below the app bar is rebuilt by render from m_learnerId, m_loading, m_failed and m_list, so a
 * change to any of them shows only after another render. No learner, a failed read and an empty
 * list are kept apart as three different messages.
 */
#include "views/classroom/merits_page.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

#include "controllers/classroom/merit_award.h"
#include "controllers/learners/learner_controller.h"
#include "core/async.h"
#include "core/di.h"
#include "routes/page_registry.h"
#include "utils/type_util.h"
#include "views/classroom/classroom_ui.h"
#include "widgets/builders/plain_app_bar.h"
#include "widgets/input/k_small_spinner.h"
#include "widgets/settings/settings_ui.h"
#include "widgets/static/load_failed_view.h"
#include "widgets/style/app_style.h"
#include "widgets/utils/layout_reset.h"

namespace merits_page_detail {
const PageRegistry::Add page(QStringLiteral("MeritsPage"), [](const RouteCtx &c) {
    // The key is looked up only once the arguments are known to be an object holding it. A missing
    // key and an explicit null both end as an empty id, which the page answers with its own
    // message instead of a read.
    const Json &id = c.arguments.is_object() && c.arguments.contains("learnerId") ? c.arguments["learnerId"] : Json();
    return new MeritsPage(id.is_null() ? QString() : TypeUtil::textForm(id));
});

// The name serves as object name and as the style's #selector, so the border and tint stay on the
// box and do not spread to its labels. It must therefore be unique on the page and valid as a
// selector. The figure's label gets the name with "Value" added, as in meritTotalValue.
QWidget *totalBox(const QString &title, const QString &value, const QString &name, const QString &bg, const QString &border,
                  const QColor &titleColor, const QColor &valueColor) {
    auto *box = new QWidget;
    box->setObjectName(name);
    box->setStyleSheet(QStringLiteral("#%1{background:%2;border:1px solid %3;border-radius:8px;}").arg(name, bg, border));
    auto *l = new QVBoxLayout(box);
    l->addWidget(ClassroomUi::label(title, 13, titleColor), 0, Qt::AlignHCenter);
    QLabel *v = ClassroomUi::label(value, 20, valueColor, 700);
    v->setObjectName(name + QStringLiteral("Value"));
    l->addWidget(v, 0, Qt::AlignHCenter);
    return box;
}
} // namespace merits_page_detail

MeritsPage::MeritsPage(QString learnerId, QWidget *parent) : QWidget(parent), m_learnerId(std::move(learnerId)) {
    setObjectName(QStringLiteral("meritsPage"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new PlainAppBar(QStringLiteral("Merits & Demerits"), true, {}, this));
    // A page column in a wide window: across 1920 px a merit's points stood the window's width from its reason.
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("meritsBody"));
    body->setMaximumWidth(KitLayout::maxPageWidth);
    m_body = new QVBoxLayout(body);
    auto *column = new QHBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    // The body takes the full width until it reaches its maximum; what is left over then goes to
    // the two stretches equally and keeps the column centred.
    column->addStretch(0);
    column->addWidget(body, 1);
    column->addStretch(0);
    outer->addLayout(column, 1);
    // Needs m_body, so it comes after the layout. load runs at once up to its first wait, and for
    // a blank id it finishes before the constructor returns.
    render();
    fireAndForget(load(), QStringLiteral("merits"));
}

// Run by the constructor and again by Retry. The page can be closed during the read, so after the
// wait no member is touched until the guarded pointer has been checked.
QCoro::Task<> MeritsPage::load() {
    QPointer<MeritsPage> alive(this);
    if (m_learnerId.trimmed().isEmpty()) { // opened for no learner: nobody to read for, which is not "no merits"
        m_loading = false;
        m_failed = false;
        m_list.clear();
        render();
        co_return;
    }
    m_loading = true;
    // Drawn before the read starts: the ring replaces the failure view and its Retry button, so a
    // second read cannot be started from there while this one runs.
    render();
    // Stays unset when no LearnerController is registered, which then counts as a failed read and
    // not as a learner without merits.
    std::optional<QList<LearnerMeritsModel>> list;
    if (auto *learners = Di::tryFind<LearnerController>())
        list = co_await learners->loadLearnerMerits(m_learnerId);
    if (!alive)
        co_return;
    // A failed read empties the list too, so entries from an earlier read do not linger behind the
    // failure message.
    m_list = list.value_or(QList<LearnerMeritsModel>());
    m_failed = !list;
    m_loading = false;
    render();
}

// A negative number brings its own minus, so only the others get a sign: -2 gives "-2", 3 gives
// "+3" and 0 gives "+0".
QString MeritsPage::badgeText(const LearnerMeritsModel &m) {
    const int p = MeritTotals::points(m);
    return p < 0 ? QString::number(p) : QStringLiteral("+") + QString::number(p);
}

QString MeritsPage::meritTotalText() const { return QStringLiteral("+") + QString::number(MeritTotals::of(m_list).merits); }
QString MeritsPage::demeritTotalText() const { return QString::number(MeritTotals::of(m_list).demerits); }
// True exactly when render reaches "No merits available". It repeats the tests render makes on its
// way there, so the two must change together.
bool MeritsPage::showsEmpty() const { return !m_loading && !m_failed && !m_learnerId.trimmed().isEmpty() && m_list.isEmpty(); }

// In the order of m_list, so entry i is the badge on the card named merit followed by i.
QStringList MeritsPage::badgeTexts() const {
    QStringList out;
    for (const LearnerMeritsModel &m : m_list)
        out << badgeText(m);
    return out;
}

// The order of the branches matters. Loading comes first because load leaves m_failed as it was
// during a retry: asked the other way round, the old failure would stay up in place of the ring.
void MeritsPage::render() {
    LayoutReset::clear(m_body);
    if (m_loading) {
        // A turning ring in the middle, the words under it for those who cannot see it turn.
        auto *wait = new QWidget;
        auto *wl = new QVBoxLayout(wait);
        wl->addStretch(1);
        auto *spinner = new KSmallSpinner(32, ClassroomUi::kBrand);
        spinner->setObjectName(QStringLiteral("meritsLoading"));
        wl->addWidget(spinner, 0, Qt::AlignHCenter);
        QLabel *busy = ClassroomUi::label(QStringLiteral("Loading..."), 13, QColor(0x75, 0x75, 0x75));
        busy->setAlignment(Qt::AlignCenter);
        wl->addWidget(busy);
        wl->addStretch(1);
        m_body->addWidget(wait, 1);
        return;
    }
    if (m_learnerId.trimmed().isEmpty()) {
        QLabel *none = ClassroomUi::label(QStringLiteral("This learner's record has no valid learner id."), 16, QColor(0x42, 0x42, 0x42));
        none->setObjectName(QStringLiteral("noMerits"));
        none->setAlignment(Qt::AlignCenter);
        m_body->addWidget(none, 1);
        return;
    }
    if (m_failed) {
        // Not "No merits available": whether the learner has any is not known.
        LoadFailedOptions o;
        o.objectName = QStringLiteral("meritsFailed");
        // The same object name as the two plain messages, so finding noMerits does not tell which
        // of the three states is shown; meritsFailed does.
        o.messageName = QStringLiteral("noMerits");
        o.retryName = QStringLiteral("meritsRetry");
        o.retryAccessibleName = QStringLiteral("Retry the merits");
        o.fill = true;
        // The callback holds a guarded pointer, so a retry that arrives after the page is gone
        // does nothing.
        QPointer<MeritsPage> self(this);
        o.onRetry = [self] {
            if (self)
                fireAndForget(self->load(), QStringLiteral("merits"));
        };
        m_body->addWidget(new LoadFailedView(QStringLiteral("Merits could not be loaded"), o), 1);
        return;
    }
    if (m_list.isEmpty()) {
        QLabel *none = ClassroomUi::label(QStringLiteral("No merits available"), 16, QColor(0x42, 0x42, 0x42));
        none->setObjectName(QStringLiteral("noMerits"));
        none->setAlignment(Qt::AlignCenter);
        m_body->addWidget(none, 1);
        return;
    }
    using merits_page_detail::totalBox;
    // The totals stand on a white band, a one-unit divider between them and the list of merits.
    auto *band = new QWidget;
    band->setObjectName(QStringLiteral("meritTotals"));
    band->setAttribute(Qt::WA_StyledBackground, true);
    band->setStyleSheet(QStringLiteral("#meritTotals{background:white;}"));
    auto *totals = new QHBoxLayout(band);
    totals->setSpacing(16);
    // Each figure reads at 4.5:1 or better on its tint (the demerits' 0xD32F2F was 4.4:1).
    totals->addWidget(totalBox(QStringLiteral("Total Merits"), meritTotalText(), QStringLiteral("meritTotal"), QStringLiteral("#E8F5E9"),
                               QStringLiteral("#4CAF50"), QColor(0x1B, 0x5E, 0x20), QColor(0x2E, 0x7D, 0x32)), 1);
    totals->addWidget(totalBox(QStringLiteral("Total Demerits"), demeritTotalText(), QStringLiteral("demeritTotal"),
                               QStringLiteral("#FFEBEE"), QStringLiteral("#F44336"), QColor(0xB7, 0x1C, 0x1C), QColor(0xC6, 0x28, 0x28)), 1);
    m_body->addWidget(band);
    auto *divider = new QFrame;
    divider->setObjectName(QStringLiteral("meritsDivider"));
    // The frame draws no line of its own; the divider is the grey background at a height of one.
    divider->setFrameShape(QFrame::NoFrame);
    divider->setFixedHeight(1);
    divider->setAttribute(Qt::WA_StyledBackground, true);
    divider->setStyleSheet(QStringLiteral("#meritsDivider{background:#E0E0E0;}"));
    m_body->addWidget(divider);
    auto *scroll = new QScrollArea;
    // Lets the list follow the viewport's width, so the cards widen and narrow with the page.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *listBox = new QWidget;
    listBox->setObjectName(QStringLiteral("meritList"));
    listBox->setStyleSheet(QStringLiteral("#meritList{background:#FAFAFA;}"));
    auto *list = new QVBoxLayout(listBox);
    list->setSpacing(8);
    QList<QLabel *> badges;
    for (int i = 0; i < m_list.size(); ++i) {
        const LearnerMeritsModel &m = m_list[i];
        auto *card = new QWidget;
        card->setObjectName(QStringLiteral("merit%1").arg(i));
        // The index in the selector ties each style to its own card and keeps the border off the
        // labels inside.
        card->setStyleSheet(QStringLiteral("#merit%1{background:white;border:1px solid #E0E0E0;border-radius:8px;}").arg(i));
        auto *row = new QHBoxLayout(card);
        auto *texts = new QVBoxLayout;
        texts->addWidget(ClassroomUi::label(m.beskrywing, 13, QColor(0x21, 0x21, 0x21), 700));
        texts->addWidget(ClassroomUi::label(QStringLiteral("Teacher: ") + m.tFullName, 11, QColor(0x42, 0x42, 0x42)));
        texts->addWidget(ClassroomUi::label(QStringLiteral("Date: ") + m.datum, 11, QColor(0x42, 0x42, 0x42)));
        row->addLayout(texts, 1);
        // Zero points count as not negative, so "+0" is drawn in green like a merit.
        const bool negative = MeritTotals::points(m) < 0;
        QLabel *badge = ClassroomUi::label(badgeText(m), 13, negative ? QColor(0xC6, 0x28, 0x28) : QColor(0x2E, 0x7D, 0x32), 700);
        badge->setObjectName(QStringLiteral("meritBadge"));
        badge->setStyleSheet(QStringLiteral("background:%1;border-radius:10px;padding:4px 10px;").arg(negative ? "#FFEBEE" : "#E8F5E9"));
        badge->setAlignment(Qt::AlignCenter);
        badges << badge;
        row->addWidget(badge);
        list->addWidget(card);
    }
    // The badges take one width, the widest one's: each as wide as its own points, a "-2" stood
    // narrower than the "+2" below it and the badges' left edges were ragged down the list.
    int badgeWidth = 0;
    for (QLabel *b : std::as_const(badges))
        badgeWidth = std::max(badgeWidth, b->sizeHint().width());
    // Done in a second pass because the widest badge is known only after all are built and styled,
    // padding included. With hints of 30 and 34, both get a minimum of 34.
    for (QLabel *b : std::as_const(badges))
        b->setMinimumWidth(badgeWidth);
    // Takes up the spare height, so a short list stays at the top instead of spreading its cards
    // apart.
    list->addStretch(1);
    scroll->setWidget(listBox);
    // The merits are no controls: while they run past the window the list is a Tab stop of its
    // own, so the arrow and page keys reach the ones below the fold.
    SettingsUi::readableByKeyboard(scroll, QStringLiteral("Merits and demerits"));
    scroll->setFocusPolicy(Qt::NoFocus);
    // A maximum above 0 means some of the list is out of view: 900 of content in a viewport of 600
    // gives 300 and makes it a Tab stop. Resizing the window until everything fits brings the
    // maximum back to 0 and takes the stop away.
    connect(scroll->verticalScrollBar(), &QScrollBar::rangeChanged, scroll,
            [scroll](int, int max) { scroll->setFocusPolicy(max > 0 ? Qt::StrongFocus : Qt::NoFocus); });
    m_body->addWidget(scroll, 1);
}
