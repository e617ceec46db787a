#include "views/classroom/learner_management_page.h"

#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>
#include <utility>

#include "controllers/classroom/classroom_texts.h"
#include "controllers/classroom/learner_management.h"
#include "controllers/classroom/learner_status.h"
#include "controllers/forms/k_text_controller.h"
#include "controllers/home/miscellaneous_controller.h"
#include "controllers/identity/user_controller.h"
#include "controllers/learners/class_controller.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/di.h"
#include "core/toaster.h"
#include "routes/page_registry.h"
#include "ui/navigator.h"
#include "utils/formatters.h"
#include "utils/gateway/sent_for.h"
#include "utils/top_snack_bar.h"
#include "utils/type_util.h"
#include "views/classroom/classroom_ui.h"
#include "views/classroom/learner_dialog.h"
#include "views/classroom/learner_grid.h"
#include "views/media/universal_learner_scanner.h"
#include "widgets/dialogs/k_popup.h"
#include "widgets/kit_keyboard.h"
#include "widgets/kit_modal.h"
#include "widgets/safe_image.h"
#include "views/media/face_enrollment_page.h"
#include "widgets/dropdowns/k_drop_down.h"
#include "widgets/input/k_switch.h"
#include "widgets/input/teacher_auto_complete_modal.h"
#include "widgets/static/load_failed_view.h"
#include "widgets/style/material_icons.h"
#include "widgets/utils/layout_reset.h"
#include "widgets/utils/list_end_fill.h"
#include "widgets/utils/write_in_flight.h"
#include "widgets/style/app_style.h"
#include "widgets/text/kit_text.h"
#include "widgets/utils/unsaved_input.h"

namespace learner_management_page_detail {
using ClassroomTexts::tr; // the page's own members name ClassroomTexts::tr: QObject::tr would read English
const PageRegistry::Add page(QStringLiteral("/LearnerManagementPage"), [](const RouteCtx &c) { return new LearnerManagementPage(c.arguments); });

LearnerManagementPage::SheetOpener &sheetOpener() {
    static LearnerManagementPage::SheetOpener opener;
    return opener;
}

ClassController *classes() { return Di::tryFind<ClassController>(); }
bool busy() {
    auto *m = Di::tryFind<MiscellaneousController>();
    return m && m->isLoading.get();
}
bool showRows() {
    auto *users = Di::tryFind<UserController>();
    return users && users->sessionUser.get().upShowTilesLearners;
}
QString searchTermOf(const Json &args) {
    if (!args.is_object() || !args.contains("searchTerm") || args["searchTerm"].is_null())
        return {};
    return TypeUtil::textForm(args["searchTerm"]);
}
void progress(const QString &title) {
    Toaster::post({.title = title, .message = QStringLiteral("Please wait..."), .argb = 0xFF323232,
                   .position = ToastRequest::Position::Top, .durationMs = 30000});
}
QLineEdit *field(const QString &label, const QString &name) {
    auto *f = new QLineEdit;
    f->setObjectName(name);
    f->setAccessibleName(label);
    f->setPlaceholderText(label);
    KitText::keepOneLine(f); // a name pasted with its line break would be saved with it
    // Enter goes on to the next field, and in the last one presses the form's main button.
    QObject::connect(f, &QLineEdit::returnPressed, f, [f] { KitKeyboard::submitFrom(f); });
    return f;
}

// The scanner keeps the last code; the page looks it up when the scanner closes.
QCoro::Task<> scanAndLookUp(QPointer<LearnerManagementPage> page) {
    auto kept = std::make_shared<QString>();
    // A scan closes the scanner only while it is on top (not a dialog or page opened over it).
    auto scanner = std::make_shared<QPointer<QWidget>>();
    UniversalLearnerScanner::Options o;
    o.title = QStringLiteral("Scan Learner");
    o.showAppBar = true;
    o.enableFace = true;
    o.enableNfc = true;
    // Without a camera (or with a reader that types) the code is typed: the scanner is no dead end.
    o.typedCodes = true;
    o.onIdentified = [kept](const QString &code) { *kept = code; };
    o.onScanned = [kept, scanner](const QString &code) {
        *kept = code;
        if (*scanner)
            Navigator::instance().backFrom(*scanner);
    };
    std::function<QWidget *()> build = [o, scanner] {
        auto *w = new UniversalLearnerScanner(o);
        *scanner = w;
        return w;
    };
    co_await Navigator::instance().push(build);
    if (page && !kept->trimmed().isEmpty())
        co_await page->lookupCode(*kept);
}

// After a confirmed add or removal the school's first page has been read again (no search):
// the page shows that page.
// The add dialog stays open with what was typed until the backend has taken the learner.
// While it is out the dialog ignores Escape and clicks outside, so a refusal finds it still there.
QCoro::Task<> addLearner(QPointer<LearnerManagementPage> page, NewSchoolLearner l, QPointer<QWidget> dialog, WriteInFlight::Run run) {
    if (dialog)
        KitModal::setBusy(dialog, true);
    progress(QStringLiteral("Adding Learner"));
    const LearnerManagement::LearnerWrite added = co_await LearnerManagement::addLearner(l);
    run.end();
    if (dialog)
        KitModal::setBusy(dialog, false);
    if (!added) {
        // No reply: the dialog keeps what was typed, and the list shows what the school holds now.
        if (added.outcomeUnknown && added.firstPage && page)
            page->showFirstPage(*added.firstPage);
        co_return;
    }
    if (dialog)
        Navigator::instance().backFrom(dialog);
    if (!page)
        co_return;
    if (added.firstPage)
        page->showFirstPage(*added.firstPage);
    else
        page->showReloadFailed();
}

// Removes the learner the dialog named, whoever is selected by the time it is confirmed.
QCoro::Task<> removeLearner(QPointer<LearnerManagementPage> page, QString id, WriteInFlight::Run run) {
    progress(QStringLiteral("Removing Learner"));
    const LearnerManagement::LearnerWrite removed = co_await LearnerManagement::removeSelected(id);
    run.end();
    if (!page)
        co_return;
    if (!removed) {
        if (removed.outcomeUnknown && removed.firstPage)
            page->showFirstPage(*removed.firstPage);
        co_return;
    }
    if (removed.firstPage)
        page->showFirstPage(*removed.firstPage);
    else
        page->showReloadFailed(id);
}

QCoro::Task<> openClassPage() {
    fireAndForget(Navigator::instance().toNamed(QStringLiteral("/ClassManagementPage")), QStringLiteral("class page"));
    co_await Clock::delay(100);
    if (auto *c = classes())
        c->refreshRequested.set(true);
}

// One "<name> - <random number>" entry per class, in the list's order. The number is drawn again
// while an equal entry exists, so same-named classes give distinct entries and an entry's position
// is its class's position.
QStringList duplicateEntries(const QList<ClassesModel> &list) {
    QStringList entries;
    QHash<QString, int> sameName;
    for (const ClassesModel &cls : list) {
        const QString name = cls.displayName();
        const int before = sameName[name]++;
        const int range = qMax(100, before + 1); // always leaves a free number
        QString entry;
        do
            entry = name + QStringLiteral(" - ") + QString::number(QRandomGenerator::global()->bounded(range));
        while (entries.contains(entry));
        entries << entry;
    }
    return entries;
}

// The school's classes a new class may copy its learners from, into `box`. A read that failed is
// said so with Retry: "No classes found" would say the school has none.
QCoro::Task<> fillDuplicateSources(QPointer<QWidget> box, std::shared_ptr<ClassesModel> source) {
    if (!box)
        co_return;
    LayoutReset::clear(box->layout());
    box->layout()->addWidget(ClassroomUi::label(QStringLiteral("Loading..."), 12, QColor(0x61, 0x61, 0x61)));
    const std::optional<QList<ClassesModel>> list = co_await LearnerManagement::schoolClasses();
    if (!box)
        co_return;
    QLayout *l = box->layout();
    LayoutReset::clear(l);
    if (!list) {
        LoadFailedOptions failed;
        failed.form = LoadFailedOptions::Form::Inline;
        failed.objectName = QStringLiteral("duplicateFailed");
        failed.messageName = QStringLiteral("duplicateFailedText");
        failed.retryName = QStringLiteral("duplicateRetry");
        failed.retryAccessibleName = QStringLiteral("Retry loading the classes to duplicate from");
        failed.onRetry = [box, source] { fireAndForget(fillDuplicateSources(box, source), QStringLiteral("school classes")); };
        l->addWidget(new LoadFailedView(QStringLiteral("Classes could not be loaded"), failed));
        co_return;
    }
    if (list->isEmpty()) {
        l->addWidget(ClassroomUi::label(ClassroomTexts::tr("No classes found"), 12));
        co_return;
    }
    const QStringList entries = duplicateEntries(*list);
    const QList<ClassesModel> all = *list;
    auto *drop = new KDropDown(entries, [entries, all, source](const QString &v) {
        const qsizetype at = entries.indexOf(v);
        if (at >= 0)
            *source = all.at(at);
    }, QString(), ClassroomTexts::tr("Select Class to Duplicate From"));
    drop->setObjectName(QStringLiteral("duplicateDrop"));
    drop->setMaximumWidth(400);
    l->addWidget(drop);
}
} // namespace learner_management_page_detail

void LearnerManagementPage::setSheetOpener(SheetOpener opener) { learner_management_page_detail::sheetOpener() = std::move(opener); }

LearnerManagementPage::LearnerManagementPage(Json arguments, QWidget *parent) : QWidget(parent), m_work(new LearnerManagement(this)) {
    using namespace learner_management_page_detail;
    setObjectName(QStringLiteral("learnerManagementPage"));
    m_main = new QVBoxLayout(this);
    m_main->setContentsMargins(0, 0, 0, 0);

    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("lmBar"));
    bar->setStyleSheet(QStringLiteral("#lmBar{background:#3279B6;} QLabel{color:white;} QToolButton{color:white;border:none;font-size:16px;padding:6px;}"
                                      "QToolButton:focus{border:1px solid white;} QToolButton::menu-indicator{image:none;width:0;}"));
    SafeImage::guard(bar); // its blue with white words in dark mode too (inverted: orange, lettered in black)
    auto *bl = new QHBoxLayout(bar);
    auto *back = new QToolButton;
    MaterialIcons::setButtonIcon(back, MaterialIcons::arrowBack, Qt::white);
    back->setObjectName(QStringLiteral("backButton"));
    back->setAccessibleName(QStringLiteral("Back"));
    back->setFocusPolicy(Qt::StrongFocus);
    connect(back, &QToolButton::clicked, this, [] { Navigator::instance().back(); });
    bl->addWidget(back);
    bl->addWidget(ClassroomUi::label(ClassroomTexts::tr("Learner Management"), 16, Qt::white, 600), 1);
    m_menuButton = new QToolButton;
    MaterialIcons::setButtonIcon(m_menuButton, MaterialIcons::moreVert, Qt::white);
    m_menuButton->setObjectName(QStringLiteral("learnerOptionsMenu"));
    m_menuButton->setToolTip(QStringLiteral("Learner Options"));
    m_menuButton->setAccessibleName(QStringLiteral("Learner Options"));
    m_menuButton->setFocusPolicy(Qt::StrongFocus);
    m_menuButton->setPopupMode(QToolButton::InstantPopup);
    m_menuButton->setMenu(new QMenu(m_menuButton));
    bl->addWidget(m_menuButton);
    auto *scan = new QToolButton;
    MaterialIcons::setButtonIcon(scan, MaterialIcons::qrCodeScanner, Qt::white);
    scan->setObjectName(QStringLiteral("scanButton"));
    scan->setToolTip(QStringLiteral("Scan Learner (QR / Face)"));
    scan->setAccessibleName(QStringLiteral("Scan Learner (QR / Face)"));
    scan->setFocusPolicy(Qt::StrongFocus);
    connect(scan, &QToolButton::clicked, this, [this] { openScanner(); });
    bl->addWidget(scan);
    auto *opts = new QToolButton;
    MaterialIcons::setButtonIcon(opts, MaterialIcons::byName(QStringLiteral("tune")), Qt::white);
    opts->setToolTip(QStringLiteral("Options"));
    opts->setObjectName(QStringLiteral("viewOptionsButton"));
    opts->setAccessibleName(QStringLiteral("Options"));
    opts->setFocusPolicy(Qt::StrongFocus);
    connect(opts, &QToolButton::clicked, this, [this] { openOptions(); });
    bl->addWidget(opts);
    m_main->addWidget(bar);

    m_loadingScreen = new QWidget;
    auto *ll = new QVBoxLayout(m_loadingScreen);
    ll->addStretch(1);
    // A running bar above the text: the page is at work, not stuck.
    auto *busyBar = new QProgressBar;
    busyBar->setObjectName(QStringLiteral("loadingIndicator"));
    busyBar->setRange(0, 0);
    busyBar->setTextVisible(false);
    busyBar->setFixedSize(160, 6);
    busyBar->setAccessibleName(ClassroomTexts::tr("Loading"));
    ll->addWidget(busyBar, 0, Qt::AlignHCenter);
    QLabel *loading = ClassroomUi::label(ClassroomTexts::tr("Loading"), 13, KitColors::mutedText);
    loading->setAlignment(Qt::AlignCenter);
    loading->setObjectName(QStringLiteral("loadingText"));
    ll->addWidget(loading);
    ll->addStretch(1);
    m_main->addWidget(m_loadingScreen, 1);

    m_ready = new QWidget;
    auto *rl = new QVBoxLayout(m_ready);
    m_tabs = new QTabBar;
    m_tabs->setObjectName(QStringLiteral("learnerTabs"));
    m_tabs->setAccessibleName(QStringLiteral("Learner tabs"));
    m_tabs->setFocusPolicy(Qt::StrongFocus);
    rl->addWidget(m_tabs);
    m_stack = new QStackedWidget;
    rl->addWidget(m_stack, 1);
    auto *listTab = new QWidget;
    auto *lt = new QVBoxLayout(listTab);
    auto *searchRow = new QHBoxLayout;
    m_searchField = field(QStringLiteral("Search"), QStringLiteral("learnerSearchField"));
    searchRow->addWidget(m_searchField, 1);
    auto *typed = new QToolButton;
    typed->setText(QStringLiteral("Find code"));
    typed->setObjectName(QStringLiteral("findCodeButton"));
    typed->setAccessibleName(QStringLiteral("Find learner by code"));
    typed->setToolTip(QStringLiteral("Find the learner whose admission number or id is typed in the search field"));
    typed->setFocusPolicy(Qt::StrongFocus);
    connect(typed, &QToolButton::clicked, this, [this] { fireAndForget(lookupCode(m_searchField->text()), QStringLiteral("code")); });
    searchRow->addWidget(typed);
    lt->addLayout(searchRow);
    m_grid = new LearnerGridView;
    m_grid->setObjectName(QStringLiteral("learnerList"));
    m_grid->setRows(showRows());
    m_grid->setCentred(true); // no empty strip at the right of a wide window
    m_grid->delegate()->setUnknownName(ClassroomTexts::tr("Unknown Learner"), QStringLiteral("Unknown"));
    m_grid->gridModel()->setSelectedCheck([](const LearnersModal &l) { return LearnerManagement::isSelected(l); });
    m_grid->delegate()->setSelectedColor([](const LearnersModal &l) { return QColor::fromRgba(LearnerStatusOps::badgeColor(l)); });
    lt->addWidget(m_grid, 1);
    m_end = ClassroomUi::label(QString(), 12, QColor(0x75, 0x75, 0x75));
    m_end->setObjectName(QStringLiteral("endText"));
    m_end->setAlignment(Qt::AlignCenter);
    lt->addWidget(m_end);
    LoadFailedOptions failed;
    failed.form = LoadFailedOptions::Form::Inline;
    failed.objectName = QStringLiteral("learnersLoadFailed");
    failed.messageName = QStringLiteral("learnersLoadFailedText");
    failed.retryName = QStringLiteral("learnersRetry");
    failed.retryAccessibleName = QStringLiteral("Retry loading learners");
    failed.onRetry = [this] {
        const std::function<void()> retry = m_retry;
        if (retry)
            retry();
    };
    m_loadFailed = new LoadFailedView(QString(), failed);
    m_loadFailed->hide();
    lt->addWidget(m_loadFailed, 0, Qt::AlignHCenter);
    m_stack->addWidget(listTab);
    m_main->addWidget(m_ready, 1);
    m_ready->hide();

    connect(m_grid, &LearnerGridView::tapped, this, [this](int row) { onTap(row); });
    connect(m_grid, &LearnerGridView::longPressed, this, [this](int row) { fireAndForget(onLongPress(row), QStringLiteral("learner sheet")); });
    connect(m_grid, &LearnerGridView::nearEnd, this, [this] { fireAndForget(nextPage(), QStringLiteral("next page")); });
    // One page at a time; none after a page that got no answer (Retry asks for it) or that came
    // empty (the end of the list).
    m_fill = new ListEndFill(m_grid, ListEndFill::End::Bottom,
                             {.asking = [this] { return m_loadingPage; },
                              .canAskMore = [this] { return m_hasMore && m_grid->gridModel()->rowCount() > 0; },
                              .ask = [this] { fireAndForget(nextPage(), QStringLiteral("next page")); },
                              .inSight = [this] { return m_grid->endInSight(); }});
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int i) {
        m_stack->setCurrentIndex(qMax(0, i));
        m_work->clearTab();
        for (const auto &reset : std::as_const(m_teacherPickerResets))
            reset();
    });
    m_searchTimer = Clock::createTimer(this, 1000, true);
    connect(m_searchTimer, &ClockTimer::timeout, this, [this] {
        // A search reads into the classroom controller's learner list, which the class page opened
        // over this one shows as its class: while another page is on top, it waits.
        if (!isVisible()) {
            m_searchWhenShown = true;
            return;
        }
        m_search = m_searchField->text();
        fireAndForget(firstPage(), QStringLiteral("search"));
    });
    connect(m_searchField, &QLineEdit::textChanged, this, [this] { m_searchTimer->start(); });
    connect(m_work, &Notifier::changed, this, [this] {
        m_loadingScreen->setVisible(m_work->loadingClassTypes());
        m_ready->setVisible(!m_work->loadingClassTypes());
        if (!m_work->loadingClassTypes() && m_tabs->count() == 0)
            rebuildTabs();
        for (const QPointer<KDropDown> &d : m_classDrops)
            if (d)
                d->setItems(m_work->teacherClasses());
    });
    if (auto *c = classes()) {
        connect(&c->selectedLearners, &Notifier::changed, this, [this] {
            m_grid->gridModel()->refreshSelection();
            refreshMenu();
        });
        connect(c, &Notifier::changed, this, [this] { m_grid->gridModel()->refreshSelection(); });
        connect(&c->refreshRequested, &Notifier::changed, this, [this] {
            auto *cc = classes();
            if (!cc || !cc->refreshRequested.get())
                return;
            // A class page on top changed learners (a register class joined is the learner's class):
            // they are read again once this page is back.
            if (isVisible())
                m_grid->setRows(showRows());
            else
                m_searchWhenShown = true;
        });
    }
    if (auto *users = Di::tryFind<UserController>())
        connect(&users->sessionUser, &Notifier::changed, this, [this] { m_grid->setRows(showRows()); });
    refreshMenu();

    const QString term = searchTermOf(arguments);
    if (!term.isEmpty()) {
        // A learner's name as often as not: the console gets its length only.
        Console::line(QStringLiteral("🎯 LEARNER MANAGEMENT: Initial search term: %1 characters").arg(term.size()));
        m_search = term;
        QSignalBlocker quiet(m_searchField);
        m_searchField->setText(term);
    }
    fireAndForget(m_work->loadClassTypes(), QStringLiteral("class types"));
    fireAndForget(m_work->loadDisciplineData(), QStringLiteral("discipline"));
    fireAndForget(firstPage(), QStringLiteral("learners"));
}

QString LearnerManagementPage::endText() const { return m_retry ? m_loadFailed->message() : m_end->text(); }

void LearnerManagementPage::showLoadFailure(const QString &message, std::function<void()> retry) {
    m_retry = message.isNull() ? std::function<void()>() : std::move(retry);
    m_loadFailed->setMessage(message);
    m_loadFailed->setVisible(!message.isNull());
    if (!message.isNull())
        m_end->clear();
}

void LearnerManagementPage::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    if (!std::exchange(m_searchWhenShown, false))
        return;
    m_search = m_searchField->text();
    fireAndForget(firstPage(), QStringLiteral("search"));
}

void LearnerManagementPage::rebuildTabs() {
    auto *c = learner_management_page_detail::classes();
    m_tabs->addTab(learner_management_page_detail::tr("All Learners"));
    const QList<LearnerManagement::TypeTab> tabs = LearnerManagement::typeTabs(c ? c->classTypesList.get() : QList<ClassTypesModel>());
    for (int i = 0; i < tabs.size(); ++i) {
        m_tabs->addTab(KitKeyboard::shownAsWritten(tabs[i].title)); // a school's type name: an '&' is no shortcut mark
        m_stack->addWidget(typeTab(i));
    }
}

QWidget *LearnerManagementPage::typeTab(int index) {
    using namespace learner_management_page_detail;
    auto *c = classes();
    const QList<LearnerManagement::TypeTab> tabs = LearnerManagement::typeTabs(c ? c->classTypesList.get() : QList<ClassTypesModel>());
    const ClassTypesModel type = tabs.value(index).type;
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("typeTab%1").arg(index));
    auto *col = new QVBoxLayout(w);
    auto *teacherText = new KTextController(QString(), w);
    const auto newPicker = [this, type, teacherText] {
        auto *picker = new TeacherAutoCompleteModal({.controller = teacherText,
                                                     .onSelected = [this, type](const TeachersModel &t) {
                                                         fireAndForget(m_work->chooseTeacher(t, type.id.isNull() ? QStringLiteral("") : type.id),
                                                                       QStringLiteral("teacher"));
                                                     },
                                                     .label = ClassroomTexts::tr("Teachers")});
        picker->setObjectName(QStringLiteral("teacherPicker"));
        return picker;
    };
    auto *slot = new QVBoxLayout;
    slot->setContentsMargins(0, 0, 0, 0);
    slot->addWidget(newPicker());
    col->addLayout(slot);
    // A tab change empties the picker: its text, and the teacher it shows (a fresh picker, as
    // the field itself keeps a chosen teacher for good). The selected teacher stays chosen.
    m_teacherPickerResets << [teacherText, slot, newPicker] {
        teacherText->clear();
        LayoutReset::clear(slot);
        slot->addWidget(newPicker());
    };
    QLabel *hint = ClassroomUi::label(ClassroomTexts::tr("Please select a teacher with classes"), 13, QColor(0x61, 0x61, 0x61));
    hint->setAlignment(Qt::AlignCenter);
    hint->setObjectName(QStringLiteral("selectTeacherHint"));
    col->addWidget(hint);
    auto *drop = new KDropDown(m_work->teacherClasses(), [this, index](const QString &v) {
        if (v == QLatin1String(LearnerManagement::kAddNewClass))
            openAddClassPopup(index);
        else
            LearnerManagement::chooseClass(v);
    });
    drop->setObjectName(QStringLiteral("teacherClassDrop"));
    drop->setAccessibleName(ClassroomTexts::tr("Class"));
    drop->setVisible(false);
    m_classDrops << drop;
    // Not an empty list (only "+ Add New Class"): the teacher's classes are not known, and the
    // class about to be added may be one of them.
    LoadFailedOptions failed;
    failed.form = LoadFailedOptions::Form::Inline;
    failed.objectName = QStringLiteral("teacherClassesFailed");
    failed.messageName = QStringLiteral("teacherClassesFailedText");
    failed.retryName = QStringLiteral("teacherClassesRetry");
    failed.retryAccessibleName = QStringLiteral("Retry loading the teacher's classes");
    failed.onRetry = [this, type] {
        if (auto *c = classes())
            fireAndForget(m_work->chooseTeacher(c->selectedTeacher.get(), type.id.isNull() ? QStringLiteral("") : type.id),
                          QStringLiteral("teacher"));
    };
    auto *failedView = new LoadFailedView(QStringLiteral("Classes could not be loaded"), failed);
    failedView->setVisible(false);
    connect(m_work, &Notifier::changed, drop, [this, drop, hint, failedView] {
        const bool any = !m_work->teacherClasses().isEmpty(), failed = m_work->teacherClassesFailed();
        drop->setVisible(any);
        failedView->setVisible(failed);
        hint->setVisible(!any && !failed);
    });
    col->addWidget(failedView);
    col->addWidget(drop);
    col->addWidget(ClassroomUi::button(ClassroomTexts::tr("Done"), QStringLiteral("typeTabDone"), ClassroomUi::kBrand,
                                       [this] { fireAndForget(done(), QStringLiteral("done")); }));
    col->addStretch(1);
    return w;
}

void LearnerManagementPage::refreshMenu() {
    QMenu *menu = m_menuButton->menu();
    menu->clear();
    const auto icon = [](const char *name, QColor colour) { return MaterialIcons::icon(MaterialIcons::byName(QString::fromLatin1(name)), colour, 20); };
    menu->addAction(icon("person_add", QColor(0x5C, 0xB7, 0x5C)), QStringLiteral("Add New Learner"), this, [this] { openAddLearnerDialog(); })
        ->setObjectName(QStringLiteral("add_learner"));
    auto *c = learner_management_page_detail::classes();
    const bool anySelected = c && !c->selectedLearners.get().isEmpty();
    // Dark red while there is a learner to remove, grey (as its label) while there is none.
    QAction *remove = menu->addAction(icon("person_remove", anySelected ? QColor(0xA5, 0x1A, 0x10) : QColor(0x9E, 0x9E, 0x9E)),
                                      QStringLiteral("Remove Selected Learner"), this, [this] { openRemoveLearnerDialog(); });
    remove->setObjectName(QStringLiteral("remove_learner"));
    remove->setEnabled(anySelected);
    menu->addAction(icon("face_retouching_natural", QColor(0x21, 0x96, 0xF3)), QStringLiteral("Enroll Faces"), this, [] {
        fireAndForget(Navigator::instance().push([] { return new FaceEnrollmentPage(); }), QStringLiteral("faces"));
    })->setObjectName(QStringLiteral("enroll_faces"));
}

QCoro::Task<> LearnerManagementPage::firstPage() {
    QPointer<LearnerManagementPage> alive(this);
    const int generation = ++m_generation;
    m_page = 0;
    m_hasMore = true;
    m_loadingPage = true;
    m_end->setText(QString());
    const QString search = m_search;
    const SentFor sentFor = SentFor::now();
    const std::optional<QList<LearnersModal>> page = co_await LearnerManagement::loadPage(0, search);
    if (!alive || generation != m_generation)
        co_return;
    // Answered after a sign-out or a change of school: the last school's learners are not listed.
    if (!sentFor.stillHere()) {
        showLateListDropped();
        co_return;
    }
    if (page) {
        applyFirstPage(*page);
        co_return;
    }
    // Not "no learners": the list could not be had, and no further page is asked for until a
    // retry. Learners read for this search stay; another search's are not these.
    m_loadingPage = false;
    m_hasMore = false;
    if (search != m_shownSearch) {
        m_grid->gridModel()->setLearners({});
        m_held.clear();
        m_shownSearch = search;
    }
    showLoadFailure(QStringLiteral("Learners could not be loaded"), [this] { fireAndForget(firstPage(), QStringLiteral("learners")); });
}

void LearnerManagementPage::showLateListDropped() {
    // The page was the last school's: no further page of it is asked for, and Retry reads the
    // list again from its first page, for the school chosen now.
    m_loadingPage = false;
    m_hasMore = false;
    showLoadFailure(QStringLiteral("Learners could not be loaded"), [this] { fireAndForget(firstPage(), QStringLiteral("learners")); });
}

void LearnerManagementPage::showReloadFailed(const QString &removedId) {
    ++m_generation; // a page load still on its way is dropped
    m_searchTimer->stop();
    m_loadingPage = false;
    m_hasMore = false;
    if (!removedId.isEmpty()) {
        QList<LearnersModal> rows = m_grid->gridModel()->rows();
        if (rows.removeIf([&](const LearnersModal &l) { return l.id == removedId; }) > 0) {
            m_grid->gridModel()->setLearners(rows);
            m_held = rows;
        }
    }
    showLoadFailure(QStringLiteral("Learners could not be loaded"), [this] { fireAndForget(firstPage(), QStringLiteral("learners")); });
}

void LearnerManagementPage::showFirstPage(const QList<LearnersModal> &page) {
    ++m_generation; // a page load still on its way is dropped
    m_page = 0;
    m_searchTimer->stop();
    m_search = QStringLiteral("");
    {
        QSignalBlocker quiet(m_searchField);
        m_searchField->clear();
    }
    applyFirstPage(page);
}

void LearnerManagementPage::applyFirstPage(const QList<LearnersModal> &page) {
    showLoadFailure(QString());
    m_shownSearch = m_search;
    m_grid->gridModel()->setLearners(page);
    m_held = page;
    m_hasMore = !page.isEmpty();
    m_loadingPage = false;
    m_end->setText(page.isEmpty() ? QStringLiteral("No content found") : QString());
    m_fill->queue();
}

QCoro::Task<> LearnerManagementPage::nextPage() {
    QPointer<LearnerManagementPage> alive(this);
    if (m_loadingPage || !m_hasMore)
        co_return;
    m_loadingPage = true;
    const int generation = m_generation;
    const int want = m_page + 1;
    const SentFor sentFor = SentFor::now();
    std::optional<QList<LearnersModal>> reply = co_await LearnerManagement::loadPage(want, m_search);
    if (!alive || generation != m_generation)
        co_return;
    if (!sentFor.stillHere()) {
        showLateListDropped();
        co_return;
    }
    m_loadingPage = false;
    if (!reply) {
        // A page that could not be loaded is not the end of the list.
        m_hasMore = false;
        showLoadFailure(QStringLiteral("Not all learners could be loaded"), [this] {
            m_hasMore = true;
            showLoadFailure(QString());
            fireAndForget(nextPage(), QStringLiteral("next page"));
        });
        co_return;
    }
    QList<LearnersModal> page = std::move(*reply);
    m_page = want;
    if (page.isEmpty()) {
        m_hasMore = false;
        m_end->setText(QStringLiteral("You have fetched all of the content"));
        co_return;
    }
    // The classroom controller holds the page just read: it holds every learner shown instead, in
    // order, so the learner sheet counts a learner's place among all of them. The page goes on the
    // end of the list it held before (rows shown were gathered again for each page: quadratic).
    if (auto *c = learner_management_page_detail::classes(); c && c->gLearnesList.get() == page) {
        if (m_held.size() != m_grid->gridModel()->rowCount())
            m_held = m_grid->gridModel()->rows();
        m_held.append(page);
        c->gLearnesList.set(m_held);
    }
    m_grid->gridModel()->appendLearners(std::move(page));
    m_fill->queue();
}

void LearnerManagementPage::onTap(int row) {
    if (learner_management_page_detail::busy())
        return;
    const LearnerGridModel *grid = m_grid->gridModel();
    if (row >= 0 && row < grid->rowCount())
        LearnerManagement::handleSelection(grid->at(row));
}

QCoro::Task<> LearnerManagementPage::onLongPress(int row) {
    QPointer<LearnerManagementPage> alive(this);
    if (learner_management_page_detail::busy())
        co_return;
    const LearnerGridModel *grid = m_grid->gridModel();
    if (row < 0 || row >= grid->rowCount())
        co_return;
    const LearnersModal tapped = grid->at(row);
    const SentFor sentFor = SentFor::now();
    const QPointer<QWidget> page = Navigator::instance().currentPage();
    const LearnersModal learner = co_await LearnerManagement::prepareSheet(tapped);
    // Answered after a sign-out or a change of school: the last school's learner is not opened;
    // nor over another page the user opened (or went back to) meanwhile.
    if (!alive || !sentFor.stillHere() || Navigator::instance().currentPage() != page)
        co_return;
    const LearnerManagementPage::SheetOpener opener = learner_management_page_detail::sheetOpener();
    if (opener)
        opener(learner);
    else
        LearnerDialog::showLearnerDialog(learner);
}

QCoro::Task<> LearnerManagementPage::lookupCode(QString code) {
    QPointer<LearnerManagementPage> alive(this);
    const SentFor sentFor = SentFor::now();
    const QPointer<QWidget> page = Navigator::instance().currentPage();
    const std::optional<LearnersModal> found = co_await LearnerManagement::lookupCode(code);
    if (!alive || !found || !sentFor.stillHere() || Navigator::instance().currentPage() != page)
        co_return;
    const LearnerManagementPage::SheetOpener opener = learner_management_page_detail::sheetOpener();
    if (opener)
        opener(*found);
    else
        LearnerDialog::showLearnerDialog(*found);
}

void LearnerManagementPage::openScanner() {
    fireAndForget(learner_management_page_detail::scanAndLookUp(QPointer<LearnerManagementPage>(this)), QStringLiteral("scan"));
}

void LearnerManagementPage::openOptions() {
    using namespace learner_management_page_detail;
    auto *row = new QWidget;
    auto *l = new QHBoxLayout(row);
    l->addWidget(ClassroomUi::label(ClassroomTexts::tr("List view"), 13), 1);
    // The row's label names the switch: given to the switch too, it was shown a second time,
    // "List view" at each end of the row.
    // The switch moves only when told: it stayed where it was, though the choice was stored and
    // the list changed its layout behind the dialog.
    auto held = std::make_shared<QPointer<KSwitch>>();
    auto *sw = new KSwitch(showRows(), [this, held](bool on) {
        setListView(on);
        if (*held)
            (*held)->setValue(on);
    });
    *held = sw;
    sw->setObjectName(QStringLiteral("listViewSwitch"));
    sw->knob()->setAccessibleName(ClassroomTexts::tr("List view"));
    l->addWidget(sw);
    fireAndForget(KPopup::popUp(QStringLiteral("Options"), {row}), QStringLiteral("options"));
}

void LearnerManagementPage::setListView(bool rows) {
    if (auto *users = Di::tryFind<UserController>()) {
        UserModel u = users->sessionUser.get();
        u.upShowTilesLearners = rows;
        users->updateUserModel(u);
    }
    Clock::singleShot(100, this, [] {
        if (auto *c = learner_management_page_detail::classes())
            c->refreshRequested.set(true);
    });
}

void LearnerManagementPage::openAddLearnerDialog() {
    using namespace learner_management_page_detail;
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("addLearnerDialog"));
    w->setMinimumWidth(400);
    auto *form = new QFormLayout(w);
    QLineEdit *name = field(QStringLiteral("First Name *"), QStringLiteral("firstNameField"));
    QLineEdit *surname = field(QStringLiteral("Surname *"), QStringLiteral("surnameField"));
    QLineEdit *number = field(QStringLiteral("Admission Number *"), QStringLiteral("admissionField"));
    QLineEdit *idNumber = field(QStringLiteral("ID Number (optional)"), QStringLiteral("idNumberField"));
    QLineEdit *sams = field(QStringLiteral("SAMS Number (optional - defaults to Admission Nr)"), QStringLiteral("samsField"));
    QLineEdit *age = field(QStringLiteral("Age (optional)"), QStringLiteral("ageField"));
    // Each field with its icon at the front; the ID number and age take digits.
    const auto iconFor = [](QLineEdit *f, const char *name) {
        f->addAction(MaterialIcons::icon(MaterialIcons::byName(QString::fromLatin1(name)), QColor(0x61, 0x61, 0x61), 18),
                     QLineEdit::LeadingPosition);
    };
    iconFor(name, "person");
    iconFor(surname, "person_outline");
    iconFor(number, "badge");
    iconFor(idNumber, "credit_card");
    iconFor(sams, "numbers");
    iconFor(age, "cake");
    idNumber->setInputMethodHints(Qt::ImhDigitsOnly);
    age->setInputMethodHints(Qt::ImhDigitsOnly);
    QStringList grades{QStringLiteral("Grade R")};
    for (int g = 1; g <= 12; ++g)
        grades << QStringLiteral("Grade ") + QString::number(g);
    auto grade = std::make_shared<QString>(QStringLiteral("Grade 1"));
    auto gender = std::make_shared<QString>(QStringLiteral("Seun"));
    auto *gradeDrop = new KDropDown(grades, [grade](const QString &v) { *grade = v.isEmpty() ? QStringLiteral("Grade 1") : v; },
                                    QStringLiteral("Grade 1"));
    gradeDrop->setObjectName(QStringLiteral("gradeDrop"));
    auto *genderDrop = new KDropDown({QStringLiteral("Boy"), QStringLiteral("Girl")}, [gender](const QString &v) {
        *gender = v == QLatin1String("Girl") ? QStringLiteral("Meisie") : QStringLiteral("Seun");
    }, QStringLiteral("Boy"));
    genderDrop->setObjectName(QStringLiteral("genderDrop"));
    form->addRow(QStringLiteral("First Name *"), name);
    form->addRow(QStringLiteral("Surname *"), surname);
    form->addRow(QStringLiteral("Admission Number *"), number);
    form->addRow(QStringLiteral("ID Number (optional)"), idNumber);
    // The whole caption, which says what an empty field sends; wrapped, so the fields keep their width.
    QLabel *samsCaption = new QLabel(QStringLiteral("SAMS Number (optional - defaults to Admission Nr)"));
    samsCaption->setObjectName(QStringLiteral("samsCaption"));
    samsCaption->setWordWrap(true);
    samsCaption->setFixedWidth(200);
    samsCaption->setMinimumHeight(samsCaption->heightForWidth(200)); // the form gives a label one line's height
    samsCaption->setBuddy(sams);
    form->addRow(samsCaption, sams);
    form->addRow(QStringLiteral("Grade *"), gradeDrop);
    form->addRow(QStringLiteral("Gender *"), genderDrop);
    form->addRow(QStringLiteral("Age (optional)"), age);
    auto *row = new QHBoxLayout;
    row->addWidget(ClassroomUi::button(QStringLiteral("Cancel"), QStringLiteral("addLearnerCancel"), QColor(0xE0, 0xE0, 0xE0),
                                       [] { KPopup::closeTop(); }, QColor(0x21, 0x21, 0x21)));
    QPointer<LearnerManagementPage> self(this);
    QPointer<QWidget> dialog(w);
    WriteInFlight adding;
    QPushButton *confirm = ClassroomUi::button(QStringLiteral("Add Learner"), QStringLiteral("addLearnerConfirm"), QColor(0x5C, 0xB7, 0x5C), [=] {
        if (adding.running())
            return;
        NewSchoolLearner l;
        l.name = name->text();
        l.surname = surname->text();
        l.admissionNumber = number->text();
        l.idNumber = idNumber->text();
        l.samsNumber = sams->text();
        l.age = age->text();
        l.grade = *grade;
        l.gender = *gender;
        if (const auto problem = LearnerManagement::checkNewLearner(l)) {
            TopSnackBar::error(QStringLiteral("Error"), *problem);
            // The keyboard goes to the field to fill in, which says why.
            QLineEdit *empty = Formatters::nothingToSee(l.name) ? name : Formatters::nothingToSee(l.surname) ? surname : number;
            KitKeyboard::toRefusedField(empty, *problem);
            return;
        }
        std::optional<WriteInFlight::Run> run = WriteInFlight(adding).start();
        if (run)
            fireAndForget(addLearner(self, l, dialog, std::move(*run)), QStringLiteral("add learner"));
    });
    adding.showOn(confirm);
    KitKeyboard::setMainButton(confirm); // Enter goes on through the fields, then adds
    row->addWidget(confirm);
    form->addRow(row);
    // Escape or a click outside asks before the learner typed goes (Cancel is meant).
    UnsavedInput::watchFields(w, {name, surname, number, idNumber, sams, age}, [adding] { return adding.running(); });
    fireAndForget(KPopup::popUp(QStringLiteral("Add New Learner"), {w}), QStringLiteral("add learner dialog"));
}

void LearnerManagementPage::openRemoveLearnerDialog() {
    using namespace learner_management_page_detail;
    if (const auto problem = LearnerManagement::checkRemoval()) {
        if (*problem == QLatin1String("Invalid learner selected")) {
            TopSnackBar::error(QStringLiteral("Error"), *problem);
        } else {
            TopSnackBar::warning(QStringLiteral("No Selection"), *problem);
            // The learners are chosen in the list: it takes the keyboard and says why.
            KitKeyboard::toRefusedField(m_grid, *problem);
        }
        return;
    }
    // One removal at a time: the dialog asked again while one is out would send it twice.
    if (m_removing.running()) {
        TopSnackBar::warning(QStringLiteral("Please wait"), QStringLiteral("A learner is being removed"));
        return;
    }
    const LearnersModal l = classes()->selectedLearners.get().first();
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("removeLearnerDialog"));
    auto *col = new QVBoxLayout(w);
    col->addWidget(ClassroomUi::label(QStringLiteral("Are you sure you want to permanently remove this learner from the school?"), 13));
    // The learner to go, in a light red box with a person icon: the name, and the admission number when known.
    auto *who = new QWidget;
    who->setObjectName(QStringLiteral("removeLearnerBox"));
    who->setAttribute(Qt::WA_StyledBackground);
    who->setStyleSheet(QStringLiteral("#removeLearnerBox{background:#FFEBEE;border-radius:8px;}"));
    auto *whoRow = new QHBoxLayout(who);
    whoRow->setContentsMargins(12, 10, 12, 10);
    QLabel *personIcon = MaterialIcons::label(MaterialIcons::person, 24, QColor(0xA5, 0x1A, 0x10));
    personIcon->setObjectName(QStringLiteral("removeLearnerIcon"));
    whoRow->addWidget(personIcon, 0, Qt::AlignTop);
    auto *whoText = new QVBoxLayout;
    whoText->setSpacing(2);
    QLabel *nameLine = ClassroomUi::label((l.name + QLatin1Char(' ') + l.surname).trimmed(), 13, QColor(0x21, 0x21, 0x21), 700);
    nameLine->setObjectName(QStringLiteral("removeLearnerName"));
    whoText->addWidget(nameLine);
    if (!l.toelatingsnommer.isEmpty()) {
        QLabel *adm = ClassroomUi::label(QStringLiteral("Admission: ") + l.toelatingsnommer, 11, QColor(0x61, 0x61, 0x61));
        adm->setObjectName(QStringLiteral("admissionLine"));
        whoText->addWidget(adm);
    }
    whoRow->addLayout(whoText, 1);
    col->addWidget(who);
    QLabel *note = ClassroomUi::label(QStringLiteral("This action cannot be undone. The learner will be removed from all classes and records."), 10,
                                      QColor(0xA5, 0x1A, 0x10));
    note->setObjectName(QStringLiteral("removeLearnerNote"));
    QFont italic = note->font();
    italic.setItalic(true);
    note->setFont(italic);
    note->setWordWrap(true);
    col->addWidget(note);
    auto *row = new QHBoxLayout;
    row->addWidget(ClassroomUi::button(QStringLiteral("Cancel"), QStringLiteral("removeCancel"), QColor(0xE0, 0xE0, 0xE0),
                                       [] { KPopup::closeTop(); }, QColor(0x21, 0x21, 0x21)));
    QPointer<LearnerManagementPage> self(this);
    WriteInFlight removing = m_removing;
    row->addWidget(ClassroomUi::button(QStringLiteral("Remove Permanently"), QStringLiteral("removeConfirm"), QColor(0xA5, 0x1A, 0x10),
                                       [self, id = l.id, removing]() mutable {
        std::optional<WriteInFlight::Run> run = removing.start();
        if (!run)
            return;
        KPopup::closeTop();
        fireAndForget(removeLearner(self, id, std::move(*run)), QStringLiteral("remove learner"));
    }));
    col->addLayout(row);
    fireAndForget(KPopup::popUp(QStringLiteral("Remove Learner?"), {w}), QStringLiteral("remove dialog"));
}

QCoro::Task<> LearnerManagementPage::done() {
    QPointer<LearnerManagementPage> alive(this);
    const QStringList problems = LearnerManagement::doneChecks();
    if (!problems.isEmpty()) {
        QStringList lines;
        for (const QString &p : problems)
            lines << QStringLiteral("· ") + learner_management_page_detail::tr(p.toUtf8().constData());
        auto *ok = ClassroomUi::button(QStringLiteral("OK"), QStringLiteral("whoopsOk"), ClassroomUi::kBrand, [] { KPopup::closeTop(); });
        QLabel *text = ClassroomUi::label(lines.join(QLatin1Char('\n')), 13);
        text->setObjectName(QStringLiteral("whoopsText"));
        const QList<QWidget *> kids{text, ok};
        co_await KPopup::popUp(QStringLiteral("Whoops"), kids);
        if (!alive)
            co_return;
        // Once the dialog is closed, the chooser of the first thing missing (the teacher, else the
        // class) takes the keyboard and says why.
        const bool noTeacher = problems.first() == QLatin1String("Please select a teacher");
        QWidget *tab = m_stack ? m_stack->currentWidget() : nullptr;
        QWidget *chooser = nullptr;
        for (QWidget *w : tab ? tab->findChildren<QWidget *>(noTeacher ? QStringLiteral("teacherPicker") : QStringLiteral("teacherClassDrop"))
                              : QList<QWidget *>())
            if (!chooser && w->isVisible())
                chooser = w;
        if (chooser)
            KitKeyboard::toRefusedField(chooser, learner_management_page_detail::tr(problems.first().toUtf8().constData()));
        co_return;
    }
    Console::line(QStringLiteral("🎯 LEARNER MANAGEMENT: opening the class management page"));
    co_await learner_management_page_detail::openClassPage();
}

void LearnerManagementPage::openAddClassPopup(int tab) {
    using namespace learner_management_page_detail;
    auto *c = classes();
    const QList<LearnerManagement::TypeTab> tabs = LearnerManagement::typeTabs(c ? c->classTypesList.get() : QList<ClassTypesModel>());
    const LearnerManagement::TypeTab type = tabs.value(tab);
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("addClassPopup"));
    auto *col = new QVBoxLayout(w);
    QLineEdit *name = field(ClassroomTexts::tr("Class Name"), QStringLiteral("classNameField"));
    name->setText(m_className);
    connect(name, &QLineEdit::textChanged, this, [this](const QString &t) { m_className = t; });
    col->addWidget(name);
    col->addWidget(ClassroomUi::label(ClassroomTexts::tr("OPTIONAL: If you want to use an existing class to duplicate the learners to the new class, choose below"), 12));
    auto source = std::make_shared<ClassesModel>();
    auto *sourceBox = new QWidget;
    new QVBoxLayout(sourceBox);
    col->addWidget(sourceBox);
    fireAndForget(fillDuplicateSources(QPointer<QWidget>(sourceBox), source), QStringLiteral("school classes"));
    QPointer<LearnerManagementPage> self(this);
    const QString typeId = type.type.id.isNull() ? QStringLiteral("") : type.type.id;
    // The popup stays open while the class is created: a second press would create it twice.
    WriteInFlight creating;
    QPushButton *create = ClassroomUi::button(ClassroomTexts::tr("Create"), QStringLiteral("createClassButton"), ClassroomUi::kBrand,
                                              [self, popup = QPointer<QWidget>(w), name, source, typeId, creating]() mutable {
        if (!self)
            return;
        std::optional<WriteInFlight::Run> run = creating.start();
        if (!run)
            return;
        fireAndForget([](QPointer<LearnerManagementPage> page, QPointer<QWidget> popup, QPointer<QLineEdit> nameField,
                         QString className, QString typeId, QString sourceId, WriteInFlight::Run run) -> QCoro::Task<> {
            if (!page)
                co_return;
            const QPointer<QWidget> shown = Navigator::instance().currentPage();
            const bool created = co_await page->management()->createClass(className, typeId, sourceId);
            run.end(); // "Create Another" may create the next one while the success popup is up
            if (!created || !page)
                co_return;
            // Left while the class was created: its buttons would act on a page no longer shown.
            // The success has been told in the class list's own message.
            if (Navigator::instance().currentPage() != shown)
                co_return;
            auto *ok = new QWidget;
            auto *ol = new QVBoxLayout(ok);
            ol->addWidget(ClassroomUi::label(QStringLiteral("\"") + className + QStringLiteral("\" has been created successfully.\n\nWhat would you like to do?"), 13));
            auto *row = new QHBoxLayout;
            // The add popup underneath may have been closed while the class was created: only it
            // is closed then, never the page.
            row->addWidget(ClassroomUi::button(QStringLiteral("Close"), QStringLiteral("createdClose"), QColor(0xE0, 0xE0, 0xE0), [popup] {
                KPopup::closeTop();
                KitModal::close(popup);
            }, QColor(0x61, 0x61, 0x61)));
            row->addWidget(ClassroomUi::button(QStringLiteral("Create Another"), QStringLiteral("createAnother"), ClassroomUi::kBrand, [nameField] {
                KPopup::closeTop();
                if (nameField)
                    nameField->clear();
            }));
            row->addWidget(ClassroomUi::button(QStringLiteral("Go to Class"), QStringLiteral("goToClass"), QColor(0x5C, 0xB7, 0x5C), [popup] {
                KPopup::closeTop();
                KitModal::close(popup);
                fireAndForget(learner_management_page_detail::openClassPage(), QStringLiteral("class page"));
            }));
            ol->addLayout(row);
            const QList<QWidget *> kids{ok};
            co_await KPopup::popUp(QStringLiteral("Class Created!"), kids);
        }(self, popup, QPointer<QLineEdit>(name), name->text(), typeId, source->id, std::move(*run)), QStringLiteral("create class"));
    });
    creating.showOn(create);
    KitKeyboard::setMainButton(create); // Enter in the name creates the class
    col->addWidget(create);
    fireAndForget(KPopup::popUp(QStringLiteral("Add New Class - ") + type.title, {w}), QStringLiteral("add class"));
}
