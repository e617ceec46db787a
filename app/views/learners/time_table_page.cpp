#include "views/learners/time_table_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "controllers/channels/channel_controller.h"
#include "controllers/identity/user_controller.h"
#include "controllers/learners/class_controller.h"
#include "controllers/learners/time_table_controller.h"
#include "controllers/procurement/veziziz_controller.h"
#include "core/async.h"
#include "core/console.h"
#include "core/di.h"
#include "l10n/app_localizations.h"
#include "routes/page_registry.h"
#include "services/learners/school_directory.h"
#include "utils/gateway/sent_for.h"
#include "widgets/builders/custom_app_bar.h"
#include "widgets/builders/plain_app_bar.h"
#include "widgets/settings/settings_ui.h"
#include "widgets/static/k_divider.h"
#include "widgets/static/load_failed_view.h"
#include "widgets/static/loading_indicator.h"
#include "widgets/style/app_style.h"
#include "widgets/text/kit_text.h"
#include "widgets/utils/relabel_on_language.h"

namespace time_table_page_detail {
const PageRegistry::Add teacherPage(QStringLiteral("/teacherTimeTablePage"),
                                    [](const RouteCtx &) { return TeacherTimeTablePage::forSignedInTeacher(); });

QLabel *text(const QString &s, const KTextStyle &style, Qt::Alignment align = Qt::AlignCenter) {
    auto *l = KitText::plainLabel(s);
    style.applyTo(l);
    l->setAlignment(align);
    return l;
}

// The teacher record's id as the teacher panel passes it: a whole number, "0" when it has none.
QString teacherIdAsNumber(const QString &id) {
    bool ok = false;
    const qint64 n = (id.isEmpty() ? QStringLiteral("0") : id).toLongLong(&ok);
    return QString::number(ok ? n : 0);
}

// A start or end the entry does not have is read as "-1", which is no time of day: it is shown
// as nothing rather than as "-1".
QString shownTime(const QString &time) { return time.trimmed() == QLatin1String("-1") ? QString() : time; }
} // namespace time_table_page_detail

TimeTablePage::TimeTablePage(QString lid, QWidget *parent)
    : TimeTablePage(std::move(lid), QStringLiteral("learners"), [] { return QStringLiteral("Timetable"); }, true, parent) {}

TimeTablePage::TimeTablePage(QString lid, QString whose, std::function<QString()> title, bool firstDay, QWidget *parent)
    : QWidget(parent), m_lid(std::move(lid)), m_whose(std::move(whose)), m_titleText(std::move(title)) {
    setObjectName(QStringLiteral("timeTablePage"));
    if (firstDay)
        if (auto *cc = Di::tryFind<ClassController>())
            cc->selectedTimetableDay = 0; // without notifying
    build();
    relabelOnLanguageChange(this, [this] { relabel(); });
    if (auto *cc = Di::tryFind<ClassController>())
        connect(cc, &Notifier::changed, this, &TimeTablePage::reload);
    if (auto *veziziz = Di::tryFind<VezizizController>()) {
        connect(&veziziz->adminPanelSettings, &Notifier::changed, this, &TimeTablePage::onDayCountChanged);
        connect(veziziz, &Notifier::changed, this, &TimeTablePage::onDayCountChanged);
        // The day count is the selected school's: loaded when not held yet (a sign-in during the run).
        if (!veziziz->holdsSelectedSchool() && SchoolDirectory::isSchoolSelected(SchoolDirectory::selectedSid()))
            fireAndForget(veziziz->fetchVezizizAdmin(), QStringLiteral("fetchVezizizAdmin"));
    }
    reload();
}

void TimeTablePage::build() {
    auto *body = new QWidget();
    body->setObjectName(QStringLiteral("timeTableBody"));
    body->setAttribute(Qt::WA_StyledBackground);
    body->setStyleSheet(QStringLiteral("#timeTableBody { background: #EEEEEE; }"));
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(16, 16, 16, 16);
    col->setSpacing(16);

    auto *buttonsScroll = new QScrollArea();
    buttonsScroll->setFrameShape(QFrame::NoFrame);
    buttonsScroll->setWidgetResizable(true);
    buttonsScroll->setFixedHeight(60);
    buttonsScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    buttonsScroll->setStyleSheet(QStringLiteral("background: transparent;"));
    auto *buttonsHolder = new QWidget();
    m_buttons = new QHBoxLayout(buttonsHolder);
    m_buttons->setContentsMargins(0, 4, 0, 4);
    m_buttons->setSpacing(8);
    m_buttons->addStretch(1);
    buttonsScroll->setWidget(buttonsHolder);
    col->addWidget(buttonsScroll);

    m_stack = new QStackedWidget();
    auto *waiting = new QWidget();
    auto *waitingCol = new QVBoxLayout(waiting);
    waitingCol->addWidget(new LoadingIndicator(32), 0, Qt::AlignCenter);
    m_stack->addWidget(waiting);
    auto *list = new QWidget();
    m_rows = new QVBoxLayout(list);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(8);
    m_rows->addStretch(1);
    m_stack->addWidget(list);
    m_empty = time_table_page_detail::text(QString(), kInfoText());
    m_empty->setObjectName(QStringLiteral("timeTableEmpty"));
    m_empty->setWordWrap(true);
    m_stack->addWidget(m_empty);
    // A day that could not be read is no free day: it says so, with Retry.
    LoadFailedOptions failed;
    failed.objectName = QStringLiteral("timeTableFailed");
    failed.messageName = QStringLiteral("timeTableFailedText");
    failed.retryName = QStringLiteral("timeTableRetry");
    failed.retryAccessibleName = QStringLiteral("Retry the timetable");
    failed.fill = true;
    failed.onRetry = [this] {
        const std::function<void()> retry = m_retry;
        if (retry)
            retry();
        else
            fireAndForget(fetchDay(), QStringLiteral("Timetable"));
    };
    m_failed = new LoadFailedView(QStringLiteral("The timetable could not be loaded."), failed);
    m_stack->addWidget(m_failed);
    col->addWidget(m_stack, 1);

    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    CustomAppBarOptions o;
    o.children = QList<QWidget *>{body};
    auto *frame = new CustomAppBar(m_titleText(), o, this);
    m_title = frame->titleLabel();
    l->addWidget(frame);
    // No card takes the focus, so the page did not follow the keyboard past the day buttons: a day
    // of more periods than the window shows had its last ones out of reach. While the page scrolls
    // it is a Tab stop of its own, and the arrow and page keys scroll it.
    if (QScrollArea *page = frame->scrollArea()) {
        SettingsUi::readableByKeyboard(page, QStringLiteral("The day's timetable"));
        page->setFocusPolicy(Qt::NoFocus);
        connect(page->verticalScrollBar(), &QScrollBar::rangeChanged, page,
                [page](int, int max) { page->setFocusPolicy(max > 0 ? Qt::StrongFocus : Qt::NoFocus); });
    }
    relabel();
}

void TimeTablePage::relabel() {
    m_title->setText(m_titleText());
    m_empty->setText(AppLocalizations::of().text(AppLocalizations::Text::noTimetableEntriesFound));
}

QString TimeTablePage::titleText() const { return m_title ? m_title->text() : QString(); }

void TimeTablePage::setLid(const QString &lid) {
    m_lid = lid;
    reload();
}

void TimeTablePage::onDayCountChanged() {
    // The day shown may be past the new count: the pages then show the first day (read afresh).
    if (rebuildDayButtons())
        if (auto *cc = Di::tryFind<ClassController>())
            cc->update();
}

bool TimeTablePage::rebuildDayButtons() {
    // A day chosen from the keyboard rebuilds the buttons: the focus goes to the new button of the
    // same day, not out of the row. The window's focus is asked, not the application's: a late
    // reply may rebuild them while another window is active, and the focus is there on return.
    int focused = -1;
    const QList<QAbstractButton *> before = dayButtons();
    const QWidget *windowFocus = window()->focusWidget();
    for (int i = 0; i < before.size(); ++i)
        if (before[i] == windowFocus)
            focused = i;
    while (m_buttons->count() > 1) {
        QLayoutItem *item = m_buttons->takeAt(0);
        // Later: the button being pressed may be among them.
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    auto *veziziz = Di::tryFind<VezizizController>();
    const std::optional<int> configured = veziziz ? veziziz->adminPanelSettings.get().timeTableDays : std::nullopt;
    const int days = TimeTableGrid::boundedCount(configured.value_or(5), TimeTableGrid::kMaxDays);
    auto *cc = Di::tryFind<ClassController>();
    // A day past the school's count (chosen before its settings came, or on the teacher's page,
    // which opens on the day chosen last) had no button to say it was shown, and its read found
    // nothing, said as a day without entries: the first day is shown instead.
    const bool pastTheCount = cc && days > 0 && cc->selectedTimetableDay >= days;
    if (pastTheCount)
        cc->selectedTimetableDay = 0; // the caller reads the day
    const int selected = cc ? cc->selectedTimetableDay : 0;
    for (int i = 0; i < days; ++i) {
        const QString label = QStringLiteral("Day ") + QString::number(i + 1);
        auto *b = new QPushButton(label);
        b->setObjectName(QStringLiteral("dayButton_") + QString::number(i + 1));
        b->setAccessibleName(label);
        // The day shown is told by more than its fill: a screen reader says it as checked.
        b->setCheckable(true);
        b->setChecked(i == selected);
        b->setCursor(Qt::PointingHandCursor);
        b->setMinimumHeight(40);
        b->setStyleSheet(i == selected
                             ? QStringLiteral("QPushButton { background: #3279B6; color: white; border: 1px solid #3279B6;"
                                              " border-radius: 8px; padding: 0 16px; font-weight: 600; }")
                             : QStringLiteral("QPushButton { background: white; color: #3279B6; border: 1px solid #3279B6;"
                                              " border-radius: 8px; padding: 0 16px; }"
                                              "QPushButton:focus { border-width: 2px; }"));
        connect(b, &QPushButton::clicked, this, [this, i] { chooseDay(i); });
        m_buttons->insertWidget(m_buttons->count() - 1, b);
        if (i == focused) {
            b->show(); // a hidden widget would not take the focus
            b->setFocus(Qt::OtherFocusReason);
        }
    }
    return pastTheCount;
}

void TimeTablePage::chooseDay(int index) {
    auto *cc = Di::tryFind<ClassController>();
    if (!cc)
        return;
    cc->selectedTimetableDay = index;
    cc->update(); // the page listens, shows the day chosen and reads it afresh
}

void TimeTablePage::reload() {
    rebuildDayButtons();
    fireAndForget(fetchDay(), QStringLiteral("Timetable"));
}

QCoro::Task<> TimeTablePage::fetchDay() {
    QPointer<TimeTablePage> alive(this);
    const int generation = ++m_generation;
    auto *cc = Di::tryFind<ClassController>();
    const QString selectedDay = QString::number((cc ? cc->selectedTimetableDay : 0) + 1);
    if (m_lid.isEmpty()) {
        // Whose timetable it is is not known yet: the page waits, or keeps saying why it cannot.
        if (!m_retry)
            m_stack->setCurrentIndex(0);
        co_return;
    }
    m_stack->setCurrentIndex(0);
    m_retry = nullptr;
    Console::line(QStringLiteral("Using explicit case parameter: ") + m_whose + QStringLiteral(" for LID: ") + m_lid);
    auto *tt = Di::tryFind<TimeTableController>();
    if (!tt) {
        showEntries({});
        co_return;
    }
    const SentFor askedFor = SentFor::now();
    const std::optional<QList<TimeTableModel>> entries = co_await tt->loadLearnerTimeTable(m_lid, selectedDay, m_whose);
    // Only the newest read is shown.
    if (!alive || generation != m_generation)
        co_return;
    // Answered once another school was chosen or someone else signed in: the last school's day is
    // not shown as this one's.
    if (!entries || !askedFor.stillHere()) {
        showFailure(QStringLiteral("The timetable could not be loaded."), nullptr);
        co_return;
    }
    showEntries(*entries);
}

void TimeTablePage::showWaiting() {
    m_retry = nullptr;
    m_stack->setCurrentIndex(0);
}

void TimeTablePage::showFailure(const QString &message, std::function<void()> retry) {
    ++m_generation; // a read still out shows nothing
    m_retry = std::move(retry);
    m_failed->setMessage(message);
    m_failed->retryButton()->setVisible(true);
    m_stack->setCurrentWidget(m_failed);
}

void TimeTablePage::showNotice(const QString &message) {
    showFailure(message, nullptr);
    m_failed->retryButton()->setVisible(false);
}

QList<QString> TimeTablePage::displayNumbers(const QList<TimeTableModel> &entries) {
    QMap<int, int> numberOf;
    int k = 0;
    for (const TimeTableModel &e : entries) {
        if (e.isBreak())
            continue;
        ++k;
        if (e.periode)
            numberOf[*e.periode] = k;
    }
    QList<QString> out;
    for (const TimeTableModel &e : entries) {
        if (e.isBreak())
            out << QString();
        else if (e.periode)
            out << QString::number(numberOf.value(*e.periode, *e.periode));
        else
            out << QString();
    }
    return out;
}

void TimeTablePage::showEntries(const QList<TimeTableModel> &received) {
    using time_table_page_detail::shownTime;
    using time_table_page_detail::text;
    // Listed by period (the reply need not be): a day read top to bottom is the day in order, and
    // the numbers count its teaching periods in that order. Entries of one period keep their order;
    // one without a whole-number period goes last.
    QList<TimeTableModel> entries = received;
    std::stable_sort(entries.begin(), entries.end(), [](const TimeTableModel &a, const TimeTableModel &b) {
        const int pa = a.periode.value_or(-1), pb = b.periode.value_or(-1);
        return (pa >= 1 && pb >= 1) ? pa < pb : (pa >= 1 && pb < 1);
    });
    while (m_rows->count() > 1) {
        QLayoutItem *item = m_rows->takeAt(0);
        delete item->widget();
        delete item;
    }
    if (entries.isEmpty()) {
        m_stack->setCurrentIndex(2);
        return;
    }
    const QList<QString> numbers = displayNumbers(entries);
    for (int i = 0; i < entries.size(); ++i) {
        const TimeTableModel &e = entries[i];
        auto *row = new QWidget();
        if (e.isBreak()) {
            row->setObjectName(QStringLiteral("timeTableBreakRow"));
            auto *col = new QVBoxLayout(row);
            col->setContentsMargins(0, 0, 0, 0);
            col->addWidget(new KDivider());
            auto *line = new QHBoxLayout();
            line->addWidget(text(shownTime(e.periodeStart), kInfoText()), 1);
            line->addWidget(text(QStringLiteral("BREAK TIME"), kTextFieldStyle()), 1);
            line->addWidget(text(shownTime(e.periodeEnd), kInfoText()), 1);
            col->addLayout(line);
            col->addWidget(new KDivider());
        } else {
            row->setObjectName(QStringLiteral("timeTableCard"));
            row->setAttribute(Qt::WA_StyledBackground);
            row->setStyleSheet(QStringLiteral("#timeTableCard { background: white; border-radius: 8px; }"));
            auto *line = new QHBoxLayout(row);
            line->setContentsMargins(12, 10, 12, 10);
            line->addWidget(text(numbers[i], kTextFieldStyle()), 1);
            auto *times = new QVBoxLayout();
            const QString start = shownTime(e.periodeStart), end = shownTime(e.periodeEnd);
            times->addWidget(text(start, kInfoText()));
            times->addWidget(text(end, kInfoText()));
            line->addLayout(times, 3);
            auto *what = new QVBoxLayout();
            auto *subject = text(e.vakPrefix, kInfoText().withSize(16).withWeight(700), Qt::AlignLeft | Qt::AlignVCenter);
            subject->setObjectName(QStringLiteral("timeTableSubject"));
            what->addWidget(subject);
            what->addWidget(text(e.teacherFullName, kInfoText(), Qt::AlignLeft | Qt::AlignVCenter));
            line->addLayout(what, 6);
            QString when;
            if (!start.isEmpty() && !end.isEmpty())
                when = QStringLiteral(", ") + start + QStringLiteral(" to ") + end;
            else if (!start.isEmpty())
                when = QStringLiteral(", from ") + start;
            else if (!end.isEmpty())
                when = QStringLiteral(", until ") + end;
            row->setAccessibleName(numbers[i] + QStringLiteral(": ") + e.vakPrefix + when);
        }
        m_rows->insertWidget(m_rows->count() - 1, row);
    }
    m_stack->setCurrentIndex(1);
}

QList<QAbstractButton *> TimeTablePage::dayButtons() const {
    QList<QAbstractButton *> out;
    for (int i = 0; i < m_buttons->count(); ++i)
        if (auto *b = qobject_cast<QAbstractButton *>(m_buttons->itemAt(i)->widget()))
            out << b;
    return out;
}

bool TimeTablePage::isWaiting() const { return m_stack->currentIndex() == 0; }
bool TimeTablePage::showsEmpty() const { return m_stack->currentIndex() == 2; }
QString TimeTablePage::emptyText() const { return m_empty->text(); }
QString TimeTablePage::failureText() const { return m_stack->currentWidget() == m_failed ? m_failed->message() : QString(); }
QAbstractButton *TimeTablePage::retryButton() const { return m_failed->retryButton(); }

QStringList TimeTablePage::rowTexts() const {
    QStringList out;
    for (int i = 0; i < m_rows->count(); ++i) {
        QWidget *row = m_rows->itemAt(i)->widget();
        if (!row)
            continue;
        QStringList parts;
        for (QLabel *l : row->findChildren<QLabel *>())
            parts << l->text();
        out << parts.join(QLatin1Char('|'));
    }
    return out;
}

TeacherTimeTablePage::TeacherTimeTablePage(QString lid, QWidget *parent)
    : TimeTablePage(std::move(lid), QStringLiteral("teachers"), [] { return AppLocalizations::of().timetable(); }, false, parent) {
    setObjectName(QStringLiteral("teacherTimeTablePage"));
}

TeacherTimeTablePage *TeacherTimeTablePage::forSignedInTeacher() {
    auto *user = Di::tryFind<UserController>();
    const QString id = user ? user->teacherRecord.get().id : QString();
    // Without the record the page waits for it rather than reading an empty teacher's day.
    auto *page = new TeacherTimeTablePage(user && id.isEmpty() ? QString() : time_table_page_detail::teacherIdAsNumber(id));
    if (user && id.isEmpty())
        fireAndForget(page->loadTeacher(), QStringLiteral("Timetable"));
    // Another school entered with the page open: its teacher record is loaded by then, and the
    // day shown (or a read still out, dropped as the last school's) was the last school's teacher's.
    ChannelController::onSchoolEntered(page, [page] { page->followSignedInTeacher(); });
    return page;
}

void TeacherTimeTablePage::followSignedInTeacher() {
    auto *user = Di::tryFind<UserController>();
    const QString id = user ? user->teacherRecord.get().id : QString();
    if (!id.isEmpty()) {
        setLid(time_table_page_detail::teacherIdAsNumber(id));
        return;
    }
    // No record of the school entered yet: nothing of the last teacher's is read meanwhile.
    setLid(QString());
    showWaiting();
    if (user)
        fireAndForget(loadTeacher(), QStringLiteral("Timetable"));
}

QCoro::Task<> TeacherTimeTablePage::loadTeacher() {
    QPointer<TeacherTimeTablePage> alive(this);
    auto *user = Di::tryFind<UserController>();
    if (!user)
        co_return;
    const SentFor askedFor = SentFor::now();
    const TeachersModel teacher = co_await user->getTeacherDetails();
    if (!alive)
        co_return;
    // Answered once another school was chosen or someone else signed in, the record is the last
    // school's teacher's: Retry asks for the one of the school chosen now.
    // No teacher record is linked to the role at this school: asking again gives none either.
    auto *channels = Di::tryFind<ChannelController>();
    const QString link = channels ? channels->selectedChannel.get().linkToUser : QString();
    if (teacher.id.isEmpty() && askedFor.stillHere() && (link.isEmpty() || link == QLatin1String("0"))) {
        showNotice(QStringLiteral("No teacher record is linked to your role at this school yet."));
        co_return;
    }
    if (teacher.id.isEmpty() || !askedFor.stillHere()) {
        QPointer<TeacherTimeTablePage> self(this);
        showFailure(QStringLiteral("Your teacher record could not be loaded."), [self] {
            if (self) {
                self->showWaiting();
                fireAndForget(self->loadTeacher(), QStringLiteral("Timetable"));
            }
        });
        co_return;
    }
    setLid(time_table_page_detail::teacherIdAsNumber(teacher.id));
}

SportTimeTablePage::SportTimeTablePage(QWidget *calendar, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("sportTimeTablePage"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#sportTimeTablePage { background: white; }"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->addWidget(new PlainAppBar(QStringLiteral("Sport Timetable"), true));
    auto *box = new QFrame();
    box->setObjectName(QStringLiteral("sportCalendarBox"));
    box->setStyleSheet(QStringLiteral("#sportCalendarBox { background: white; border: 1px solid #E0E0E0; border-radius: 8px; }"));
    auto *boxCol = new QVBoxLayout(box);
    if (calendar)
        boxCol->addWidget(calendar);
    auto *margin = new QVBoxLayout();
    margin->setContentsMargins(16, 16, 16, 16);
    margin->addWidget(box, 1);
    col->addLayout(margin, 1);
}
