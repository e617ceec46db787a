#include "views/marks/marks_page.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTimer>
#include <algorithm>
#include <QToolButton>
#include <QVBoxLayout>

#include "controllers/learners/class_controller.h"
#include "controllers/marks/marks_controller.h"
#include "core/async.h"
#include "core/console.h"
#include "core/di.h"
#include "models/marks/mark_rules.h"
#include "models/marks/marks_capture_state.h"
#include "routes/page_registry.h"
#include "services/marks/marks_service.h"
#include "ui/navigator.h"
#include "utils/gateway/sent_for.h"
#include "utils/top_snack_bar.h"
#include "views/marks/mark_setup_page.h"
#include "views/marks/marks_class.h"
#include "views/marks/marks_leave.h"
#include "views/marks/marks_texts.h"
#include "widgets/buttons/k_button.h"
#include "widgets/builders/plain_app_bar.h"
#include "widgets/dialogs/k_popup.h"
#include "widgets/kit_keyboard.h"
#include "widgets/kit_nav.h"
#include "widgets/static/load_failed_view.h"
#include "widgets/static/loading_indicator.h"
#include "widgets/style/material_icons.h"
#include "widgets/text/kit_text.h"
#include "widgets/utils/layout_reset.h"
#include "widgets/utils/unsaved_input.h"

namespace marks_page_detail {
const PageRegistry::Add route(QStringLiteral("/MarksPage"), [](const RouteCtx &) { return new MarksPage(); });

QLabel *text(const QString &s, const QString &style) {
    auto *l = KitText::plainLabel(s);
    l->setStyleSheet(style);
    return l;
}
// Learner lines a task makes at a time: some screens of them.
constexpr int kLinesPerBatch = 60;
QString key(int criterionId, const QString &learnerId) { return QString::number(criterionId) + QLatin1Char('_') + learnerId; }
// What a tile's header shows besides its name, said with it: the task's maximum (at its right)
// and whether its learners' fields are open below it.
QString tileDescription(const std::optional<int> &score, bool expanded) {
    const QString state = expanded ? QStringLiteral("Expanded") : QStringLiteral("Collapsed");
    return score ? QStringLiteral("Out of ") + QString::number(*score) + QStringLiteral(", ") + state.toLower() : state;
}
} // namespace marks_page_detail

MarksPage::MarksPage(QWidget *parent) : QWidget(parent) {
    UnsavedInput::watch(this, [this] {
        collectChangedValues();
        return !m_saving && hasUnsavedMarks();
    });

    setObjectName(QStringLiteral("marksPage"));
    if (auto *classes = Di::tryFind<ClassController>())
        m_allLearners = classes->gLearnesList.get();
    filterLearners(QString());
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *bar = new PlainAppBar(MarksTexts::marks(), true, {}, this);
    // Back asks before typed marks go, as a term or subject change already does.
    QObject::disconnect(bar->backButton(), &QAbstractButton::clicked, bar, nullptr);
    connect(bar->backButton(), &QAbstractButton::clicked, this, [this] { fireAndForget(leave(), QStringLiteral("leave marks page")); });
    outer->addWidget(bar);
    auto *searchRow = new QHBoxLayout();
    searchRow->setContentsMargins(12, 8, 12, 4);
    m_search = new QLineEdit();
    m_search->setObjectName(QStringLiteral("marksPageSearch"));
    m_search->setPlaceholderText(MarksTexts::search());
    m_search->setAccessibleName(MarksTexts::search());
    m_search->setClearButtonEnabled(true);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &t) { setSearch(t); });
    searchRow->addWidget(m_search, 1);
    auto *qr = new QToolButton();
    qr->setObjectName(QStringLiteral("marksPageQr"));
    qr->setAccessibleName(QStringLiteral("QR Scanner"));
    qr->setToolTip(QStringLiteral("QR Scanner"));
    qr->setIcon(MaterialIcons::icon(0xef6b, QColor(0x32, 0x79, 0xB6), 24));
    connect(qr, &QToolButton::clicked, this, [] {
        // The scanner's result is not used here.
        fireAndForget(Navigator::instance().toNamed(QStringLiteral("/qr_scanner"), RouteArgs(Json{{"title", "QR Scanner"}})),
                      QStringLiteral("qr scanner"));
    });
    searchRow->addWidget(qr);
    outer->addLayout(searchRow);
    m_tabs = new QTabBar(this);
    m_tabs->setObjectName(QStringLiteral("marksPageTabs"));
    m_tabs->setAccessibleName(QStringLiteral("Subjects"));
    m_tabs->setExpanding(false);
    m_tabs->hide(); // an empty tab bar has nothing to show or say until the subjects arrive
    // A click and the arrow keys both choose a tab: the tab bar's own move is taken back by
    // tapSubject until the subject is loaded (or the question about typed marks is answered), so
    // the tab shown is always the subject whose tasks are below it.
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int i) {
        if (i >= 0 && i != m_subject)
            tapSubject(i);
    });
    outer->addWidget(m_tabs);
    // A spinner in the middle while the subjects and tasks load; its text only says a failure.
    m_loadingBox = new QWidget(this);
    auto *loadingCol = new QVBoxLayout(m_loadingBox);
    loadingCol->addStretch(1);
    m_spinner = new LoadingIndicator(36);
    loadingCol->addWidget(m_spinner, 0, Qt::AlignHCenter);
    m_loadingLabel = marks_page_detail::text(QString(), QStringLiteral("color: #616161;"));
    m_loadingLabel->setAlignment(Qt::AlignCenter);
    m_loadingLabel->hide();
    loadingCol->addWidget(m_loadingLabel);
    loadingCol->addStretch(1);
    outer->addWidget(m_loadingBox, 1);
    auto *scroll = new QScrollArea(this);
    m_scroll = scroll;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_body = new QWidget();
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(12, 6, 12, 6);
    m_bodyLayout->setSpacing(6);
    scroll->setWidget(m_body);
    // An open task's next lines are made as the page is scrolled, grows or gets taller.
    connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { fillOpenTiles(); });
    connect(scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { fillOpenTiles(); });
    // Tab or Enter from the last line made goes on to the next learner's, made now; Shift+Tab from
    // what follows the task comes to its last learner, the lines between made then.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        if (!now || now->objectName() != QLatin1String("marksPageField") || !isAncestorOf(now))
            return;
        for (int i = 0; i < m_tiles.size(); ++i)
            if (!m_tiles[i].rows.isEmpty() && m_tiles[i].content && m_tiles[i].content->isAncestorOf(now)) {
                const QList<QWidget *> &rows = m_tiles[i].rows;
                qsizetype last = rows.size() - 1;
                while (last > 0 && rows[last]->isHidden())
                    --last;
                if (now->parentWidget() != rows[last])
                    return;
                const bool fromBelow = old && old != now && isAncestorOf(old) && !m_tiles[i].content->isAncestorOf(old) &&
                                       old->mapTo(this, QPoint()).y() > now->mapTo(this, QPoint()).y();
                if (!fromBelow || m_tiles[i].rows.size() >= m_allLearners.size()) {
                    buildLines(i, marks_page_detail::kLinesPerBatch);
                    return;
                }
                buildLines(i, int(m_allLearners.size()));
                const QList<QWidget *> &made = m_tiles[i].rows;
                for (qsizetype r = made.size() - 1; r >= 0; --r)
                    if (!made[r]->isHidden()) {
                        if (QLineEdit *field = made[r]->findChild<QLineEdit *>(QStringLiteral("marksPageField")); field && field != now) {
                            field->setFocus(Qt::BacktabFocusReason);
                            m_scroll->ensureWidgetVisible(field);
                        }
                        break;
                    }
                return;
            }
    });
    outer->addWidget(scroll, 1);
    KButtonOptions o;
    o.onTap = [this] { fireAndForget(save(), QStringLiteral("save marks")); };
    o.ignoreBusy = true;
    o.mainAction = true; // Enter in a learner's mark goes on to the next one, from the last it saves
    m_saveButton = new KButton(MarksTexts::saveMarks(), o, this);
    m_saveButton->setObjectName(QStringLiteral("marksPageSave"));
    m_saveButton->setAccessibleName(MarksTexts::saveMarks());
    auto *bottom = new QHBoxLayout();
    bottom->setContentsMargins(12, 8, 12, 12);
    bottom->addWidget(m_saveButton, 1);
    outer->addLayout(bottom);
    render();
    fireAndForget(getSubjects(), QStringLiteral("marks page subjects"));
}

QCoro::Task<> MarksPage::getSubjects() {
    QPointer<MarksPage> alive(this);
    if (Di::tryFind<ClassController>() && Di::find<ClassController>().selectedClass.get().id.isEmpty()) {
        co_await MarksClass::ensureSelected();
        if (!alive)
            co_return;
        if (auto *found = Di::tryFind<ClassController>()) {
            m_allLearners = found->gLearnesList.get();
            filterLearners(QString());
        }
    }
    auto *classes = Di::tryFind<ClassController>();
    const QString classId = classes ? classes->selectedClass.get().id : QString();
    const auto subjects = co_await MarksController::ensure().findSubjectsFromKlas(classId);
    // Answered after a sign-out or a change of school: nothing more is read for this page there.
    if (!alive || !m_openedFor.stillHere())
        co_return;
    if (!subjects) {
        // Not a class without subjects: the page stays and says so instead of opening Mark Setup.
        m_spinner->hide();
        m_loadingLabel->setText(QStringLiteral("The subjects of this class could not be loaded. Please go back and try again."));
        m_loadingLabel->setObjectName(QStringLiteral("marksPageFailed"));
        m_loadingLabel->show();
        co_return;
    }
    m_subjects = *subjects;
    if (m_subjects.isEmpty()) {
        // Mark Setup takes this page's place, not that of a dialog or page opened over it meanwhile.
        KitNav::whenOnTop(this, [] {
            fireAndForget(Navigator::instance().offNamed(QStringLiteral("/MarkSetupPage")), QStringLiteral("mark setup"));
        });
        co_return;
    }
    {
        const QSignalBlocker block(m_tabs);
        for (const SubjectModal &s : m_subjects)
            m_tabs->addTab(KitKeyboard::shownAsWritten(s.name));
        m_tabs->setCurrentIndex(0);
    }
    m_tabs->show();
    co_await getSubjectCriteria(0);
}

QCoro::Task<> MarksPage::getSubjectCriteria(int index) {
    QPointer<MarksPage> alive(this);
    if (index < 0 || index >= m_subjects.size())
        co_return;
    // Another school (or user) than the page's: its subjects and tasks are not read there (a
    // change of term or subject says so before it gets here).
    if (!m_openedFor.stillHere()) {
        render();
        co_return;
    }
    const int generation = ++m_generation;
    m_loading = true;
    m_subject = index;
    render();
    const SubjectModal s = m_subjects[index];
    const QString grade = s.subjectGrade ? QString::number(*s.subjectGrade) : QString();
    const QString subjectId = s.subjectId ? QString::number(*s.subjectId) : QString();
    const QString term = QString::number(m_term + 1);
    const QString year = MarksController::currentYear();
    const auto found = co_await MarksController::ensure().findSubjectCriteria(grade, subjectId, term, year);
    if (!alive || generation != m_generation)
        co_return;
    m_criteriaFailed = !found;
    const QList<SubjectCriterionModel> rows = found.value_or(QList<SubjectCriterionModel>{});
    const auto split = MarkRules::splitCriteria(rows, false);
    m_tiles.clear();
    for (const auto &g : split.grouped) {
        Tile t;
        t.grouped = true;
        t.criterionId = g.first;
        t.description = g.second.first().description.value_or(QString());
        t.score = g.second.first().criterionScore;
        for (const SubjectCriterionModel &r : g.second)
            t.activities << (r.hasActivity() ? *r.activity : MarksTexts::noActivity());
        m_tiles << t;
    }
    for (const SubjectCriterionModel &r : split.single) {
        Tile t;
        t.criterionId = r.criterionId.value_or(0);
        t.description = r.description.value_or(QString());
        t.score = r.criterionScore;
        m_tiles << t;
    }
    m_loading = false;
    render();
}

void MarksPage::render() {
    if (QWidget *focus = window()->focusWidget(); focus && m_scroll->isAncestorOf(focus))
        m_bodyKeyboard.note();
    m_loadingBox->setVisible(m_loading);
    m_scroll->setVisible(!m_loading);
    {
        const QSignalBlocker block(m_tabs);
        m_tabs->setCurrentIndex(m_subject);
    }
    LayoutReset::clear(m_bodyLayout);
    if (m_loading)
        return;
    m_termRow = new QWidget();
    auto *terms = new QHBoxLayout(m_termRow);
    terms->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < 4; ++i) {
        const QString label = MarksTexts::termWord() + QLatin1Char(' ') + QString::number(i + 1);
        auto *chip = new QPushButton(label);
        chip->setObjectName(QStringLiteral("marksPageTerm%1").arg(i));
        chip->setAccessibleName(label);
        chip->setCheckable(true);
        chip->setChecked(i == m_term);
        chip->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid #BDBDBD; border-radius: 14px; padding: 4px 12px; background: white; }"
                                           "QPushButton:checked { background: #3279B6; color: white; }"
                                           "QPushButton:focus { border: 2px solid #424242; }"));
        chip->setFixedHeight(28); // as tall as its rounding is wide: a radius past half the height is dropped
        connect(chip, &QPushButton::clicked, this, [this, chip, i] {
            chip->setChecked(i == m_term); // a press alone chooses no term: "No" to the question keeps it
            tapTerm(i);
        });
        terms->addWidget(chip);
    }
    terms->addStretch(1);
    m_bodyLayout->addWidget(m_termRow);
    if (m_criteriaFailed) {
        // Not a subject without tasks: the teacher can ask again.
        QPointer<MarksPage> self(this);
        m_bodyLayout->addWidget(new LoadFailedView(QStringLiteral("The tasks of this subject could not be loaded."),
                                                   {.form = LoadFailedOptions::Form::Inline,
                                                    .button = LoadFailedOptions::Button::Plain,
                                                    .objectName = QStringLiteral("marksPageTasksFailed"),
                                                    .messageName = QStringLiteral("marksPageTasksFailedText"),
                                                    .retryName = QStringLiteral("marksPageTasksRetry"),
                                                    .retryAccessibleName = QStringLiteral("Retry loading the tasks"),
                                                    .onRetry = [self] {
                                                        if (self)
                                                            fireAndForget(self->getSubjectCriteria(self->m_subject),
                                                                          QStringLiteral("marks page tasks"));
                                                    }}));
    }
    for (int i = 0; i < m_tiles.size(); ++i) {
        Tile &t = m_tiles[i];
        auto *header = new QPushButton();
        header->setObjectName(QStringLiteral("marksPageTile%1").arg(i));
        header->setAccessibleName(MarksTexts::taskName(t.description));
        header->setAccessibleDescription(marks_page_detail::tileDescription(t.score, t.expanded));
        header->setMinimumHeight(40);
        header->setStyleSheet(QStringLiteral("QPushButton { background: #F5F5F5; border: 1px solid #E0E0E0; border-radius: 6px; }"
                                             "QPushButton:focus { border: 2px solid #424242; }"));
        auto *h = new QHBoxLayout(header);
        h->addWidget(marks_page_detail::text(t.description, QStringLiteral("font-weight: 600;")), 1);
        h->addWidget(marks_page_detail::text(t.score ? QString::number(*t.score) : QString(), QStringLiteral("color: #616161;")));
        connect(header, &QPushButton::clicked, this, [this, i] { toggleTile(i); });
        m_bodyLayout->addWidget(header);
        t.header = header;
        t.content = nullptr;
        t.rows.clear();
        if (t.expanded)
            buildTileContent(i);
    }
    m_bodyLayout->addStretch(1);
    chainKeyboard();
    m_bodyKeyboard.restore();
}

// Tab goes as the page reads: the subject tabs, the term chips, each tile's header and then its
// learners' fields, and Save last. Controls made on a render, or when a tile first opens, would
// otherwise come after Save, and an opened tile's fields after every other tile's header.
void MarksPage::chainKeyboard() {
    QWidget *prev = m_tabs;
    const auto next = [&prev](QWidget *w) {
        if (!(w->focusPolicy() & Qt::TabFocus))
            return;
        QWidget::setTabOrder(prev, w);
        prev = w;
    };
    for (int i = 0; i < m_bodyLayout->count(); ++i) {
        QWidget *item = m_bodyLayout->itemAt(i)->widget();
        if (!item)
            continue;
        next(item);
        if (item->focusProxy() && item->isAncestorOf(item->focusProxy()))
            continue; // an open task's fields: they move with their box, in their order
        for (QWidget *w : item->findChildren<QWidget *>())
            next(w);
    }
    QWidget::setTabOrder(prev, m_saveButton);
}

QStringList MarksPage::tileTitles() const {
    QStringList out;
    for (const Tile &t : m_tiles)
        out << t.description;
    return out;
}

QList<QLineEdit *> MarksPage::fieldsOfTile(int index) {
    if (index < 0 || index >= m_tiles.size() || !m_tiles[index].content)
        return {};
    buildLines(index, int(m_allLearners.size()));
    QList<QLineEdit *> out;
    for (QWidget *row : m_tiles[index].rows)
        if (!row->isHidden())
            out << row->findChild<QLineEdit *>(QStringLiteral("marksPageField"));
    return out;
}

// Expanding keeps every typed mark: the fields read and write the page's map of texts.
void MarksPage::toggleTile(int index) {
    if (index < 0 || index >= m_tiles.size())
        return;
    Tile &t = m_tiles[index];
    t.expanded = !t.expanded;
    if (t.header)
        t.header->setAccessibleDescription(marks_page_detail::tileDescription(t.score, t.expanded));
    if (t.expanded && !t.content)
        buildTileContent(index);
    else if (t.content)
        t.content->setVisible(t.expanded);
    fillOpenTiles();
}

void MarksPage::buildTileContent(int index) {
    Tile &t = m_tiles[index];
    auto *content = new QWidget();
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(8, 4, 8, 8);
    if (t.grouped) {
        auto *chips = new QHBoxLayout();
        for (const QString &a : t.activities)
            chips->addWidget(marks_page_detail::text(a, QStringLiteral("background: #E3F2FD; border-radius: 10px; padding: 2px 8px;")));
        chips->addStretch(1);
        col->addLayout(chips);
    }
    // The lines are made once, a batch at a time, those the search does not find hidden: a search
    // then only shows and hides lines (building them all again at each key held the window 130 ms
    // for 1,500), and opening a task makes only the lines near the view (all 1,500 of them took
    // 70 ms a task).
    t.digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,6}")), content);
    t.rows.clear();
    t.rows.reserve(m_allLearners.size());
    t.content = content;
    t.reserve = new QWidget(content);
    t.reserve->setObjectName(QStringLiteral("marksPageLinesToCome"));
    t.reserve->hide();
    col->addWidget(t.reserve);
    buildLines(index, marks_page_detail::kLinesPerBatch);
    // Right under its header.
    const int at = m_bodyLayout->indexOf(t.header);
    m_bodyLayout->insertWidget(at + 1, content);
    // Tab goes from the header through this task's fields and on to what followed the header. The
    // fields move there as one block, behind the box that holds them (Tab passes over the box to its
    // first field): put in line one by one, each move walked the page's whole Tab order, and every
    // task opened cost more (a class of 1,500: 85 ms for the first task, 350 ms for the third).
    if (QWidget *first = t.rows.isEmpty() ? nullptr : t.rows.first()->findChild<QLineEdit *>(QStringLiteral("marksPageField"))) {
        content->setFocusPolicy(Qt::TabFocus);
        content->setFocusProxy(first);
        QWidget::setTabOrder(t.header, content);
    }
    fillOpenTiles();
}

void MarksPage::buildLines(int index, int found) {
    Tile &t = m_tiles[index];
    if (!t.content || t.rows.size() >= m_allLearners.size())
        return;
    auto *col = static_cast<QBoxLayout *>(t.content->layout());
    // Shown with the layout held: each line shown in an open tile would lay the whole tile out.
    col->setEnabled(false);
    const QString placeholder = MarksTexts::marksLabel();
    // Lines made after the tile joined the page go behind its last field in the Tab order (a new
    // control would otherwise come after Save).
    QLineEdit *previous = t.rows.isEmpty() ? nullptr : t.rows.last()->findChild<QLineEdit *>(QStringLiteral("marksPageField"));
    while (found > 0 && t.rows.size() < m_allLearners.size()) {
        const qsizetype i = t.rows.size();
        const LearnersModal &l = m_allLearners[i];
        auto *line = new QWidget(t.content);
        auto *row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(marks_page_detail::text(MarksTexts::learnerLabel(l.toelatingsnommer, l.fullName), QString()), 1);
        auto *edit = new QLineEdit(m_fields.value(marks_page_detail::key(t.criterionId, l.id)));
        edit->setObjectName(QStringLiteral("marksPageField"));
        edit->setPlaceholderText(placeholder);
        edit->setAccessibleName(placeholder + QLatin1Char(' ') + l.fullName);
        edit->setFixedWidth(100);
        edit->setValidator(t.digits);
        const QString learnerId = l.id;
        connect(edit, &QLineEdit::textEdited, this, [this, index, learnerId, edit](const QString &text) {
            onTyped(index, learnerId, edit, text);
        });
        connect(edit, &QLineEdit::returnPressed, edit, [edit] { KitKeyboard::submitFrom(edit); });
        row->addWidget(edit);
        col->insertWidget(col->indexOf(t.reserve), line);
        t.rows << line;
        if (previous)
            QWidget::setTabOrder(previous, edit);
        previous = edit;
        const bool shown = m_found.value(i);
        line->setHidden(!shown);
        found -= shown ? 1 : 0;
    }
    reserveUnmade(t);
    col->setEnabled(true);
    col->activate();
    // The page grows now rather than at the next turn: until then the new lines stood squeezed into
    // the task's old height, and the field Tab had just reached was scrolled to out of sight.
    t.content->updateGeometry();
    QCoreApplication::sendPostedEvents(m_body, QEvent::LayoutRequest);
    QCoreApplication::sendPostedEvents(m_scroll->viewport(), QEvent::LayoutRequest);
    QCoreApplication::sendPostedEvents(m_scroll, QEvent::LayoutRequest);
}

void MarksPage::fillOpenTiles() {
    if (m_fillDue || !m_scroll)
        return;
    m_fillDue = true;
    // After the layout placed what was made: the lines' positions are known then.
    QTimer::singleShot(0, this, [this] {
        m_fillDue = false;
        if (!m_scroll->isVisible())
            return;
        const int view = m_scroll->viewport()->height();
        const int reach = m_scroll->verticalScrollBar()->value() + 3 * view;
        bool made = false;
        for (int i = 0; i < m_tiles.size(); ++i) {
            const Tile &t = m_tiles[i];
            if (!t.expanded || !t.content || t.rows.size() >= m_allLearners.size())
                continue;
            // Where the lines made end: the height kept for the others below them is no line yet.
            const QWidget *end = t.reserve && !t.reserve->isHidden() ? t.reserve : nullptr;
            const int madeEnd = end ? end->mapTo(m_body, QPoint(0, 0)).y() : t.content->mapTo(m_body, QPoint(0, t.content->height())).y();
            if (madeEnd < reach) {
                // Scrolled far at once, the view shows the height kept for lines to come: the lines
                // down to the view's foot are made now, so it is never blank for a few turns.
                int lines = marks_page_detail::kLinesPerBatch;
                const int viewFoot = m_scroll->verticalScrollBar()->value() + view;
                if (end && madeEnd < viewFoot && !t.rows.isEmpty()) {
                    const int pitch = std::max(1, t.rows.first()->sizeHint().height() + t.content->layout()->spacing());
                    lines = std::max(lines, (viewFoot - madeEnd) / pitch + 2);
                }
                buildLines(i, lines);
                made = true;
            }
        }
        // The page keeps its height as lines are made, so nothing else says the view still shows
        // where lines are to come (scrolled far at once): the next batch follows at the next turn.
        if (made)
            fillOpenTiles();
    });
}

void MarksPage::onTyped(int tile, const QString &learnerId, QLineEdit *edit, const QString &text) {
    const Tile &t = m_tiles[tile];
    const QString kept = MarkRules::limitWholeMark(text, t.score);
    m_fields.insert(marks_page_detail::key(t.criterionId, learnerId), kept);
    if (kept != text) {
        edit->setText(kept);
        edit->setCursorPosition(int(kept.size()));
        collectChangedValues();
    }
}

// Every criterion's fields, grouped ones included, of every learner of the class (not only
// those the search shows); a criterion whose fields are all empty again is no longer pending.
void MarksPage::collectChangedValues() {
    const std::string term = std::to_string(m_term);
    for (const Tile &t : m_tiles) {
        Json marks = Json::object();
        for (const LearnersModal &l : m_allLearners) {
            const QString text = m_fields.value(marks_page_detail::key(t.criterionId, l.id));
            if (!text.isEmpty())
                marks[l.id.toStdString()] = text;
        }
        MarksCaptureState::queueMarks(m_pending, term, std::to_string(t.criterionId), std::move(marks));
    }
    Console::line(QStringLiteral("Pending marks: ") + MarkRules::markCountsForLog(m_pending));
}

QCoro::Task<> MarksPage::save() {
    QPointer<MarksPage> alive(this);
    if (m_saving)
        co_return;
    collectChangedValues();
    // Another school chosen (or another user signed in) with the page still shown: its marks are
    // the first school's learners', and sent now they would be filed at the school selected.
    if (!m_openedFor.stillHere()) {
        TopSnackBar::error(QStringLiteral("Error"), MarksTexts::otherSchoolNotSaved());
        co_return;
    }
    const QString data = dumpJsonText(m_pending);
    Console::line(QStringLiteral("Saving marks: ") + MarkRules::markCountsForLog(m_pending));
    m_saving = true;
    m_saveButton->setBusy(true);
    const QString teacher = MarksController::teacherId();
    const SentFor sentFor = SentFor::now();
    const MarksWrite o = co_await MarksService::addMarks(data, teacher);
    // Not saved, perhaps saved (no reply in time; the message says so) or kept offline.
    const auto tellUnsaved = [&o] { MarksTexts::tellUndone(o, QStringLiteral("Marks were not saved")); };
    if (!alive) {
        // Left (Back) while the save was out, it went on: a failure or a missing reply is still
        // said, else the teacher would take the marks as saved. Not to the next user, nor at
        // another school.
        if (sentFor.stillHere())
            tellUnsaved();
        co_return;
    }
    m_saving = false;
    m_saveButton->setBusy(false);
    // Another school chosen (or another user signed in) while the page is still shown: the
    // outcome is the first school's, told to no one there.
    const bool here = sentFor.stillHere();
    if (o.ok) {
        // Only this page: a dialog opened meanwhile, or a page opened over it, stays. The page
        // then remembers what it saved, so Back or a term change does not ask to discard it.
        m_savedMarks = data;
        const bool closed = Navigator::instance().backFrom(this);
        if (!here)
            co_return;
        if (o.queued) // kept on this computer to be sent later: said also as the page closes
            tellUnsaved();
        else if (!closed)
            TopSnackBar::success(QStringLiteral("Success"), QStringLiteral("Marks saved"));
        co_return;
    }
    // No reply in time: the message says they may have been saved; the page and its marks stay.
    if (here)
        tellUnsaved();
}

QCoro::Task<> MarksPage::leave() {
    collectChangedValues(); // typed marks are gathered only at a term or subject change otherwise
    return MarksLeave::askThenClose(QPointer<QWidget>(this), hasUnsavedMarks());
}

bool MarksPage::hasUnsavedMarks() const {
    return !m_pending.empty() && dumpJsonText(m_pending) != m_savedMarks;
}

void MarksPage::tapTerm(int index) {
    if (index == m_term)
        return;
    collectChangedValues(); // typed marks count as changes: they are never dropped without asking
    fireAndForget(askDiscard(index, m_subject), QStringLiteral("marks page term"));
}

void MarksPage::tapSubject(int index) {
    {
        const QSignalBlocker block(m_tabs);
        m_tabs->setCurrentIndex(m_subject);
    }
    if (index == m_subject)
        return;
    collectChangedValues();
    fireAndForget(askDiscard(m_term, index), QStringLiteral("marks page subject"));
}

QCoro::Task<> MarksPage::askDiscard(int term, int subject) {
    QPointer<MarksPage> alive(this);
    QPointer<MarksPage> self(this);
    if (!hasUnsavedMarks()) {
        if (!MarksTexts::changeStillHere(m_openedFor)) {
            render();
            co_return;
        }
        m_pending = Json::object();
        m_term = term;
        co_await getSubjectCriteria(subject);
        co_return;
    }
    // Named values: a closure made inside a co_await expression is destroyed twice by GCC 12.
    std::function<void()> onYes = [self, term, subject] {
        KPopup::closeTop();
        if (!self)
            return;
        if (!MarksTexts::changeStillHere(self->m_openedFor)) {
            self->render();
            return;
        }
        self->m_pending = Json::object();
        self->m_fields.clear(); // the discarded marks do not come back with their fields
        self->m_term = term;
        fireAndForget(self->getSubjectCriteria(subject), QStringLiteral("marks page reload"));
    };
    const QString question = MarksTexts::discardQuestion();
    co_await KPopup::popUpDecision(question, std::move(onYes));
}

// Each search looks through the whole class, so deleting a character widens the list again.
void MarksPage::filterLearners(const QString &text) {
    m_learners.clear();
    m_found.clear();
    m_found.reserve(m_allLearners.size());
    for (const LearnersModal &l : m_allLearners) {
        const bool found = text.isEmpty() || l.toelatingsnommer.contains(text) || l.fullName.contains(text);
        m_found << found;
        if (found)
            m_learners << l;
    }
}

void MarksPage::showFoundRows(Tile &t) const {
    // The tile's lines are laid out once, after all of them are shown or hidden: each line shown in
    // an open tile laid out the whole tile again, so a cleared search held a class of 1,500 for
    // seconds.
    QLayout *lines = t.content ? t.content->layout() : nullptr;
    if (lines)
        lines->setEnabled(false);
    for (qsizetype i = 0; i < t.rows.size(); ++i)
        t.rows[i]->setHidden(!m_found.value(i));
    reserveUnmade(t);
    if (lines) {
        lines->setEnabled(true);
        lines->activate();
    }
}

void MarksPage::reserveUnmade(Tile &t) const {
    if (!t.reserve)
        return;
    int toCome = 0;
    for (qsizetype i = t.rows.size(); i < m_allLearners.size(); ++i)
        toCome += m_found.value(i) ? 1 : 0;
    if (toCome == 0 || t.rows.isEmpty()) {
        t.reserve->hide();
        return;
    }
    // Each line as tall as the ones made, with the column's spacing between them.
    const int spacing = t.content->layout()->spacing();
    const int line = t.rows.first()->sizeHint().height();
    t.reserve->setFixedHeight(toCome * line + (toCome - 1) * spacing);
    t.reserve->show();
}

void MarksPage::setSearch(const QString &text) {
    filterLearners(text);
    if (m_loading)
        return;
    for (Tile &t : m_tiles)
        showFoundRows(t);
    fillOpenTiles(); // the lines found may not be made yet
}
