#include "views/learners/teacher_timetable_set_page.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "controllers/channels/channel_controller.h"
#include "controllers/identity/user_controller.h"
#include "controllers/learners/class_controller.h"
#include "core/async.h"
#include "core/console.h"
#include "core/di.h"
#include "routes/page_registry.h"
#include "services/learners/class_service.h"
#include "services/learners/school_directory.h"
#include "services/learners/time_table_service.h"
#include "utils/gateway/sent_for.h"
#include "utils/k_toasties.h"
#include "utils/type_util.h"
#include "views/learners/timetable_dialogs.h"
#include "widgets/builders/custom_app_bar.h"
#include "widgets/builders/k_flow_layout.h"
#include "widgets/kit_keyboard.h"
#include "widgets/learners/room_menu.h"
#include "widgets/settings/settings_ui.h"
#include "widgets/text/kit_text.h"
#include "widgets/learners/timetable_grid.h"
#include "widgets/static/loading_indicator.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"
#include "widgets/utils/layout_reset.h"

namespace teacher_timetable_set_page_detail {
const PageRegistry::Add page(QStringLiteral("/teacherTimetableSet"), [](const RouteCtx &) { return new TeacherTimetableSetPage(); });

const QColor kIndigo(0x28, 0x35, 0x93);
const QColor kPaleIndigo(0xE8, 0xEA, 0xF6);
const QColor kLightGrey(0xE0, 0xE0, 0xE0);

QString orEmpty(const QString &s) { return s.isNull() ? QStringLiteral("") : s; }

// The conflict texts of a clash reply, those without a text left out.
QStringList conflictMessages(const Json &reply) {
    QStringList messages;
    for (const Json &c : TypeUtil::field(reply, "conflicts")) {
        const Json &m = TypeUtil::field(c, "message");
        const QString text = m.is_null() ? QString() : TypeUtil::textForm(m);
        if (!text.isEmpty())
            messages << text;
    }
    return messages;
}

// An add answered once the page has gone (Back pressed while it was out), said as the page says
// it; a clash, which can no longer be asked about, is said as not added, with what it clashed with.
void tellAddAfterClose(const std::optional<Json> &reply, bool mayBeStored, const QString &slotName) {
    if (!reply || mayBeStored) {
        KToasties::error(mayBeStored ? TimetableDialog::noReplyText(true) : QStringLiteral("Failed to add entry"));
        return;
    }
    const Json &success = TypeUtil::field(*reply, "success");
    if (success == Json(true)) {
        KToasties::successful(QStringLiteral("Added successfully"));
        return;
    }
    if (success == Json(false) && TypeUtil::field(*reply, "type") == Json("conflict")) {
        const QStringList messages = conflictMessages(*reply);
        KToasties::error(slotName + QStringLiteral(" was not added: a scheduling conflict") +
                         (messages.isEmpty() ? QString() : QStringLiteral(" (") + messages.join(QStringLiteral("; ")) + QLatin1Char(')')) +
                         QLatin1Char('.'));
        return;
    }
    const Json &desc = TypeUtil::field(*reply, "desc");
    KToasties::error(desc.is_null() ? QStringLiteral("Failed to add entry") : TypeUtil::textForm(desc));
}
} // namespace teacher_timetable_set_page_detail

const QList<QColor> &TeacherTimetableSetPage::palette() {
    static const QList<QColor> colours = {QColor(0x15, 0x65, 0xC0), QColor(0x2E, 0x7D, 0x32), QColor(0xE6, 0x51, 0x00),
                                          QColor(0x6A, 0x1B, 0x9A), QColor(0x00, 0x69, 0x5C), QColor(0xC6, 0x28, 0x28),
                                          QColor(0x28, 0x35, 0x93), QColor(0x4E, 0x34, 0x2E), QColor(0x00, 0x83, 0x8F),
                                          QColor(0x55, 0x8B, 0x2F)};
    return colours;
}

TeacherTimetableSetPage::TeacherTimetableSetPage(QWidget *parent) : QWidget(parent) {
    using namespace teacher_timetable_set_page_detail;
    setObjectName(QStringLiteral("teacherTimetableSetPage"));

    m_stack = new QStackedWidget();
    auto *spinnerBox = new QWidget();
    spinnerBox->setFixedHeight(200);
    auto *spinnerRow = new QVBoxLayout(spinnerBox);
    spinnerRow->addWidget(new LoadingIndicator(36), 0, Qt::AlignCenter);
    m_stack->addWidget(spinnerBox);

    auto *content = new QWidget();
    content->setMaximumWidth(1100);
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(12, 12, 12, 12);
    col->setSpacing(10);

    m_chipsBox = new QWidget();
    auto *chipsCol = new QVBoxLayout(m_chipsBox);
    chipsCol->setContentsMargins(0, 0, 0, 0);
    m_noClasses = SettingsUi::label(QStringLiteral("No classes found for this teacher."), 13, QColor(0x75, 0x75, 0x75));
    m_noClasses->setObjectName(QStringLiteral("noClassesText"));
    chipsCol->addWidget(m_noClasses);
    m_chipsHeading = SettingsUi::label(QStringLiteral("Select a class to place on the grid:"), 14, QColor(0x21, 0x21, 0x21), 600);
    chipsCol->addWidget(m_chipsHeading);
    auto *chipsScroll = new QScrollArea();
    m_chipsScroll = chipsScroll;
    chipsScroll->setObjectName(QStringLiteral("classChipsScroll"));
    chipsScroll->setFrameShape(QFrame::NoFrame);
    chipsScroll->setWidgetResizable(true);
    chipsScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *chipsHolder = new QWidget();
    m_chipsRow = new QHBoxLayout(chipsHolder);
    m_chipsRow->setContentsMargins(0, 2, 0, 2);
    m_chipsRow->setSpacing(8);
    m_chipsRow->addStretch(1);
    chipsScroll->setWidget(chipsHolder);
    chipsCol->addWidget(chipsScroll);
    m_hint = SettingsUi::label(QString(), 12, KitColors::mutedText);
    m_hint->setObjectName(QStringLiteral("timetableHint"));
    chipsCol->addWidget(m_hint);
    col->addWidget(m_chipsBox);

    auto *rule = new QFrame();
    rule->setFixedHeight(1);
    rule->setStyleSheet(QStringLiteral("background: #E0E0E0;"));
    col->addWidget(rule);

    auto *card = new QFrame();
    card->setObjectName(QStringLiteral("scheduleCard"));
    card->setStyleSheet(QStringLiteral("#scheduleCard { background: white; border: 1px solid #E0E0E0; border-radius: 8px; }"));
    auto *cardCol = new QVBoxLayout(card);
    cardCol->setContentsMargins(12, 12, 12, 12);
    auto *head = new QHBoxLayout();
    head->addWidget(MaterialIcons::label(MaterialIcons::byName(QStringLiteral("calendar_month")), 22, kIndigo));
    m_scheduleTitle = SettingsUi::label(QStringLiteral("Weekly Schedule"), 18, QColor(0x21, 0x21, 0x21), 700);
    head->addWidget(m_scheduleTitle, 1);
    auto *refresh = new QToolButton();
    m_refresh = refresh;
    refresh->setObjectName(QStringLiteral("timetableRefresh"));
    refresh->setToolTip(QStringLiteral("Refresh"));
    refresh->setAccessibleName(QStringLiteral("Refresh"));
    refresh->setIcon(MaterialIcons::icon(MaterialIcons::refresh, kIndigo));
    refresh->setAutoRaise(true);
    connect(refresh, &QToolButton::clicked, this, [this] { fireAndForget(loadAll(), QStringLiteral("Set My Timetable")); });
    head->addWidget(refresh);
    cardCol->addLayout(head);
    m_grid = new TimetableGrid();
    connect(m_grid, &TimetableGrid::cellTapped, this, &TeacherTimetableSetPage::onCellTapped);
    cardCol->addWidget(m_grid);
    m_failureLabel = SettingsUi::label(QString(), 14, QColor(0x61, 0x61, 0x61));
    m_failureLabel->setObjectName(QStringLiteral("timetableFailure"));
    m_failureLabel->setAlignment(Qt::AlignCenter);
    m_failureLabel->setWordWrap(true);
    m_failureLabel->setMinimumHeight(120);
    m_failureLabel->hide();
    cardCol->addWidget(m_failureLabel);
    col->addWidget(card);

    m_legend = new QWidget();
    m_legend->setObjectName(QStringLiteral("timetableLegend"));
    new KFlowLayout(m_legend, 16, 8);
    col->addWidget(m_legend);
    col->addStretch(1);

    auto *centre = new QWidget();
    auto *centreRow = new QHBoxLayout(centre);
    centreRow->setContentsMargins(0, 0, 0, 0);
    centreRow->addWidget(content, 1, Qt::AlignHCenter);
    m_stack->addWidget(centre);

    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    CustomAppBarOptions o;
    o.children = QList<QWidget *>{m_stack};
    l->addWidget(new CustomAppBar(QStringLiteral("Set My Timetable"), o, this));

    apply();
    // Another school entered with the page open: its timetable, classes and rooms are read once the
    // switch has loaded that school's teacher record (a load still out is the last school's).
    ChannelController::onSchoolEntered(this, [this] { fireAndForget(loadAll(), QStringLiteral("Set My Timetable")); });
    // The first load starts after the first frame.
    QPointer<TeacherTimetableSetPage> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            fireAndForget(self->loadAll(), QStringLiteral("Set My Timetable"));
    });
}

bool TeacherTimetableSetPage::isWide() const { return width() > 700; }

QString TeacherTimetableSetPage::teacherId() const {
    auto *user = Di::tryFind<UserController>();
    return teacher_timetable_set_page_detail::orEmpty(user ? user->teacherRecord.get().id : QString());
}

QString TeacherTimetableSetPage::teacherName() const {
    auto *user = Di::tryFind<UserController>();
    const QString name = user ? user->teacherRecord.get().fullName : QString();
    return name.isNull() ? QStringLiteral("Teacher") : name;
}

void TeacherTimetableSetPage::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    if (isWide() != m_lastWide) {
        m_lastWide = isWide();
        apply();
    } else if (e->size().width() != e->oldSize().width()) {
        applyGrid(); // the slots and the grid's width follow the width the page has now
    }
}

QCoro::Task<> TeacherTimetableSetPage::loadAll() {
    using namespace teacher_timetable_set_page_detail;
    QPointer<TeacherTimetableSetPage> alive(this);
    // A load started earlier and answered late (a refresh, the reload after an add) shows nothing;
    // nor does one asked for at the school left (or by the user signed out): the page reads the
    // next school's once its teacher is known ("school_entered").
    const int generation = ++m_loadGeneration;
    const SentFor askedFor = SentFor::now();
    auto superseded = [&alive, this, generation, &askedFor] {
        return !alive || generation != m_loadGeneration || !askedFor.stillHere();
    };
    m_loading = true;
    apply();
    try {
        QString tid = teacherId();
        if (tid.isEmpty()) {
            // The teacher record did not load at the school switch: asked for again, since an
            // empty teacher id would read no one's timetable and classes.
            if (auto *user = Di::tryFind<UserController>()) {
                const TeachersModel teacher = co_await user->getTeacherDetails();
                if (superseded())
                    co_return;
                tid = orEmpty(teacher.id);
            }
            if (tid.isEmpty()) {
                m_entries.clear();
                m_breaks.clear();
                m_classes.clear();
                m_selected.reset();
                m_failure = QStringLiteral("Could not load your teacher record. Tap Refresh to try again.");
                m_loading = false;
                apply();
                KToasties::error(QStringLiteral("Could not load your teacher record"));
                co_return;
            }
        }
        const std::optional<Json> meta = co_await TimeTableService::loadTimetableWithMeta(tid);
        if (superseded())
            co_return;
        if (!meta) {
            // Empty slots drawn now would hide the real ones: nothing is offered for editing.
            m_entries.clear();
            m_breaks.clear();
            m_failure = QStringLiteral("Could not load the timetable. Tap Refresh to try again.");
            m_loading = false;
            apply();
            KToasties::error(QStringLiteral("Could not load the timetable"));
            co_return;
        }
        const TimeTableGrid::Meta read = TimeTableGrid::readMeta(*meta);
        int days = read.days;
        int periods = read.periods;
        const QList<TimeTableModel> &entries = read.entries;
        const auto classes = co_await ClassService::fetchClassPerTeacherList(tid, QStringLiteral(""));
        if (superseded())
            co_return;
        QList<ClassLokaal> rooms;
        bool roomsFailed = false;
        if (auto *cc = Di::tryFind<ClassController>()) {
            const std::optional<QList<ClassLokaal>> read = co_await cc->loadAllClassLokaal(QStringLiteral(""));
            if (superseded())
                co_return;
            roomsFailed = !read;
            if (auto *again = Di::tryFind<ClassController>())
                rooms = RoomMenu::sorted(again->classLokaalList.get());
        }
        for (const TimeTableModel &e : entries) {
            days = std::max(days, e.dae.value_or(0));
            periods = std::max(periods, e.periode.value_or(0));
        }
        m_entries = entries;
        m_classes = classes.value_or(QList<ClassesModel>());
        m_classesFailed = !classes;
        // The class chosen stays chosen only while it is still among the teacher's classes as read
        // now: one given to another teacher meanwhile had no chip, yet taps placed it.
        if (m_selected && classes) {
            std::optional<ClassesModel> still;
            for (const ClassesModel &c : m_classes)
                if (c.id == m_selected->id)
                    still = c;
            m_selected = still;
        }
        m_rooms = rooms;
        m_roomsFailed = roomsFailed;
        m_breaks = TimeTableGrid::breakPeriods(entries);
        m_days = TimeTableGrid::boundedCount(days, TimeTableGrid::kMaxDays);
        m_periods = TimeTableGrid::boundedCount(periods, TimeTableGrid::kMaxPeriods);
        m_weekdayFormat = read.weekdayFormat;
        m_failure.clear();
        m_loading = false;
        apply();
    } catch (const std::exception &e) {
        if (superseded())
            co_return;
        // An entry that cannot be read: the grid would not show it, so none is offered either.
        m_entries.clear();
        m_breaks.clear();
        Console::line(QStringLiteral("Error loading timetable: ") + QString::fromUtf8(e.what()));
        m_failure = QStringLiteral("Error loading timetable: an entry could not be read. Tap Refresh to try again.");
        m_loading = false;
        apply();
        KToasties::error(m_failure);
    }
}

std::optional<TimeTableModel> TeacherTimetableSetPage::entryAt(int day, int period) const {
    for (const TimeTableModel &e : m_entries)
        if (e.dae == day && e.periode == period && !e.isBreak())
            return e;
    return std::nullopt;
}

int TeacherTimetableSetPage::colorIndexForKlasId(const QString &klasId) const {
    if (klasId.isNull())
        return 0;
    for (int i = 0; i < m_classes.size(); ++i)
        if (m_classes[i].id == klasId)
            return i;
    return 0;
}

QList<QAbstractButton *> TeacherTimetableSetPage::classChips() const {
    QList<QAbstractButton *> out;
    for (int i = 0; i < m_chipsRow->count(); ++i)
        if (auto *b = qobject_cast<QAbstractButton *>(m_chipsRow->itemAt(i)->widget()))
            out << b;
    return out;
}

QString TeacherTimetableSetPage::hintText() const { return m_hint->text(); }

QStringList TeacherTimetableSetPage::legendTexts() const {
    QStringList out;
    for (QLabel *l : m_legend->findChildren<QLabel *>(QStringLiteral("legendText")))
        out << l->text();
    return out;
}

void TeacherTimetableSetPage::selectClass(const QString &classId) {
    if (m_selected && m_selected->id == classId)
        m_selected.reset();
    else
        for (const ClassesModel &c : m_classes)
            if (c.id == classId)
                m_selected = c;
    apply();
}

void TeacherTimetableSetPage::apply() {
    using namespace teacher_timetable_set_page_detail;
    // Chips. A chip chosen from the keyboard rebuilds them: the focus goes to the new chip of the
    // same class, not out of the row. The window's focus is asked: a late reply may rebuild them
    // while another window is active.
    QString focusedChip;
    QWidget *windowFocus = window()->focusWidget();
    for (QAbstractButton *chip : classChips())
        if (chip == windowFocus)
            focusedChip = chip->objectName();
    // A reload swaps in the spinner, which takes the focus: what had it (a chip, Refresh, the
    // grid) gets it back when the load ends, unless the user has moved on meanwhile.
    QWidget *spinner = m_stack->widget(0);
    QWidget *content = m_stack->widget(1);
    if (m_loading && m_stack->currentIndex() == 1 && windowFocus && content->isAncestorOf(windowFocus)) {
        m_chipAfterLoad = focusedChip;
        m_focusAfterLoad = focusedChip.isEmpty() ? windowFocus : nullptr;
    }
    const bool focusBack = !m_loading && m_stack->currentIndex() == 0 && (!windowFocus || spinner->isAncestorOf(windowFocus));
    if (focusBack && focusedChip.isEmpty())
        focusedChip = m_chipAfterLoad;
    const QPointer<QWidget> focusAfterLoad = focusBack ? m_focusAfterLoad : nullptr;
    if (!m_loading) {
        m_chipAfterLoad.clear();
        m_focusAfterLoad = nullptr;
    }
    m_stack->setCurrentIndex(m_loading ? 0 : 1);
    const bool wide = isWide();
    while (m_chipsRow->count() > 1) {
        QLayoutItem *item = m_chipsRow->takeAt(0);
        // Later: the chip being pressed may be among them.
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    m_noClasses->setText(m_classesFailed ? QStringLiteral("Your classes could not be loaded. Tap Refresh to try again.")
                                         : QStringLiteral("No classes found for this teacher."));
    m_noClasses->setVisible(m_classes.isEmpty() && m_failure.isEmpty()); // not asked for when the timetable failed
    m_chipsHeading->setVisible(!m_classes.isEmpty());
    m_hint->setVisible(!m_classes.isEmpty());
    m_chipsScroll->setVisible(!m_classes.isEmpty());
    const int chipHeight = wide ? 52 : 44;
    m_chipsScroll->setFixedHeight(chipHeight + 14);
    for (int i = 0; i < m_classes.size(); ++i) {
        const ClassesModel &c = m_classes[i];
        const QColor colour = palette()[i % 10];
        const bool chosen = m_selected && m_selected->id == c.id;
        const QString name = c.vakPrefix.isNull() ? QStringLiteral("Class") : c.vakPrefix;
        // A name of one long word is cut with an ellipsis (whole in the tool tip and to a screen
        // reader): a chip as wide as the word filled the row and more.
        const QString shown = QFontMetrics(font()).elidedText(name, Qt::ElideRight, 280);
        auto *chip = new QPushButton(KitKeyboard::shownAsWritten(shown)); // a name's "&" makes no Alt shortcut
        if (shown != name)
            KitText::setPlainToolTip(chip, name);
        chip->setObjectName(QStringLiteral("classChip_") + orEmpty(c.id));
        chip->setAccessibleName(name);
        chip->setCheckable(true);
        chip->setChecked(chosen);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setFixedHeight(chipHeight - 8);
        QColor soft = colour;
        soft.setAlphaF(0.12);
        // Several class colours read at under 4.5:1 as names (orange at 2.2:1 on its own tint over
        // the page): the name takes a darker shade of its colour that reads, as the chosen chip's
        // fill does under its white name. The border and the slots' fills keep the class colour.
        const QColor ink = KitColors::darkenedToRead(colour, KitColors::over(soft, KitColors::pageBackground));
        const QColor chosenFill = KitColors::darkenedToRead(colour, Qt::white);
        chip->setStyleSheet(chosen ? QStringLiteral("QPushButton { background: %1; color: white; border: 2px solid %1;"
                                                    " border-radius: 20px; padding: 0 16px; font-weight: 600; }")
                                         .arg(chosenFill.name())
                                   : QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3;"
                                                    " border-radius: 20px; padding: 0 16px; font-weight: 600; }"
                                                    "QPushButton:focus { border-width: 2px; }")
                                         .arg(KitColors::css(soft), ink.name(), colour.name()));
        const QString id = c.id;
        connect(chip, &QPushButton::clicked, this, [this, id] { selectClass(id); });
        m_chipsRow->insertWidget(m_chipsRow->count() - 1, chip);
        if (!focusedChip.isEmpty() && chip->objectName() == focusedChip) {
            chip->show(); // a hidden widget would not take the focus
            chip->setFocus(Qt::OtherFocusReason);
        }
    }
    m_hint->setText(m_selected ? QStringLiteral("Tap an empty slot to add ") + orEmpty(m_selected->vakPrefix) +
                                     QStringLiteral(". Tap a filled slot to remove it.")
                               : QStringLiteral("Tap a chip above to select a class, then tap slots to place it."));
    QFont tf = m_scheduleTitle->font();
    tf.setPixelSize(wide ? 18 : 15);
    m_scheduleTitle->setFont(tf);
    m_failureLabel->setText(m_failure);
    m_failureLabel->setVisible(!m_failure.isEmpty());
    m_grid->setVisible(m_failure.isEmpty());
    applyGrid();
    if (focusAfterLoad && focusAfterLoad->isVisibleTo(window()) && focusAfterLoad->isEnabled())
        focusAfterLoad->setFocus(Qt::OtherFocusReason);
    // What had it is gone (the grid, after a read that failed; a chip of a class no longer the
    // teacher's): the focus goes to Refresh, which reads again, rather than to the back arrow.
    const QWidget *focusNow = window()->focusWidget();
    const bool focusKept = focusNow && content->isAncestorOf(focusNow) && focusNow->isVisibleTo(window()); // not a chip going
    if (!m_loading && (focusAfterLoad || !focusedChip.isEmpty()) && !focusKept) {
        m_refresh->show(); // a widget not shown yet takes no focus
        m_refresh->setFocus(Qt::OtherFocusReason);
    }
    // Legend.
    QLayout *legend = m_legend->layout();
    LayoutReset::clear(legend);
    m_legend->setVisible(!m_classes.isEmpty());
    auto legendItem = [&](QWidget *mark, const QString &text) {
        auto *item = new QWidget();
        auto *row = new QHBoxLayout(item);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        row->addWidget(mark);
        auto *t = SettingsUi::label(text, 12, QColor(0x42, 0x42, 0x42));
        t->setObjectName(QStringLiteral("legendText"));
        t->setWordWrap(true); // a long word breaks over lines: on one line it held the page wider than the window
        row->addWidget(t);
        legend->addWidget(item);
    };
    if (!m_classes.isEmpty()) {
        for (int i = 0; i < m_classes.size(); ++i) {
            auto *square = new QFrame();
            square->setFixedSize(14, 14);
            square->setStyleSheet(QStringLiteral("background: %1; border-radius: 3px;").arg(palette()[i % 10].name()));
            legendItem(square, orEmpty(m_classes[i].vakPrefix));
        }
        legendItem(MaterialIcons::label(MaterialIcons::byName(QStringLiteral("free_breakfast")), 16, QColor(0x9E, 0x9E, 0x9E)),
                   QStringLiteral("Break"));
    }
}

void TeacherTimetableSetPage::applyGrid() {
    const int w = width();
    TimetableShape s;
    s.days = m_days;
    s.periods = m_periods;
    s.cellWidth = w > 700 ? 120 : (w > 480 ? 90 : 72);
    s.cellHeight = w > 700 ? 80 : (w > 480 ? 64 : 52);
    s.headerWidth = w > 700 ? 68 : 52;
    s.headerHeight = w > 700 ? 40 : 32;
    s.corner = QStringLiteral("P / D");
    s.headerFill = teacher_timetable_set_page_detail::kIndigo;
    s.headerText = Qt::white;
    s.periodHeaderFill = teacher_timetable_set_page_detail::kPaleIndigo;
    s.periodHeaderText = teacher_timetable_set_page_detail::kIndigo;
    s.breakPeriods = m_breaks;
    s.periodHeaders = TimeTableGrid::periodLabels(m_periods, m_breaks);
    for (int d = 1; d <= m_days; ++d) {
        const QString l = TimeTableGrid::dayLabel(d, m_weekdayFormat, m_days);
        s.dayHeaders << (l.isEmpty() ? QStringLiteral("D") + QString::number(d) : l);
    }
    m_grid->setShape(s);
    const bool large = s.cellWidth >= 100;
    for (int d = 1; d <= m_days; ++d) {
        for (int p = 1; p <= m_periods; ++p) {
            if (m_breaks.contains(p))
                continue;
            TimetableCell c;
            if (const auto e = entryAt(d, p)) {
                const QColor colour = palette()[colorIndexForKlasId(e->klasId) % 10];
                const bool mine = m_selected && !m_selected->id.isNull() && e->klasId == m_selected->id;
                c.kind = TimetableCell::Kind::Filled;
                c.text = teacher_timetable_set_page_detail::orEmpty(e->vakPrefix);
                c.fill = KitColors::withAlpha(colour, mine ? 0.35 : 0.18);
                c.border = mine ? colour : teacher_timetable_set_page_detail::kLightGrey;
                c.borderWidth = mine ? 1.5 : 0.8;
                c.textColor = KitColors::darkenedToRead(colour, KitColors::over(c.fill, Qt::white)); // as the chips' names
                c.textSize = large ? 14 : 10;
                c.pin = !e->klasLokaalId.isEmpty();
            } else {
                c.iconSize = large ? 22 : 16;
            }
            m_grid->setCell(d, p, c);
        }
    }
    const int available = std::max(200, w - (w > 700 ? 72 : 44));
    const QSize table = m_grid->tableSize();
    m_grid->setMaximumWidth(std::min(available, table.width() + 4));
    m_grid->setMinimumWidth(std::min(available, table.width() + 4));
    const bool scrollsSideways = table.width() + 4 > available;
    m_grid->setFixedHeight(table.height() + 4 + (scrollsSideways ? 14 : 0));
}

void TeacherTimetableSetPage::onCellTapped(int day, int period, QPoint globalPos) {
    if (!m_failure.isEmpty() || m_breaks.contains(period))
        return;
    if (m_slotsWriting.contains(qMakePair(day, period))) {
        // The slot looks as it did until its write is answered: one add or remove at a time.
        KToasties::warning(QStringLiteral("This slot is still being saved"));
        return;
    }
    if (m_classesFailed) {
        // Without the teacher's classes no slot can be told to be theirs, nor a class chosen: a
        // slot of their own is not said to be another teacher's.
        KToasties::error(QStringLiteral("Your classes could not be loaded. Tap Refresh to try again."));
        return;
    }
    if (const auto e = entryAt(day, period)) {
        bool ours = false;
        for (const ClassesModel &c : m_classes)
            ours = ours || (!e->klasId.isEmpty() && c.id == e->klasId);
        if (!ours) {
            KToasties::warning(QStringLiteral("This slot belongs to another teacher"));
            return;
        }
        fireAndForget(askRemove(*e, day, period), QStringLiteral("Set My Timetable"));
        return;
    }
    showRoomPicker(day, period, globalPos);
}

QCoro::Task<> TeacherTimetableSetPage::askRemove(TimeTableModel entry, int day, int period) {
    QPointer<TeacherTimetableSetPage> alive(this);
    QString dayText = TimeTableGrid::dayLabel(day, m_weekdayFormat, m_days);
    if (dayText.isEmpty())
        dayText = QStringLiteral("Day ") + QString::number(day);
    const QString text = QStringLiteral("Remove ") + (entry.vakPrefix.isNull() ? QStringLiteral("this class") : entry.vakPrefix) +
                         QStringLiteral(" from ") + dayText + QStringLiteral(", Period ") + QString::number(period) +
                         QLatin1Char('?');
    const SentFor asked = SentFor::now();
    const QVariant answer = co_await TimetableDialog::confirmRemove(text);
    // Confirmed after another school was chosen: the entry is the first school's, not sent at this one.
    if (!alive || !answer.isValid() || !answer.toBool() || !asked.stillHere())
        co_return;
    co_await removeEntry(entry, day, period);
}

void TeacherTimetableSetPage::showRoomPicker(int day, int period, QPoint globalPos) {
    if (!m_selected) {
        const QString problem = QStringLiteral("Tap a class chip above first, then tap a slot");
        KToasties::warning(problem);
        // The chips are where a class is chosen: the first takes the keyboard and says why.
        if (const QList<QAbstractButton *> chips = classChips(); !chips.isEmpty())
            KitKeyboard::toRefusedField(chips.first(), problem);
        return;
    }
    if (m_rooms.isEmpty()) {
        KToasties::error(m_roomsFailed ? QStringLiteral("The rooms could not be loaded. Tap Refresh to try again.")
                                       : QStringLiteral("No rooms set up. Ask admin to add rooms first."));
        return;
    }
    if (m_roomMenu)
        m_roomMenu->deleteLater();
    QPointer<TeacherTimetableSetPage> self(this);
    m_roomMenu = RoomMenu::popup(this, m_rooms, globalPos, [self, day, period](const ClassLokaal &room) {
        if (self)
            fireAndForget(self->addEntry(day, period, room), QStringLiteral("Set My Timetable"));
    });
}

QCoro::Task<> TeacherTimetableSetPage::addEntry(int day, int period, ClassLokaal room) {
    QPointer<TeacherTimetableSetPage> alive(this);
    // Held until the add (and an "Add Anyway" after a clash) is answered, so a second tap on the
    // slot cannot send the class again and have it stored twice.
    const auto writing = m_slotsWriting.start(qMakePair(day, period));
    if (!writing)
        co_return;
    if (!m_selected || m_selected->id.isEmpty()) {
        const QString problem = QStringLiteral("Select a class first");
        KToasties::error(problem);
        // The class chips are where a class is chosen: the first takes the keyboard and says why.
        if (const QList<QAbstractButton *> chips = classChips(); !chips.isEmpty())
            KitKeyboard::toRefusedField(chips.first(), problem);
        co_return;
    }
    // The class chosen when the room was picked: "Add Anyway" forces the class the clash was
    // about, not a chip chosen while the add was out.
    const ClassesModel klass = *m_selected;
    QString dayText = TimeTableGrid::dayLabel(day, m_weekdayFormat, m_days);
    if (dayText.isEmpty())
        dayText = QStringLiteral("Day ") + QString::number(day);
    const QString slotName = (klass.vakPrefix.isEmpty() ? QStringLiteral("The class") : klass.vakPrefix) + QStringLiteral(" on ") +
                             dayText + QStringLiteral(", Period ") + QString::number(period);
    bool force = false;
    // The school the slot was placed at: an "Add Anyway" goes there or nowhere.
    const SentFor sender = SentFor::now();
    const QString sid = SchoolDirectory::selectedSid();
    while (true) {
        TimeTableGrid::Slot slot;
        slot.klasId = klass.id;
        slot.dae = day;
        slot.periode = period;
        slot.klasLokaalId = room.id.isNull() ? QStringLiteral("0") : room.id;
        slot.channelId = sid;
        slot.vakPrefix = teacher_timetable_set_page_detail::orEmpty(klass.vakPrefix);
        slot.teacherFullName = teacherName();
        Json params = TimeTableGrid::slotParams(slot, force);
        const std::optional<Json> reply = co_await ClassService::addTimeTableClassAllocatedRaw(std::move(params));
        const bool mayBeStored = reply && TypeUtil::field(*reply, "outcomeUnknown") == Json(true);
        if (!alive) {
            // Back was pressed while the add was out: what became of it is still told.
            if (sender.stillHere())
                teacher_timetable_set_page_detail::tellAddAfterClose(reply, mayBeStored, slotName);
            co_return;
        }
        // Another school chosen (or another user signed in) with the page still shown: the outcome
        // is the first school's, not to be told, asked about or read back here.
        if (!sender.stillHere())
            co_return;
        if (!reply || mayBeStored) {
            KToasties::error(mayBeStored ? TimetableDialog::noReplyText(true) : QStringLiteral("Failed to add entry"));
            // No reply may still mean the school stored it: the grid is read again, so the slot
            // shows what the school holds and is not offered for a second add of the same class.
            // One that never reached it (offline, an error status) leaves the grid as it is.
            if (mayBeStored)
                fireAndForget(loadAll(), QStringLiteral("Set My Timetable"));
            co_return;
        }
        const Json &success = TypeUtil::field(*reply, "success");
        if (success == Json(false) && TypeUtil::field(*reply, "type") == Json("conflict")) {
            const QStringList messages = teacher_timetable_set_page_detail::conflictMessages(*reply);
            const QVariant answer = co_await TimetableDialog::conflicts(messages);
            if (!alive || !sender.stillHere())
                co_return;
            if (!answer.isValid() || !answer.toBool()) {
                // The clash may be with a class placed in the slot elsewhere since the grid was
                // read: the grid is read again, so the slot shows it rather than looking free.
                fireAndForget(loadAll(), QStringLiteral("Set My Timetable"));
                co_return;
            }
            force = true; // "Add Anyway"
            continue;
        }
        if (success == Json(true)) {
            KToasties::successful(QStringLiteral("Added successfully"));
            fireAndForget(loadAll(), QStringLiteral("Set My Timetable"));
            co_return;
        }
        const Json &desc = TypeUtil::field(*reply, "desc");
        KToasties::error(desc.is_null() ? QStringLiteral("Failed to add entry") : TypeUtil::textForm(desc));
        // The school's refusal (its text) may be for a slot changed elsewhere: the grid is read
        // again to show the slot as the school holds it.
        if (!desc.is_null())
            fireAndForget(loadAll(), QStringLiteral("Set My Timetable"));
        co_return;
    }
}

QCoro::Task<> TeacherTimetableSetPage::removeEntry(TimeTableModel entry, int day, int period) {
    QPointer<TeacherTimetableSetPage> alive(this);
    const auto writing = m_slotsWriting.start(qMakePair(day, period));
    if (!writing)
        co_return; // its remove is out already
    TimeTableGrid::Slot slot;
    slot.id = entry.id.isNull() ? QStringLiteral("") : entry.id;
    slot.klasId = entry.klasId;
    slot.dae = day;
    slot.periode = period;
    slot.klasLokaalId = entry.klasLokaalId;
    slot.channelId = SchoolDirectory::selectedSid();
    slot.vakPrefix = teacher_timetable_set_page_detail::orEmpty(entry.vakPrefix);
    slot.teacherFullName = teacherName();
    Json params = TimeTableGrid::slotParams(slot);
    const SentFor sender = SentFor::now();
    const WriteOutcome outcome = co_await ClassService::removeTimeTableClassAllocatedService(std::move(params));
    if (!alive) {
        // Back was pressed while the removal was out: one not made, or kept offline, is still told.
        if (sender.stillHere() && !outcome.ok)
            KToasties::error(outcome.outcomeUnknown     ? TimetableDialog::noReplyText(false)
                             : outcome.message.isEmpty() ? QStringLiteral("Failed to remove entry")
                                                        : outcome.message);
        else if (sender.stillHere() && outcome.queued)
            KToasties::successful(outcome.message.isEmpty() ? QStringLiteral("Saved locally. Will sync when online.") : outcome.message);
        co_return;
    }
    if (!sender.stillHere())
        co_return; // the first school's removal: not told, nor its grid changed, at another
    if (outcome.ok && outcome.queued) {
        // Kept offline, the grid could not be read again: the slot is shown as the teacher left it,
        // and the teacher is told the school does not have the removal yet.
        KToasties::successful(outcome.message.isEmpty() ? QStringLiteral("Saved locally. Will sync when online.") : outcome.message);
        // Only the entry removed: another class placed in the slot too ("Add Anyway") stays.
        m_entries.removeIf([&](const TimeTableModel &e) {
            return e.dae == day && e.periode == period && !e.isBreak() && e.id == entry.id;
        });
        apply();
        co_return;
    }
    if (outcome.ok) {
        fireAndForget(loadAll(), QStringLiteral("Set My Timetable"));
        co_return;
    }
    KToasties::error(outcome.outcomeUnknown     ? TimetableDialog::noReplyText(false)
                     : outcome.message.isEmpty() ? QStringLiteral("Failed to remove entry")
                                                : outcome.message);
    // No reply may still mean the school removed it, and a refusal (a text only comes with the
    // school's answer) may be for a slot changed elsewhere ("no longer on the timetable"): the grid
    // is read again to show the slot as the school holds it. One that never reached the school
    // leaves the grid as it is.
    if (outcome.outcomeUnknown || !outcome.message.isEmpty())
        fireAndForget(loadAll(), QStringLiteral("Set My Timetable"));
}
