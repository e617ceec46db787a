/*
 * Shows one learner's record as summary cards and tabs, fetched each time the page opens or is
 * refreshed. The constructor builds three stacked views once, for loading, error and the loaded
 * record, and loadLearnerDetails switches between them around its request. A good reply goes to
 * showDetails, which replaces the cards and tabs, while the bar with its title and Refresh button
 * stays. The free functions in the detail namespace each turn one part of the reply into a widget.
 * Keyboard focus is parked on the page during a load and handed back by giveBackKeyboard
 * afterwards.
 */
#include "learner_details_page.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStringList>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <cmath>

#include "core/async.h"
#include "models/dashboard/learner_details.h"
#include "services/dashboard/dashboard_service.h"
#include "ui/after_frame.h"
#include "ui/navigator.h"
#include "utils/gateway/sent_for.h"
#include "utils/platform_utils.h"
#include "utils/type_util.h"
#include "views/dashboard/dashboard_parts.h"
#include "widgets/builders/plain_app_bar.h"
#include "widgets/safe_image.h"
#include "core/toaster.h"
#include "widgets/style/app_style.h"
#include "widgets/static/load_failed_view.h"
#include "widgets/static/loading_indicator.h"
#include "widgets/style/material_icons.h"
#include "widgets/text/kit_text.h"
#include "widgets/utils/layout_reset.h"

namespace learner_details_page_detail {
using LearnerDetails::part;
using LearnerDetails::member;
using LearnerDetails::listOf;
using LearnerDetails::text;
using LearnerDetails::number;
using LearnerDetails::rawOrNull;
using LearnerDetails::markColor;
using LearnerDetails::attendanceColor;
using LearnerDetails::isPresent;
using LearnerDetails::detentionDate;
using LearnerDetails::isOpenableBookingUrl;

// Cuts towards zero and does not round: 79.9 reads 79 and -2.7 reads -2. A mark is thus never
// shown higher than it is. The value has to fit a 64-bit integer.
QString whole(double v) { return QString::number(qint64(std::trunc(v))); }

QLabel *makeLabel(const QString &t, QWidget *parent, const QString &style = {}) {
    auto *l = KitText::plainLabel(t, parent);
    // Wrapping lets long names and remarks grow downwards instead of forcing the page wider.
    l->setWordWrap(true);
    if (!style.isEmpty())
        l->setStyleSheet(style);
    return l;
}

QFrame *summaryCard(QWidget *parent, char16_t icon, const QColor &colour, const QString &value, const QString &title,
                    const QString &sub, const QString &name) {
    auto *c = new QFrame(parent);
    c->setObjectName(name);
    // The object name doubles as the style selector, so the background and border go to this frame
    // and not to the labels inside it. The name must therefore be usable as a selector, without
    // spaces.
    c->setStyleSheet(QStringLiteral("#%1 { background: white; border-radius: 12px; border: 1px solid #E0E0E0; }").arg(name));
    auto *v = new QVBoxLayout(c);
    v->addWidget(MaterialIcons::label(icon, 28, colour, c), 0, Qt::AlignHCenter);
    // The figure is lettered in ink(colour) while the icon keeps the plain colour, so the two need
    // not match exactly.
    auto *valueLabel = makeLabel(value, c, QStringLiteral("font-size: 22px; font-weight: 700; color: %1;").arg(DashboardParts::ink(colour).name()));
    valueLabel->setObjectName(QStringLiteral("summaryValue"));
    valueLabel->setAlignment(Qt::AlignCenter);
    v->addWidget(valueLabel);
    auto *t = makeLabel(title, c, QStringLiteral("font-weight: 600;"));
    t->setAlignment(Qt::AlignCenter);
    v->addWidget(t);
    auto *s = makeLabel(sub, c, QStringLiteral("color: %1; font-size: 11px;").arg(KitColors::mutedText.name()));
    s->setObjectName(QStringLiteral("summarySub"));
    s->setAlignment(Qt::AlignCenter);
    v->addWidget(s);
    return c;
}

QWidget *emptyTab(const QString &message, QWidget *parent) {
    auto *l = makeLabel(message, parent, QStringLiteral("color: #757575;"));
    l->setObjectName(QStringLiteral("tabEmpty"));
    l->setAlignment(Qt::AlignCenter);
    return l;
}

// `spoken` is what a screen reader says for the list (its tab's title).
QTreeWidget *tree(QWidget *parent, const QString &name, const QString &spoken) {
    auto *t = new QTreeWidget(parent);
    t->setObjectName(name);
    t->setAccessibleName(spoken);
    t->setHeaderHidden(true);
    t->setColumnCount(2);
    // The last section of a tree's header stretches by default. That has to be off for the second
    // column to shrink to its contents and leave the rest to the first, whose text wraps. The
    // hidden header still governs the widths.
    t->header()->setStretchLastSection(false);
    t->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    t->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    t->setRootIsDecorated(true);
    t->setWordWrap(true);
    return t;
}

QWidget *subjectsTab(const Json &academic, QWidget *parent) {
    const QList<Json> subjects = listOf(academic, "subject_breakdown");
    if (subjects.isEmpty())
        return emptyTab(QStringLiteral("No subjects found"), parent);
    auto *t = tree(parent, QStringLiteral("subjectsList"), QStringLiteral("Subjects"));
    for (const Json &s : subjects) {
        const double avg = number(s, "average_mark");
        // The colour is chosen from the JSON value as it came, not from avg, so markColor can
        // judge a mark that is not a plain number for itself.
        const QColor colour = markColor(member(s, "average_mark"));
        auto *item = new QTreeWidgetItem(t);
        item->setText(0, whole(avg) + QStringLiteral("  ") + text(s, "subject_name", QStringLiteral("Unknown")) + QLatin1Char('\n') +
                             rawOrNull(s, "assessments_count") + QStringLiteral(" assessments • Tap to view details"));
        item->setText(1, whole(avg) + QLatin1Char('%'));
        item->setForeground(1, DashboardParts::ink(colour));
        const QList<Json> assessments = listOf(s, "assessments");
        if (assessments.isEmpty()) {
            // The row's text invites a tap, so a subject without assessments still gets one child
            // that says so; with no child there would be nothing to open.
            auto *none = new QTreeWidgetItem(item);
            none->setText(0, QStringLiteral("No assessments found for this subject"));
        }
        for (const Json &a : assessments) {
            const double diff = number(a, "difference");
            auto *child = new QTreeWidgetItem(item);
            child->setText(0, text(a, "mark_display", QStringLiteral("0/0")) + QStringLiteral("  (Avg: ") +
                                  whole(number(a, "grade_average_percentage")) + QStringLiteral("%)  ") +
                                  text(a, "task_name", QStringLiteral("Unknown Task")) + QLatin1Char('\n') + text(a, "date") +
                                  QStringLiteral(" • ") + text(a, "term"));
            // The arrow carries the sign, so the number is shown without it: a difference of -5.8
            // reads "↓ 5%" and 3.2 reads "↑ 3%". An exact 0 counts as upward and is green.
            child->setText(1, (diff >= 0 ? QStringLiteral("↑ ") : QStringLiteral("↓ ")) + whole(std::abs(diff)) + QLatin1Char('%'));
            child->setForeground(1, DashboardParts::ink(diff >= 0 ? QColor(0x4CAF50) : QColor(0xF44336)));
        }
    }
    return t;
}

QWidget *recentTab(const Json &academic, QWidget *parent) {
    const QList<Json> recent = listOf(academic, "recent_assessments");
    if (recent.isEmpty())
        return emptyTab(QStringLiteral("No recent assessments"), parent);
    auto *t = tree(parent, QStringLiteral("recentList"), QStringLiteral("Recent"));
    // These rows have no children, so the space for the opening arrows is dropped.
    t->setRootIsDecorated(false);
    for (const Json &a : recent) {
        auto *item = new QTreeWidgetItem(t);
        item->setText(0, whole(number(a, "percentage")) + QStringLiteral("%  ") + text(a, "subject_name", QStringLiteral("Unknown")) +
                             QStringLiteral(" - ") + text(a, "task_name", QStringLiteral("Unknown Task")) + QLatin1Char('\n') +
                             text(a, "date"));
        item->setForeground(0, DashboardParts::ink(markColor(member(a, "percentage"))));
        item->setText(1, text(a, "mark_display", QStringLiteral("0/0")));
    }
    return t;
}

QWidget *attendanceTab(const Json &attendance, QWidget *parent) {
    auto *w = new QWidget(parent);
    auto *column = new QVBoxLayout(w);
    auto *band = new QHBoxLayout;
    // Adds one figure with its caption to the band. It captures the function's locals by
    // reference, which is sound because it is called only while attendanceTab runs.
    const auto figure = [&](const QString &value, const QString &label, const QColor &colour) {
        auto *box = new QVBoxLayout;
        auto *v = makeLabel(value, w, QStringLiteral("font-size: 22px; font-weight: 700; color: %1;").arg(DashboardParts::ink(colour).name()));
        v->setAlignment(Qt::AlignCenter);
        box->addWidget(v);
        auto *l = makeLabel(label, w, QStringLiteral("color: %1; font-size: 11px;").arg(KitColors::mutedText.name()));
        l->setAlignment(Qt::AlignCenter);
        box->addWidget(l);
        band->addLayout(box);
    };
    // A null count is shown as 0. Other values keep the form the reply gives them and are not cut
    // by whole, so a rate of 92.5 stays "92.5%".
    figure(TypeUtil::textForm(member(attendance, "days_present").is_null() ? Json(0) : member(attendance, "days_present")),
           QStringLiteral("Present"), QColor(0x4CAF50));
    figure(TypeUtil::textForm(member(attendance, "days_absent").is_null() ? Json(0) : member(attendance, "days_absent")),
           QStringLiteral("Absent"), QColor(0xF44336));
    figure(TypeUtil::textForm(member(attendance, "attendance_rate").is_null() ? Json(0) : member(attendance, "attendance_rate")) +
               QLatin1Char('%'),
           QStringLiteral("Rate"), QColor(0x1976D2));
    // The band goes in before the records are checked, so the three figures show even when the
    // list below is replaced by its empty message.
    column->addLayout(band);
    const QList<Json> records = listOf(attendance, "detailed_records");
    if (records.isEmpty()) {
        column->addWidget(emptyTab(QStringLiteral("No attendance records"), w), 1);
        return w;
    }
    auto *t = tree(w, QStringLiteral("attendanceList"), QStringLiteral("Attendance"));
    for (const Json &r : records) {
        const bool present = isPresent(r);
        auto *item = new QTreeWidgetItem(t);
        item->setIcon(0, MaterialIcons::icon(MaterialIcons::byName(present ? QStringLiteral("check_circle") : QStringLiteral("cancel")),
                                             present ? QColor(0x4CAF50) : QColor(0xF44336)));
        item->setText(0, text(r, "date") + QStringLiteral(" - ") + text(r, "time"));
        // The source must equal "activities" exactly. Everything else, a record without a source
        // included, is labelled Roll Call.
        item->setText(1, (present ? QStringLiteral("Present") : QStringLiteral("Absent")) + QStringLiteral(" · ") +
                             (text(r, "source_table") == QLatin1String("activities") ? QStringLiteral("Activity")
                                                                                     : QStringLiteral("Roll Call")));
        item->setForeground(1, DashboardParts::ink(present ? QColor(0x4CAF50) : QColor(0xF44336)));
        const auto line = [&](const char *label, const QString &value) {
            auto *child = new QTreeWidgetItem(item);
            child->setText(0, QString::fromLatin1(label) + QStringLiteral(": ") + value);
        };
        if (!text(r, "description").isEmpty())
            line("Description", text(r, "description"));
        // The teacher line is added without a condition, while description, class and reason
        // appear only when they hold text. Each record thus has at least one line to open.
        line("Teacher", text(r, "teacher_name", QStringLiteral("Unknown")));
        if (!text(r, "class_name").isEmpty())
            line("Class", text(r, "class_name"));
        if (!text(r, "reason").isEmpty())
            line("Reason", text(r, "reason"));
    }
    column->addWidget(t, 1);
    return w;
}
// A learner's details as a debug line shows them: each key with how much it holds, never what
// (the learner's name, marks and records stay out of the console).
QString shapeOf(const Json &v) {
    // Looks one level down and no further. A reply holding a basic_info object with two members
    // and a null discipline gives "{basic_info: 2 fields, discipline: empty}". Numbers, booleans
    // and filled strings come out as asterisks. The key names themselves are printed, so a key
    // must not carry personal data.
    if (!v.is_object())
        return v.is_array() ? QStringLiteral("[%1 items]").arg(qint64(v.size())) : QString::fromLatin1(v.is_null() ? "null" : "***");
    QStringList parts;
    for (auto it = v.begin(); it != v.end(); ++it) {
        const Json &x = it.value();
        const QString size = x.is_object()  ? QStringLiteral("%1 fields").arg(qint64(x.size()))
                             : x.is_array() ? QStringLiteral("%1 items").arg(qint64(x.size()))
                             : x.is_null() || (x.is_string() && x.get_ref<const std::string &>().empty())
                                 ? QStringLiteral("empty")
                                 : QStringLiteral("***");
        parts << QString::fromStdString(it.key()) + QStringLiteral(": ") + size;
    }
    return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}
} // namespace learner_details_page_detail

LearnerDetailsPage::LearnerDetailsPage(QString learnerId, QString year, std::optional<QString> term, QWidget *parent)
    : QWidget(parent), m_learnerId(std::move(learnerId)), m_year(std::move(year)), m_term(std::move(term)) {
    setObjectName(QStringLiteral("learnerDetailsPage"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // The stack and its three views live as long as the page. Later loads only change what they
    // contain, so the pointers kept to the title, the buttons and the error view stay valid.
    m_views = new QStackedWidget(this);
    outer->addWidget(m_views);

    // Loading and error views, each with the plain app bar.
    const auto framed = [this](QWidget *body) {
        // The body arrives without a parent and is owned by the new page from here on. The caller
        // must still add the returned page to the stack, in which viewShown looks for it.
        auto *page = new QWidget(m_views);
        auto *v = new QVBoxLayout(page);
        v->setContentsMargins(0, 0, 0, 0);
        v->addWidget(new PlainAppBar(QStringLiteral("Learner Details"), true, {}, page));
        body->setParent(page);
        v->addWidget(body, 1);
        return page;
    };
    auto *spinnerBox = new QWidget;
    auto *sv = new QVBoxLayout(spinnerBox);
    sv->addStretch();
    sv->addWidget(new LoadingIndicator(36, spinnerBox), 0, Qt::AlignHCenter);
    sv->addStretch();
    m_loadingView = framed(spinnerBox);
    m_views->addWidget(m_loadingView);

    // The retry handler is stored inside the error view and is not a connection that Qt cuts when
    // the page goes, so it holds a guarded pointer and tests it before use.
    QPointer<LearnerDetailsPage> self(this);
    auto *errorBox = new LoadFailedView(QString(), {.button = LoadFailedOptions::Button::Plain,
                                                    .messageName = QStringLiteral("learnerDetailsError"),
                                                    .retryName = QStringLiteral("learnerDetailsRetry"), .onRetry = [self] {
                                                        if (self)
                                                            fireAndForget(self->loadLearnerDetails(), QStringLiteral("learner details"));
                                                    }, .icon = true, .fill = true});
    m_errorBox = errorBox;
    m_error = errorBox->messageLabel();
    m_errorView = framed(errorBox);
    m_views->addWidget(m_errorView);

    m_loaded = new QWidget(m_views);
    auto *lv = new QVBoxLayout(m_loaded);
    lv->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QFrame(m_loaded);
    bar->setObjectName(QStringLiteral("learnerBar"));
    // The second rule reaches the labels inside the bar, because a style sheet also applies to a
    // widget's children. The title and subtitle therefore set only their font and take their white
    // from here.
    bar->setStyleSheet(QStringLiteral("#learnerBar { background: #3279B6; } QLabel { color: white; }"));
    SafeImage::guard(bar); // its blue with white words in dark mode too (inverted: orange, lettered in black)
    auto *barRow = new QHBoxLayout(bar);
    auto *back = new QToolButton(bar);
    back->setIcon(MaterialIcons::icon(MaterialIcons::arrowBack, Qt::white));
    back->setAccessibleName(QStringLiteral("Back"));
    back->setAutoRaise(true);
    connect(back, &QToolButton::clicked, this, [] { Navigator::instance().back(); });
    barRow->addWidget(back);
    auto *titles = new QVBoxLayout;
    m_title = KitText::plainLabel(QString(), bar);
    m_title->setObjectName(QStringLiteral("learnerTitle"));
    m_title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 700;"));
    m_subtitle = KitText::plainLabel(QString(), bar);
    m_subtitle->setObjectName(QStringLiteral("learnerSubtitle"));
    m_subtitle->setStyleSheet(QStringLiteral("font-size: 12px;"));
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    barRow->addLayout(titles, 1);
    auto *refresh = new QToolButton(bar);
    refresh->setObjectName(QStringLiteral("learnerRefresh"));
    refresh->setIcon(MaterialIcons::icon(MaterialIcons::refresh, Qt::white));
    refresh->setToolTip(QStringLiteral("Refresh"));
    refresh->setAccessibleName(QStringLiteral("Refresh"));
    refresh->setAutoRaise(true);
    // A tool button takes focus by Tab alone unless told otherwise. With strong focus a click
    // takes it too, so loadLearnerDetails finds Refresh as the focused widget and can return the
    // keyboard to it.
    refresh->setFocusPolicy(Qt::StrongFocus);
    connect(refresh, &QToolButton::clicked, this, [this] { fireAndForget(loadLearnerDetails(), QStringLiteral("learner details")); });
    barRow->addWidget(refresh);
    m_refresh = refresh;
    lv->addWidget(bar);
    m_summary = new QWidget(m_loaded);
    // The layout belongs to m_summary from its creation. showDetails gets it back through
    // layout(), so it must stay the widget's one layout.
    new QHBoxLayout(m_summary);
    lv->addWidget(m_summary);
    m_tabs = new QTabWidget(m_loaded);
    m_tabs->setObjectName(QStringLiteral("learnerTabs"));
    m_tabs->setUsesScrollButtons(true);
    lv->addWidget(m_tabs, 1);
    m_views->addWidget(m_loaded);

    // The loading view is made current before the first load is scheduled, so the page never shows
    // the loaded view with its blank title first.
    m_views->setCurrentWidget(m_loadingView);
    afterFrame(this, [this] { fireAndForget(loadLearnerDetails(), QStringLiteral("learner details")); });
}

void LearnerDetailsPage::open(const QString &learnerId, const QString &year, const QString &term) {
    // An empty term becomes no term at all, which lets the service tell "no term chosen" from a
    // term's name. The values are copied into the lambda because it is the navigator that calls it
    // to make the page.
    const std::optional<QString> t = term.isEmpty() ? std::nullopt : std::optional<QString>(term);
    fireAndForget(Navigator::instance().push([learnerId, year, t] { return new LearnerDetailsPage(learnerId, year, t); }),
                  QStringLiteral("learner details page"));
}

QString LearnerDetailsPage::viewShown() const {
    if (m_views->currentWidget() == m_loadingView)
        return QStringLiteral("loading");
    if (m_views->currentWidget() == m_errorView)
        return QStringLiteral("error");
    // The stack holds three views, so whatever is neither loading nor error is the loaded one. A
    // fourth view would need its own test here.
    return QStringLiteral("loaded");
}

QCoro::Task<> LearnerDetailsPage::loadLearnerDetails() {
    // The page can be closed while the request is under way. After the wait no member is touched
    // before this pointer has been tested, on the normal path and in the handler below; new code
    // there has to keep to that order.
    QPointer alive(this);
    // Refresh or Retry goes away with its view while the spinner shows: the keyboard waits on the
    // page (it went on to the app bar's Back, whose next Space left the page).
    const QWidget *focus = QApplication::focusWidget();
    // This has to happen before the view is switched, since hiding the focused button makes Qt
    // move the focus on by itself. Only Refresh and Retry count; with the focus anywhere else
    // nothing is parked and nothing is given back later.
    if (focus && (focus == m_refresh || focus == m_errorBox->retryButton())) {
        setFocus(Qt::OtherFocusReason);
        m_keyboardParked = true;
    }
    m_errorBox->setMessage(QString());
    m_views->setCurrentWidget(m_loadingView);
    // Taken before the request is sent, so that stillHere compares the time of the answer with the
    // time of asking.
    const SentFor askedFor = SentFor::now();
    try {
        const Json details = co_await DashboardService::getLearnerDetails(m_learnerId, m_term, m_year);
        dashboardDebug(QStringLiteral("📋 Learner details response: ") + learner_details_page_detail::shapeOf(details));
        dashboardDebug(QStringLiteral("📋 Basic info: ") + learner_details_page_detail::shapeOf(LearnerDetails::part(details, "basic_info")));
        if (!alive)
            co_return;
        if (!askedFor.stillHere()) {
            // The last school's learner, answered once another school was chosen or someone else
            // signed in: not shown there as one of its learners.
            m_errorBox->setMessage(QStringLiteral("Failed to load learner details: the school or the user changed meanwhile"));
            m_views->setCurrentWidget(m_errorView);
            giveBackKeyboard();
            co_return;
        }
        // A failed or refused read gives no record: said so, with Retry, rather than shown as an
        // "Unknown Learner" with nothing but zeros.
        if (!details.is_object() || details.empty()) {
            m_errorBox->setMessage(QStringLiteral("Failed to load learner details: no record came for this learner"));
            m_views->setCurrentWidget(m_errorView);
            giveBackKeyboard();
            co_return;
        }
        // The widgets are filled while the spinner still shows, and only then is the view
        // switched. The keyboard comes last, because giveBackKeyboard picks its target by the view
        // that is current.
        showDetails(details);
        m_views->setCurrentWidget(m_loaded);
        giveBackKeyboard();
    } catch (const std::exception &e) {
        // Reached when the request fails and equally when showDetails throws on a value it cannot
        // handle. In both cases the error view with Retry is shown, not a half-filled record.
        const QString text = QString::fromUtf8(e.what());
        dashboardDebug(QStringLiteral("Error loading learner details: ") + text);
        if (!alive)
            co_return;
        m_errorBox->setMessage(QStringLiteral("Failed to load learner details: ") + text);
        m_views->setCurrentWidget(m_errorView);
        giveBackKeyboard();
    }
}

void LearnerDetailsPage::giveBackKeyboard() {
    if (!m_keyboardParked)
        return;
    // Cleared before the checks below, so one parking is answered at most once, even when the
    // focus turns out to have moved and is left where it is.
    m_keyboardParked = false;
    const QWidget *focus = QApplication::focusWidget();
    // No focus, focus on the page itself or focus on something in the loading view all mean that
    // the user has not moved on. Focus on any other widget is respected.
    if (focus && focus != this && !m_loadingView->isAncestorOf(focus))
        return; // the keyboard was taken elsewhere meanwhile
    // After a failure the keyboard goes to Retry, and after a success to Refresh, even if the load
    // was started by the other button: that one now sits in a hidden view.
    QWidget *target = m_views->currentWidget() == m_errorView ? static_cast<QWidget *>(m_errorBox->retryButton()) : m_refresh;
    if (target)
        target->setFocus(Qt::OtherFocusReason);
}

void LearnerDetailsPage::showDetails(const Json &details) {
    using namespace learner_details_page_detail;
    // These four refer to JSON that is needed only during this call. The labels, tree rows and
    // click handlers built below take their own copies of the text, so details may go once the
    // method returns.
    const Json &basic = part(details, "basic_info");
    const Json &academic = part(details, "academic_performance");
    const Json &attendance = part(details, "attendance");
    const Json &discipline = part(details, "discipline");
    m_title->setText(text(basic, "full_name", QStringLiteral("Unknown Learner")));
    m_subtitle->setText(QStringLiteral("Grade ") + text(basic, "grade", QStringLiteral("?")) + QStringLiteral(" • ID: ") +
                        rawOrNull(basic, "learner_id"));

    // Summary cards.
    QLayout *row = m_summary->layout();
    // Without this, each refresh would set three more cards beside the old ones.
    LayoutReset::clear(row);
    // The card rounds to one decimal while the Subjects tab cuts to whole numbers: 67.26 reads
    // "67.3%" here, but a subject average of 67.9 reads "67%" there.
    const double average = number(academic, "average_mark");
    row->addWidget(summaryCard(m_summary, MaterialIcons::byName(QStringLiteral("school")), markColor(member(academic, "average_mark")),
                               QString::number(average, 'f', 1) + QLatin1Char('%'), QStringLiteral("Academic"),
                               TypeUtil::textForm(member(academic, "total_assessments").is_null() ? Json(0) : member(academic, "total_assessments")) +
                                   QStringLiteral(" graded\n") +
                                   TypeUtil::textForm(member(academic, "outstanding_assessments").is_null()
                                                          ? Json(0)
                                                          : member(academic, "outstanding_assessments")) +
                                   QStringLiteral(" outstanding"),
                               QStringLiteral("academicCard")));
    // The number serves only to choose the colour. The card's text is taken from the reply's own
    // value, so it is neither rounded nor cut.
    const double rate = number(attendance, "attendance_rate");
    row->addWidget(summaryCard(m_summary, MaterialIcons::byName(QStringLiteral("event_available")), attendanceColor(rate),
                               TypeUtil::textForm(member(attendance, "attendance_rate").is_null() ? Json(0) : member(attendance, "attendance_rate")) +
                                   QLatin1Char('%'),
                               QStringLiteral("Attendance"),
                               rawOrNull(attendance, "days_present") + QLatin1Char('/') + rawOrNull(attendance, "total_school_days") +
                                   QStringLiteral(" days"),
                               QStringLiteral("attendanceCard")));
    const double incidents = number(discipline, "total_incidents");
    // Shared by the card below and the totals of the Merits/Demerits tab, so both show the same
    // figures. A null value reads 0.
    const auto count = [&](const char *key) {
        const Json &v = member(discipline, key);
        return v.is_null() ? QStringLiteral("0") : TypeUtil::textForm(v);
    };
    // Only the merits get a plus sign. The demerits appear with whatever sign the reply gives
    // them, so 5 and 3 read "+5 / 3". Incidents above zero turn the icon orange and replace "No
    // incidents" with their number.
    row->addWidget(summaryCard(m_summary, MaterialIcons::byName(QStringLiteral("star")),
                               incidents > 0 ? QColor(0xFF9800) : QColor(0x4CAF50),
                               QStringLiteral("+") + count("total_merits") + QStringLiteral(" / ") + count("total_demerits"),
                               QStringLiteral("Merits/Demerits"),
                               incidents > 0 ? count("total_incidents") + QStringLiteral(" incidents") : QStringLiteral("No incidents"),
                               QStringLiteral("disciplineCard")));

    // Tabs.
    while (m_tabs->count() > 0) {
        // removeTab takes a page out of the tab widget but does not delete it, so without the
        // delete each refresh would leave the old pages in memory. As all tabs are made anew, a
        // refresh also brings the user back to the first one.
        QWidget *w = m_tabs->widget(0);
        m_tabs->removeTab(0);
        delete w;
    }
    m_tabs->addTab(subjectsTab(academic, m_tabs), QStringLiteral("Subjects"));
    m_tabs->addTab(recentTab(academic, m_tabs), QStringLiteral("Recent"));
    m_tabs->addTab(attendanceTab(attendance, m_tabs), QStringLiteral("Attendance"));

    // Merits/Demerits.
    auto *scroll = new QScrollArea(m_tabs);
    // Lets the page follow the width of the scroll area, which the wrapping labels need, and grow
    // beyond its height when the detentions and records take more room.
    scroll->setWidgetResizable(true);
    auto *meritsPage = new QWidget(scroll);
    meritsPage->setObjectName(QStringLiteral("meritsTab"));
    auto *mv = new QVBoxLayout(meritsPage);
    const QList<Json> detentions = listOf(details, "pending_detentions");
    const Json &enabled = member(part(details, "parent_meeting_settings"), "enabled");
    // Both conditions must hold: with parent meetings switched off the whole block is left out,
    // even if detentions are pending.
    if (TypeUtil::toBool(enabled) && !detentions.isEmpty()) {
        auto *band = new QFrame(meritsPage);
        band->setObjectName(QStringLiteral("detentionsBlock"));
        band->setStyleSheet(QStringLiteral("#detentionsBlock { background: #FFF3E0; border-radius: 10px; }"));
        auto *bv = new QVBoxLayout(band);
        bv->addWidget(makeLabel(QStringLiteral("Open detentions — book a meeting with the school"), band, QStringLiteral("font-weight: 700;")));
        for (const Json &d : detentions) {
            // A booked detention gets the badge, and the same flag holds back the button further
            // down, so the two never show together.
            const bool booked = TypeUtil::toBool(member(d, "has_booked_meeting"));
            auto *head = new QHBoxLayout;
            head->addWidget(makeLabel(QStringLiteral("Detention #") +
                                     TypeUtil::textForm(member(d, "detention_number").is_null() ? Json(0) : member(d, "detention_number")),
                                 band, QStringLiteral("font-weight: 600;")));
            if (booked) {
                auto *badge = makeLabel(QStringLiteral("Meeting booked"), band,
                                   QStringLiteral("background: #4CAF50; color: white; border-radius: 6px; padding: 1px 6px;"));
                badge->setObjectName(QStringLiteral("meetingBooked"));
                head->addWidget(badge);
            }
            head->addStretch();
            bv->addLayout(head);
            // Does for one detention what count does for the discipline totals. It refers to the
            // loop's current entry and is used only within this turn of the loop.
            const auto num = [&](const char *key) {
                const Json &v = member(d, key);
                return v.is_null() ? QStringLiteral("0") : TypeUtil::textForm(v);
            };
            // A range from 10 to 20 ends in "Demerit range 10–20". An end that is null is written
            // as 0.
            bv->addWidget(makeLabel(QStringLiteral("Assigned on ") + detentionDate(text(d, "date_assigned")) +
                                   QStringLiteral(" · Demerit range ") + num("demerits_range_start") + QStringLiteral("–") +
                                   num("demerits_range_end"),
                               band));
            const QString url = text(d, "booking_url");
            // The button needs only some address here. Whether the address may be opened is
            // decided at the click, in openBookingUrl, so a refused address still gets a button
            // and then an error message.
            if (!booked && !url.isEmpty()) {
                auto *book = new QPushButton(QStringLiteral("Book a meeting with the school"), band);
                book->setObjectName(QStringLiteral("bookMeeting"));
                // Named by its detention: with two open, a reader heard two buttons alike.
                book->setAccessibleName(QStringLiteral("Book a meeting with the school for Detention #") +
                                        TypeUtil::textForm(member(d, "detention_number").is_null() ? Json(0) : member(d, "detention_number")));
                // The address is copied into the handler, because the detention entry is gone by
                // the time of a click. With the page as context, Qt drops the connection when the
                // page is destroyed.
                connect(book, &QPushButton::clicked, this,
                        [this, url] { fireAndForget(openBookingUrl(url), QStringLiteral("booking page")); });
                bv->addWidget(book);
            }
        }
        mv->addWidget(band);
    }
    const QList<Json> records = listOf(discipline, "records");
    if (!records.isEmpty()) {
        // The totals belong to the list and are left out when there are no records. The card at
        // the top shows them in either case.
        auto *totals = new QHBoxLayout;
        totals->addWidget(makeLabel(QStringLiteral("★ Total Merits\n+") + count("total_merits"), meritsPage,
                               QStringLiteral("color: %1; font-weight: 700;").arg(DashboardParts::ink(QColor(0x4CAF50)).name())));
        totals->addWidget(makeLabel(QStringLiteral("⚠ Total Demerits\n") + count("total_demerits"), meritsPage,
                               QStringLiteral("color: %1; font-weight: 700;").arg(DashboardParts::ink(QColor(0xF44336)).name())));
        mv->addLayout(totals);
        auto *t = tree(meritsPage, QStringLiteral("disciplineList"), QStringLiteral("Merits/Demerits"));
        t->setRootIsDecorated(false);
        for (const Json &r : records) {
            const double points = number(r, "points");
            // The sign of the points alone decides between merit and demerit. 5 gets a star and
            // reads "+5", and -3 gets a warning and keeps its own minus sign. 0 counts as a merit
            // and reads "+0".
            const bool merit = points >= 0;
            auto *item = new QTreeWidgetItem(t);
            item->setIcon(0, MaterialIcons::icon(MaterialIcons::byName(merit ? QStringLiteral("star") : QStringLiteral("warning")),
                                                 merit ? QColor(0x4CAF50) : QColor(0xF44336)));
            // All of a record's details go into one text of several lines, since these rows have
            // no children to open. Remarks are added only when there are some, so no empty line is
            // left at the end.
            QString body = text(r, "offense", QStringLiteral("Unknown")) + QStringLiteral("\nTeacher: ") +
                           text(r, "teacher_name", QStringLiteral("Unknown")) + QStringLiteral("\nDate: ") + text(r, "date");
            if (!text(r, "remarks").isEmpty())
                body += QStringLiteral("\nRemarks: ") + text(r, "remarks");
            item->setText(0, body);
            const QString shownPoints = member(r, "points").is_null() ? QStringLiteral("0") : TypeUtil::textForm(member(r, "points"));
            item->setText(1, merit ? QStringLiteral("+") + shownPoints : shownPoints);
            item->setForeground(1, DashboardParts::ink(merit ? QColor(0x4CAF50) : QColor(0xF44336)));
        }
        // Inside a scroll area the list could be squeezed down to a few pixels when the detentions
        // above it are tall. The minimum keeps part of it visible, and the page scrolls instead.
        t->setMinimumHeight(240);
        mv->addWidget(t, 1);
    } else {
        mv->addWidget(emptyTab(QStringLiteral("No discipline records"), meritsPage), 1);
    }
    // The scroll area takes ownership of the page here. Qt needs the page's layout to be in place
    // before this call, which is why it comes after the filling.
    scroll->setWidget(meritsPage);
    m_tabs->addTab(scroll, QStringLiteral("Merits/Demerits"));

    const Json &correlation = member(discipline, "correlation");
    // This tab exists only when the reply holds a correlation object, so the page has four tabs or
    // five. Code that looks for a tab must not count on the fifth.
    if (correlation.is_object()) {
        auto *c = new QWidget(m_tabs);
        auto *cv = new QVBoxLayout(c);
        cv->addWidget(makeLabel(QStringLiteral("Discipline-Academic Correlation"), c, QStringLiteral("font-size: 16px; font-weight: 700;")));
        cv->addWidget(makeLabel(QStringLiteral("Correlation: ") + text(correlation, "correlation", QStringLiteral("N/A")), c));
        cv->addWidget(makeLabel(QStringLiteral("Interpretation: ") + text(correlation, "interpretation", QStringLiteral("N/A")), c));
        cv->addStretch();
        m_tabs->addTab(c, QStringLiteral("Correlation"));
    }
}

// The address is taken by value because this is a coroutine: a reference could outlive its string
// while the browser call is awaited.
QCoro::Task<> LearnerDetailsPage::openBookingUrl(QString address) {
    QPointer alive(this);
    // Stays false both when the address is refused and when opening it fails, so one branch below
    // reports either case.
    bool opened = false;
    // Only web addresses leave the program; anything else from the reply is refused unopened.
    const bool openable = LearnerDetails::isOpenableBookingUrl(address);
    if (openable)
        opened = co_await PlatformUtils::openExternally(QUrl(address.trimmed()));
    // If the page was closed during the wait, the method ends without a message, even if the
    // opening failed.
    if (!alive)
        co_return;
    if (!opened) {
        ToastRequest toast;
        toast.title = QStringLiteral("Error");
        // A web address no browser took is given, so the user can open it by hand.
        toast.message = openable ? QStringLiteral("Could not open the booking page. Please open ") + address.trimmed() +
                                       QStringLiteral(" in your browser.")
                                 : QStringLiteral("Could not open the booking page.");
        toast.argb = KitColors::withAlpha(QColor(0xF44336), 0.7).rgba();
        toast.durationMs = 4000;
        toast.icon = MaterialIcons::error;
        toast.stacked = true;
        Toaster::post(toast);
    }
}
