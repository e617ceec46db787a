/*
 * Runs a roll call by card scan or by hand, either for the selected class or for the school as a
 * whole, and records one learner at a time. The constructor builds the widgets, and setup() then
 * settles the mode, loads the class roster and asks for the period and day. A scanned code goes
 * through handleScannedCode() to a looked-up learner, a hand pick arrives with one already, and
 * both end in processLearner(), which checks, sends through record() and updates the lists that
 * redraw() shows. Done compares the roster with the scanned list and offers the remainder to the
 * absence page. Nearly every wait is followed by a check that the page still exists and that the
 * same user and school are current, because both can change meanwhile.
 */
#include "views/classroom/rollcall_scan_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>
#include <memory>
#include <stdexcept>

#include "controllers/channels/channel_controller.h"
#include "controllers/classroom/scan_roll_call.h"
#include "controllers/learners/class_controller.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/di.h"
#include "core/toaster.h"
#include "routes/page_registry.h"
#include "ui/navigator.h"
#include "utils/gateway/sent_for.h"
#include "views/classroom/classroom_ui.h"
#include "views/classroom/mark_absent_opener.h"
#include "views/classroom/merit_dialog.h"
#include "views/media/universal_learner_scanner.h"
#include "widgets/style/app_style.h"
#include "widgets/builders/custom_app_bar.h"
#include "widgets/dialogs/k_learner_search_picker.h"
#include "widgets/dialogs/k_popup.h"
#include "widgets/dropdowns/k_drop_down.h"
#include "widgets/input/person_list_view.h"
#include "widgets/style/material_icons.h"
#include "widgets/utils/layout_reset.h"

namespace rollcall_scan_page_detail {
// A namespace-scope object, so the route is registered during static initialisation, before any
// navigation can ask for it. The route's arguments reach the constructor unchanged, and they may
// be absent.
const PageRegistry::Add page(QStringLiteral("/rollcallScan"), [](const RouteCtx &ctx) { return new RollcallScanPage(ctx.arguments); });

// The dark shades of each colour, so that the white text of the bars reads at 4.5:1 or better (on
// the light shades a scan's outcome read at 2.2:1 to 3.7:1). The done green is the page's own
// colour, on which black reads and white does not.
constexpr quint32 kRed = 0xFFC62828, kGreen = 0xFF2E7D32, kOrange = 0xFFB45309, kDeepOrange = 0xFFBF360C,
                  kBlueGrey = 0xFF546E7A, kBlue = 0xFF1565C0, kDoneGreen = 0xFF5CB75C;

// The text colour follows from the background: kDoneGreen gets black text and every other colour
// gets white. A new light shade passed here would therefore get white text unless the comparison
// is extended.
void bar(const QString &title, const QString &message, quint32 argb, int ms = 3000) {
    Toaster::post({.title = title, .message = message, .argb = argb, .position = ToastRequest::Position::Top,
                   .durationMs = ms, .textArgb = argb == kDoneGreen ? 0xFF000000 : 0xFFFFFFFF});
}

// May be null when no controller is registered, so callers test the result before using it.
ClassController *classes() { return Di::tryFind<ClassController>(); }
// Gives an empty string both when there is no controller and when no class is selected; callers
// treat the two alike, as "no class".
QString selectedClassId() {
    auto *c = classes();
    return c ? c->selectedClass.get().id : QString();
}
QString what(const std::exception &e) { return QString::fromUtf8(e.what()); }
// A record read without the key holds "" there.
QString orUnknown(const QString &v) { return v.trimmed().isEmpty() ? QStringLiteral("Unknown") : v; }

// The learner's demerit with notes filled in, for one learner.
void startDemerit(const LearnersModal &l, const QString &notes) {
    // Without an id the demerit could not be tied to a learner, so the dialog is not opened at
    // all.
    if (l.id.isEmpty()) {
        bar(QStringLiteral("Error"), QStringLiteral("Invalid learner information"), kRed);
        return;
    }
    // The merit flag lives in the shared controller and is turned off before the dialog opens, so
    // that a value left from an earlier merit does not carry over into this demerit.
    if (auto *c = classes())
        c->isMerit.set(false);
    // The callback looks the controller up again instead of capturing the pointer found above,
    // because it runs later, when that controller may have been replaced or removed.
    MeritDialog::voidAddMertis(QStringLiteral("Demerit"), {l}, [](const DisciplineModel &, const QString &, const QList<QByteArray> &) {
        if (auto *c = Di::tryFind<ClassController>())
            c->update();
    }, notes);
}

// A case-insensitive substring match on any of four fields: "AN" finds a learner named Jan and
// also one whose surname is Botman. An empty query gives back the whole list. Both parameters are
// taken by value so that the coroutine owns its data whatever happens to the caller's.
QCoro::Task<std::optional<QList<LearnersModal>>> localSearch(QList<LearnersModal> candidates, QString query) {
    const QString q = query.toLower();
    if (q.isEmpty())
        co_return candidates;
    QList<LearnersModal> out;
    for (const LearnersModal &l : candidates)
        if (l.name.toLower().contains(q) || l.surname.toLower().contains(q) || l.fullName.toLower().contains(q) ||
            l.toelatingsnommer.toLower().contains(q))
            out << l;
    co_return out;
}

// A question with two answers; nothing when closed otherwise.
QCoro::Task<QVariant> ask(QString title, QString text, QString noText, QString noName, QVariant no, QString yesText,
                          QString yesName, QVariant yes) {
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("scanQuestion"));
    auto *col = new QVBoxLayout(body);
    QLabel *label = ClassroomUi::label(text, 13);
    label->setObjectName(QStringLiteral("questionText"));
    label->setWordWrap(true);
    col->addWidget(label);
    auto *row = new QHBoxLayout;
    // The value given to closeTop() is what the awaiting caller receives. Closing the pop-up
    // another way gives neither value, so callers test for the exact answer that permits the
    // action and take anything else as a refusal.
    row->addWidget(ClassroomUi::button(noText, noName, QColor(0xE0, 0xE0, 0xE0), [no] { KPopup::closeTop(no); }, QColor(0x21, 0x21, 0x21)));
    row->addWidget(ClassroomUi::button(yesText, yesName, ClassroomUi::kBrand, [yes] { KPopup::closeTop(yes); }));
    col->addLayout(row);
    const QList<QWidget *> kids{body};
    co_return co_await KPopup::popUp(title, kids);
}

// The page pointer and the code are parameters, so they are copied into the coroutine's own frame
// and do not depend on the callback that started it. If the page has gone by then, the scan is
// dropped.
QCoro::Task<> handOver(QPointer<RollcallScanPage> page, QString code) {
    if (page)
        co_await page->handleScannedCode(std::move(code));
}

// The picker's unconfirmed choice, shared by the drop-down callbacks and the waiting coroutine. It
// is copied to the page after Continue, so Cancel leaves the current slot as it was.
struct Working {
    std::optional<QString> period;
    std::optional<QString> day;
};
} // namespace rollcall_scan_page_detail

RollcallScanPage::RollcallScanPage(Json arguments, QWidget *parent) : QWidget(parent), m_args(std::move(arguments)) {
    using namespace rollcall_scan_page_detail;
    setObjectName(QStringLiteral("rollcallScanPage"));
    m_hasArgs = m_args.is_object();
    // The order of the tests matters: contains() comes before the indexing, since indexing a
    // missing key on a non-const Json object would insert it. A classId that is missing or null
    // counts as no class given.
    const bool classGiven = m_hasArgs && m_args.contains("classId") && !m_args["classId"].is_null();
    // A first guess from the arguments alone. Opened without arguments while a class is selected,
    // the page starts in at-school mode here and setup() switches it to class mode.
    m_atSchool = !classGiven;
    if (m_hasArgs) {
        if (m_args.contains("className") && m_args["className"].is_string())
            m_className = m_args["className"].get<QString>();
        // The period and day are read for a given class alone; in at-school mode setAtSchool()
        // sets both, so values passed without a class are ignored.
        if (classGiven && m_args.contains("period") && m_args["period"].is_string())
            m_period = m_args["period"].get<QString>();
        if (classGiven && m_args.contains("day") && m_args["day"].is_string())
            m_day = m_args["day"].get<QString>();
    }
    m_start0 = Clock::now();

    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setSpacing(12);

    m_slot = new QPushButton;
    m_slot->setObjectName(QStringLiteral("slotBar"));
    m_slot->setFocusPolicy(Qt::StrongFocus);
    m_slot->setMinimumHeight(44);
    m_slot->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid #BDBDBD; border-radius: 8px; }"));
    auto *slotRow = new QHBoxLayout(m_slot);
    slotRow->addWidget(MaterialIcons::label(0xe192, 20, QColor(0x32, 0x79, 0xB6), m_slot)); // schedule
    m_slotText = ClassroomUi::label(QString(), 14, QColor(0x21, 0x21, 0x21), 600);
    m_slotText->setObjectName(QStringLiteral("slotText"));
    // The label lies on top of the button, so it must let mouse events through; otherwise a click
    // on the text would not open the slot picker.
    m_slotText->setAttribute(Qt::WA_TransparentForMouseEvents);
    slotRow->addWidget(m_slotText, 1);
    slotRow->addWidget(MaterialIcons::label(0xe3c9, 18, QColor(0x75, 0x75, 0x75), m_slot)); // edit
    connect(m_slot, &QPushButton::clicked, this, [this] { fireAndForget(showSlotPicker(false), QStringLiteral("slot picker")); });
    col->addWidget(m_slot);

    m_banner = new QWidget;
    m_banner->setObjectName(QStringLiteral("atSchoolBanner"));
    m_banner->setAttribute(Qt::WA_StyledBackground, true);
    m_banner->setStyleSheet(QStringLiteral("#atSchoolBanner { background: #E3F2FD; border-radius: 8px; }"));
    auto *bannerRow = new QHBoxLayout(m_banner);
    bannerRow->addWidget(MaterialIcons::label(0xe88e, 20, QColor(0x19, 0x76, 0xD2), m_banner));
    QLabel *bannerText = ClassroomUi::label(QStringLiteral("Using 'At School' mode. Learners will be marked as present at school "
                                                           "without being assigned to a specific class."), 12, QColor(0x0D, 0x47, 0xA1));
    bannerText->setWordWrap(true);
    bannerRow->addWidget(bannerText, 1);
    col->addWidget(m_banner);

    QVBoxLayout *scanCol = nullptr;
    col->addWidget(card(QStringLiteral("Scan Learners"), &scanCol));
    m_start = ClassroomUi::button(QStringLiteral("Start Scanning"), QStringLiteral("startScanning"), QColor::fromRgba(kGreen),
                                  [this] { fireAndForget(startScanning(), QStringLiteral("scanner")); });
    scanCol->addWidget(m_start);

    QVBoxLayout *statsCol = nullptr;
    col->addWidget(card(QStringLiteral("Scanning Statistics"), &statsCol));
    auto *tiles = new QHBoxLayout;
    // Builds a caption above an empty value label and returns that label, which redraw() fills.
    // The row is captured by reference, so the lambda may be used only while the constructor runs.
    auto tile = [&tiles](const QString &title, const QString &name) {
        auto *t = new QVBoxLayout;
        t->addWidget(ClassroomUi::label(title, 11, QColor(0x61, 0x61, 0x61)));
        QLabel *value = ClassroomUi::label(QString(), 18, QColor(0x21, 0x21, 0x21), 700);
        value->setObjectName(name);
        t->addWidget(value);
        tiles->addLayout(t, 1);
        return value;
    };
    m_total = tile(QStringLiteral("Total Scanned"), QStringLiteral("totalScanned"));
    m_elapsed = tile(QStringLiteral("Elapsed Time"), QStringLiteral("elapsedTime"));
    statsCol->addLayout(tiles);

    QVBoxLayout *recentCol = nullptr;
    col->addWidget(card(QStringLiteral("Recently Scanned Learners"), &recentCol));
    m_manual = new QPushButton(QString(QChar(0xe8b6)) + QStringLiteral("  Can't scan? Find learner manually"));
    m_manual->setObjectName(QStringLiteral("manualLookup"));
    m_manual->setAccessibleName(QStringLiteral("Can't scan? Find learner manually"));
    m_manual->setFocusPolicy(Qt::StrongFocus);
    m_manual->setStyleSheet(QStringLiteral("QPushButton { padding: 8px; border: 1px solid #3279B6; border-radius: 8px; color: #3279B6; }"));
    connect(m_manual, &QPushButton::clicked, this, [this] { fireAndForget(openManualLookup(), QStringLiteral("manual lookup")); });
    recentCol->addWidget(m_manual);
    m_list = new QVBoxLayout;
    recentCol->addLayout(m_list);
    col->addStretch(1);

    m_done = new QPushButton;
    m_done->setObjectName(QStringLiteral("doneButton"));
    m_done->setFocusPolicy(Qt::StrongFocus);
    // Black: white on this green read at 2.6:1.
    m_done->setStyleSheet(QStringLiteral("QPushButton { background: #5CB75C; color: black; border-radius: 6px; padding: 6px 14px; }"));
    connect(m_done, &QPushButton::clicked, this, [this] { fireAndForget(handleDonePressed(), QStringLiteral("done")); });

    CustomAppBarOptions o;
    o.children = QList<QWidget *>{body};
    o.optionMenu = m_done;
    o.leftActionFunction = [] { Navigator::instance().back(); };
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_bar = new CustomAppBar(titleText(), std::move(o), this);
    outer->addWidget(m_bar);
    // Must come after the app bar, the buttons and the labels are created, because redraw()
    // dereferences them without null checks.
    redraw();
    // Deferred to the next turn of the event loop, because setup() reads the navigator's current
    // page and may open a sheet, neither of which suits a page still under construction. With the
    // page as context, the timer does not fire once the page is destroyed.
    QTimer::singleShot(0, this, [this] { fireAndForget(setup(), QStringLiteral("roll call scan")); });
}

RollcallScanPage::~RollcallScanPage() {
    // Leaving the page: the class page shows what the scans changed.
    auto *c = rollcall_scan_page_detail::classes();
    // The reload runs on the controller, which outlives the page, and uses the class selected at
    // this moment. With no class selected there is nothing to reload.
    const QString id = c ? c->selectedClass.get().id : QString();
    if (c && !id.isEmpty())
        fireAndForget(c->getChildrenPerClass(id, 0), QStringLiteral("roll call scan reload"));
}

// Returns the framed widget and hands its layout back through column, which must not be null.
// Callers add their content below the title already placed there.
QWidget *RollcallScanPage::card(const QString &title, QVBoxLayout **column) {
    auto *w = new QWidget;
    w->setAttribute(Qt::WA_StyledBackground, true);
    w->setObjectName(QStringLiteral("scanCard"));
    w->setStyleSheet(QStringLiteral("#scanCard { background: white; border: 1px solid #E0E0E0; border-radius: 10px; }"));
    auto *col = new QVBoxLayout(w);
    col->addWidget(ClassroomUi::label(title, 15, QColor(0x21, 0x21, 0x21), 600));
    *column = col;
    return w;
}

// The class name from the arguments wins; the selected class's vakPrefix is the fallback. With
// neither, the title ends after the dash.
QString RollcallScanPage::titleText() const {
    if (m_atSchool)
        return QStringLiteral("Rollcall Scan - At School");
    QString name = m_className;
    if (name.isEmpty())
        if (auto *c = rollcall_scan_page_detail::classes())
            name = c->selectedClass.get().vakPrefix;
    return QStringLiteral("Rollcall Scan - ") + name;
}

// With "Register" and "Day 1" this gives "Register · Day 1"; with nothing chosen it gives "Pick
// period · pick day", which doubles as the prompt on the button.
QString RollcallScanPage::slotText() const {
    return m_period.value_or(QStringLiteral("Pick period")) + QStringLiteral(" \u00B7 ") + m_day.value_or(QStringLiteral("pick day"));
}

// Reads the label, so it gives the time as of the last redraw() and not the time now.
QString RollcallScanPage::elapsedShown() const { return m_elapsed->text(); }

// Derives the whole display from the members, so it has to be called after a change to the mode,
// the slot, the roster, the readiness or the scanned list. It changes none of that state itself
// and can be repeated freely.
void RollcallScanPage::redraw() {
    m_bar->titleLabel()->setText(titleText());
    m_done->setText(m_atSchool ? QStringLiteral("Done")
                               : QStringLiteral("Done (%1/%2)").arg(m_scanned.size()).arg(m_roster.size()));
    // Read out, "Done (2/3)" says nothing of what the two numbers count.
    m_done->setAccessibleName(m_atSchool ? m_done->text()
                                         : QStringLiteral("Done, %1 of %2 learners scanned").arg(m_scanned.size()).arg(m_roster.size()));
    m_slotText->setText(slotText());
    m_slot->setAccessibleName(QStringLiteral("Period and day: ") + slotText());
    m_banner->setVisible(m_atSchool);
    // In class mode scanning waits for both the end of setup's load and a selected class. m_ready
    // also becomes true when the load failed, so the button still works then and processLearner()
    // tries the load again on the first scan.
    m_start->setEnabled(m_atSchool || (m_ready && !rollcall_scan_page_detail::selectedClassId().isEmpty()));
    // A learner found by hand while the class still loads could not be checked against it.
    m_manual->setEnabled(m_atSchool || m_ready);
    m_total->setText(QString::number(m_count));
    // Computed at this moment from m_start0. No timer drives it, so the figure moves on only when
    // something else causes a redraw.
    m_elapsed->setText(ScanRollCall::elapsedText(Clock::nowMs() - m_start0.toMSecsSinceEpoch()));
    rebuildList();
}

// The list is thrown away and built anew from m_scanned on each redraw, so no pointer to a row or
// to the list view may be kept between redraws.
void RollcallScanPage::rebuildList() {
    LayoutReset::clear(m_list);
    if (m_scanned.isEmpty()) {
        QLabel *none = ClassroomUi::label(QStringLiteral("No learners scanned yet"), 13, QColor(0x75, 0x75, 0x75));
        none->setObjectName(QStringLiteral("noneScanned"));
        m_list->addWidget(none);
        return;
    }
    using rollcall_scan_page_detail::orUnknown;
    QList<KPersonRow> rows;
    for (const LearnersModal &l : m_scanned) {
        KPersonRow r;
        r.title = ScanRollCall::shownName(l);
        r.badges = {KPersonBadge{QStringLiteral("Present"), QColor(0x4C, 0xAF, 0x50)}};
        if (m_keptOffline.contains(l.id)) // not with the school yet
            r.badges << KPersonBadge{QStringLiteral("Saved offline"), QColor(0xD9, 0x77, 0x06)};
        r.detail = QStringLiteral("Grade: ") + orUnknown(l.graad) + QStringLiteral(" \u00B7 Name: ") + orUnknown(l.name) +
                   QStringLiteral(" \u00B7 Surname: ") + orUnknown(l.surname) + QStringLiteral(" \u00B7 Admission #: ") +
                   orUnknown(l.toelatingsnommer);
        // These rows lead nowhere, so the chevron is made invisible.
        r.chevronColor = Qt::transparent;
        rows << r;
    }
    auto *view = new PersonListView;
    view->setObjectName(QStringLiteral("scannedList"));
    view->setAccessibleName(QStringLiteral("Recently Scanned Learners"));
    view->setRows(rows);
    // Allows 76 pixels a row up to a ceiling of 400: three rows ask for 228 and five for 380,
    // while six would need 456 and are held at 400.
    view->setMinimumHeight(qMin(400, 76 * int(rows.size())));
    m_list->addWidget(view);
}

// Fixes the period and takes the day from the last saved choice, or "Day 1" if there is none. It
// does not redraw, so the caller has to.
void RollcallScanPage::setAtSchool() {
    m_atSchool = true;
    m_period = QStringLiteral("Register");
    m_day = ScanRollCall::loadStickyDay().value_or(QStringLiteral("Day 1"));
    rollcall_scan_page_detail::bar(QStringLiteral("At School Mode"),
                                   QStringLiteral("No class selected. Using 'At School' mode for attendance."),
                                   rollcall_scan_page_detail::kBlue, 3000);
}

// Runs once, from the constructor's timer. No arguments and no selected class, or arguments
// without a class, mean at-school mode. No arguments with a class selected means class mode and
// the picker; a given class means the picker only if the period or the day is missing.
QCoro::Task<> RollcallScanPage::setup() {
    using namespace rollcall_scan_page_detail;
    QPointer<RollcallScanPage> alive(this);
    bool picker = false;
    const bool classGiven = m_hasArgs && m_args.contains("classId") && !m_args["classId"].is_null();
    if (!m_hasArgs && selectedClassId().isEmpty()) {
        setAtSchool();
    } else if (!m_hasArgs) {
        m_atSchool = false;
        picker = true;
    } else if (!classGiven) {
        setAtSchool();
    } else {
        m_atSchool = false;
        picker = !m_period || !m_day;
    }
    redraw();
    // Remembered before the load so that the page on top afterwards can be compared with it. A
    // QPointer turns null if that page is destroyed, so a stale address cannot match by chance.
    const QPointer<QWidget> page = Navigator::instance().currentPage();
    if (!m_atSchool) {
        co_await loadRoster();
        if (!alive)
            co_return;
    }
    // Says that the first load has ended, not that it succeeded; m_rosterFailed carries that. The
    // two are read together before a learner is checked against the class.
    m_ready = true;
    redraw();
    // Not over another page the user opened (or went back to) while the learners were read: the
    // slot stays to be picked from the page's own slot button.
    if (picker && Navigator::instance().currentPage() == page)
        co_await showSlotPicker(true);
}

// The class's learners as loaded now; false (and the roster left as it was) when they could not be.
QCoro::Task<bool> RollcallScanPage::loadRoster() {
    using namespace rollcall_scan_page_detail;
    QPointer<RollcallScanPage> alive(this);
    // Loads the selected class. The classId argument decides the mode but is not what is asked for
    // here.
    const QString id = selectedClassId();
    auto *c = classes();
    // With no class there is nothing to load, which counts as success; m_roster and m_rosterFailed
    // keep their values.
    if (!c || id.isEmpty())
        co_return true;
    // Stays empty if the call throws as well as if it answers with nothing, so both count as a
    // failed load. An empty list is different: it is a class without learners, and a success.
    std::optional<QList<LearnersModal>> roster;
    QString error = QStringLiteral("the class's learners could not be loaded");
    const SentFor asked = SentFor::now();
    try {
        roster = co_await c->loadChildrenPerClass(id, 0);
    } catch (const std::exception &e) {
        error = what(e);
    }
    // Answered after a sign-out or a change of school: the learners are not this roll call's.
    if (!alive || !asked.stillHere())
        co_return false;
    // Set only once the answer is known to belong to this user and school; an answer that comes
    // too late returns false above and leaves the flag and the roster untouched.
    m_rosterFailed = !roster.has_value();
    if (m_rosterFailed) {
        Console::line(QStringLiteral("Error loading class roster for scan roll call: ") + error);
        co_return false;
    }
    m_roster = *roster;
    co_return true;
}

QCoro::Task<> RollcallScanPage::showSlotPicker(bool initial) {
    using namespace rollcall_scan_page_detail;
    QPointer<RollcallScanPage> alive(this);
    auto working = std::make_shared<Working>();
    // On the opening pick a missing period stays missing, so it has to be chosen deliberately.
    // When the picker is opened from the slot button, a missing period is preset to "Register" and
    // Continue works at once.
    working->period = m_period ? m_period : (initial ? std::nullopt : std::optional<QString>(QStringLiteral("Register")));
    working->day = m_day ? m_day : ScanRollCall::loadStickyDay().value_or(QStringLiteral("Day 1"));

    auto *sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("slotPicker"));
    auto *col = new QVBoxLayout(sheet);
    col->addWidget(ClassroomUi::label(QStringLiteral("Pick Period and Day"), 18, QColor(0x21, 0x21, 0x21), 700));
    col->addWidget(ClassroomUi::label(QStringLiteral("Every scan in this class will be logged against this slot."), 12,
                                      KitColors::mutedText));
    // Created before the drop-downs because the period callback enables it. It starts disabled
    // when no period is set, and choosing one is what unlocks it.
    QPushButton *cont = ClassroomUi::button(QStringLiteral("Continue"), QStringLiteral("slotContinue"), QColor(0x4C, 0xAF, 0x50),
                                            [] { KPopup::closeTop(true); });
    auto *periodDrop = new KDropDown(ScanRollCall::periods(), [working, cont](const QString &v) {
        working->period = v;
        cont->setEnabled(true);
    }, working->period.value_or(QString()), QStringLiteral("Periode"));
    periodDrop->setObjectName(QStringLiteral("slotPeriod"));
    auto *dayDrop = new KDropDown(ScanRollCall::days(), [working](const QString &v) { working->day = v; },
                                  working->day.value_or(QString()), QStringLiteral("Day"));
    dayDrop->setObjectName(QStringLiteral("slotDay"));
    col->addWidget(periodDrop);
    col->addWidget(dayDrop);
    cont->setEnabled(working->period.has_value());
    auto *row = new QHBoxLayout;
    row->addWidget(ClassroomUi::button(QStringLiteral("Cancel"), QStringLiteral("slotCancel"), QColor(0xE0, 0xE0, 0xE0),
                                       [] { KPopup::closeTop(false); }, QColor(0x21, 0x21, 0x21)));
    row->addWidget(cont);
    col->addLayout(row);

    StepSheetOptions o;
    // A tap outside must not close the sheet, since the opening pick has to end in a clear
    // Continue or Cancel.
    o.isDismissible = false;
    const QVariant result = co_await KPopup::kShowBottomSheet(sheet, o);
    if (!alive)
        co_return;
    // Both the type and the value are tested, so a sheet closed without an answer is handled like
    // Cancel.
    if (result.typeId() == QMetaType::Bool && result.toBool() && working->period) {
        m_period = working->period;
        m_day = working->day;
        redraw();
        // Saved for later: the next picker without a day, and the next at-school session, start
        // from this day.
        if (m_day)
            ScanRollCall::saveStickyDay(*m_day);
        co_return;
    }
    // Cancelling the opening pick without a period leaves the page, as scans would have no slot.
    // If the period came with the arguments and only the day was missing, the page stays;
    // cancelling from the slot button also stays.
    if (initial && !m_atSchool && !m_period)
        Navigator::instance().backFrom(this);
}

QCoro::Task<> RollcallScanPage::startScanning() {
    QPointer<RollcallScanPage> alive(this);
    // Restarts the elapsed time for each scanning session. The scanned learners and their total
    // are kept, so a second session adds to the first.
    m_start0 = Clock::now();
    redraw();
    UniversalLearnerScanner::Options o;
    o.title = QStringLiteral("Scan Learner");
    o.showAppBar = true;
    o.enableFace = true;
    o.enableNfc = true;
    o.typedCodes = true;
    // Left empty on purpose: the work is done in the asynchronous callback below, and handling the
    // code here too would process each scan twice.
    o.onScanned = [](const QString &) {};
    // The scanner keeps the callback, so it holds a guarded pointer instead of this; a code that
    // arrives after the page has gone is then ignored.
    QPointer<RollcallScanPage> self(this);
    o.onScannedAsync = [self](QString code) { return rollcall_scan_page_detail::handOver(self, std::move(code)); };
    std::function<QWidget *()> build = [o] { return new UniversalLearnerScanner(o); };
    co_await Navigator::instance().push(build);
    if (alive)
        redraw();
}

// Turns a code into a learner and passes it on. The try block covers processLearner() too, so an
// exception from any step ends in one message and does not escape into the scanner.
QCoro::Task<> RollcallScanPage::handleScannedCode(QString code) {
    using namespace rollcall_scan_page_detail;
    QPointer<RollcallScanPage> alive(this);
    try {
        // A card holds an admission number: nothing that long or blank is looked up.
        if (code.size() > ScanRollCall::kMaxCodeLength || code.trimmed().isEmpty()) {
            bar(QStringLiteral("Error"), ScanRollCall::notFoundText(code), kRed, 2000);
            co_return;
        }
        auto *channels = Di::tryFind<ChannelController>();
        // Thrown to reach the catch below, which logs the text and shows the general failure
        // message.
        if (!channels)
            throw std::runtime_error("no school selected");
        const SentFor asked = SentFor::now();
        const std::optional<LearnersModal> answer = co_await channels->fetchLeerdersSpecific(code);
        // Answered after a sign-out or a change of school: that school's learner is not marked
        // present (nor said not found) here.
        if (!alive || !asked.stillHere())
            co_return;
        // Two different outcomes: an empty optional means the lookup got no answer, while a
        // learner with an empty id means it was answered and nobody matched. They get different
        // messages, because only the first is worth trying again.
        if (!answer) {
            bar(QStringLiteral("Error"), ScanRollCall::noAnswerText(code), kRed, 3000);
            co_return;
        }
        const LearnersModal found = *answer;
        if (found.id.isEmpty()) {
            bar(QStringLiteral("Error"), ScanRollCall::notFoundText(code), kRed, 2000);
            co_return;
        }
        co_await processLearner(found);
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Error in _handleScannedCode: ") + what(e));
        // The error's own text is for the console; the user reads what failed.
        bar(QStringLiteral("Error"), QStringLiteral("Failed to process scan. Please scan the card again."), kRed, 3000);
    }
}

// The shared path for scanned and hand-picked learners. Checks run from local to remote: a
// recording in progress, the learner's status, the class, the roster, then the absence question,
// and only then the request. The result is true when the record was accepted, which includes one
// kept offline, and openManualLookup() relies on that before it offers a demerit.
QCoro::Task<bool> RollcallScanPage::processLearner(LearnersModal learner) {
    using namespace rollcall_scan_page_detail;
    QPointer<RollcallScanPage> alive(this);
    // The learner was found at the school selected now: after a sign-out or a change of school
    // (while the roster loads or the absence question is open) nothing is recorded for them.
    const SentFor asked = SentFor::now();
    const QString name = ScanRollCall::nameOf(learner);
    // The same learner picked again while the first is still being recorded is not sent twice.
    const auto recording = m_recording.start(learner.id);
    if (!recording)
        co_return false;
    bool wasAbsent = false;
    switch (ScanRollCall::checkLearner(learner, m_scanned)) {
    case ScanRollCall::Refusal::SignedOutAtOffice:
        bar(QStringLiteral("Signed Out at Office"), name + QStringLiteral(" has been signed out at the office"), kDeepOrange, 3000);
        co_return false;
    case ScanRollCall::Refusal::OnBus:
        bar(QStringLiteral("On Bus"), name + QStringLiteral(" is currently on the bus"), kBlueGrey, 3000);
        co_return false;
    case ScanRollCall::Refusal::AlreadyScanned:
        bar(QStringLiteral("Already Scanned"), ScanRollCall::shownName(learner) + QStringLiteral(" has already been marked present"), kOrange, 2000);
        co_return false;
    // The one refusal that does not end here. It is remembered and asked about after the class
    // check, so no question is put about a learner of another class.
    case ScanRollCall::Refusal::Absent: wasAbsent = true; break;
    case ScanRollCall::Refusal::None: break;
    }
    // Without a selected class there is no roster to check against: say so, not "not in this class".
    if (!m_atSchool && selectedClassId().isEmpty()) {
        bar(QStringLiteral("Error"), QStringLiteral("No class selected. Please select a class first."), kRed, 2000);
        co_return false;
    }
    // A card of another class is not counted in this class's roll call. Without the class's
    // learners that cannot be told, so nothing is recorded until they load.
    if (!m_atSchool && (!m_ready || m_rosterFailed)) {
        // While setup() is still loading, the short circuit skips a second load and the scan is
        // turned away. After a failed load, this scan retries it and goes on if the roster
        // arrives.
        const bool loaded = m_ready && co_await loadRoster();
        if (!alive || !asked.stillHere())
            co_return false;
        redraw();
        if (!loaded) {
            bar(QStringLiteral("Error"),
                QStringLiteral("Failed to load learners: ") + name + QStringLiteral(" cannot be checked against the class. Please try again."),
                kRed, 3000);
            co_return false;
        }
    }
    if (!m_atSchool) {
        bool inClass = false;
        // An empty id is not accepted as a match, since two records without ids would otherwise
        // count as the same learner.
        for (const LearnersModal &l : m_roster)
            inClass = inClass || (!l.id.isEmpty() && l.id == learner.id);
        if (!inClass) {
            bar(QStringLiteral("Error"), name + QStringLiteral(" is not in this class"), kRed, 2000);
            co_return false;
        }
    }
    if (wasAbsent) {
        const QVariant answer = co_await ask(QStringLiteral("Learner is marked absent"), ScanRollCall::absentPromptText(learner),
                                             QStringLiteral("Skip"), QStringLiteral("absentSkip"), QStringLiteral("skip"),
                                             QStringLiteral("Discipline"), QStringLiteral("absentDiscipline"),
                                             QStringLiteral("discipline"));
        // Only the explicit "discipline" answer goes on. Skip, or closing the question, records
        // nothing, and the learner stays absent.
        if (!alive || !asked.stillHere() || answer.toString() != QLatin1String("discipline"))
            co_return false;
    }
    const ClassService::Sent sent = co_await record(learner);
    // Answered after a sign-out or a change of school: the roll call shown now is another's.
    if (!alive || !asked.stillHere())
        co_return sent.ok;
    // Nothing is shown here because record() has already told the user why it failed; a second bar
    // would repeat it.
    if (!sent.ok) {
        // The request may have reached the school although no reply came back. The id is kept so
        // that handleDonePressed() does not hand over as absent a learner who may be present; a
        // later successful scan removes it.
        if (sent.outcomeUnknown)
            m_mayBePresent.insert(learner.id);
        co_return false;
    }
    m_mayBePresent.remove(learner.id);
    // Added at the front so that the newest scan tops the list. The same list is what
    // checkLearner() uses to refuse a repeat, so it must be updated before the claim on the id
    // ends.
    m_scanned.prepend(learner);
    ++m_count;
    if (sent.queued)
        m_keptOffline.insert(learner.id);
    redraw();
    if (sent.queued) // kept offline: the school does not have it yet
        bar(QStringLiteral("Saved offline"), ScanRollCall::savedOfflineText(learner), kGreen, 3000);
    else
        bar(QStringLiteral("Success"), ScanRollCall::shownName(learner) + QStringLiteral(" marked present"), kGreen, 2000);
    // Comes after the record succeeded, so a failed attempt leaves no demerit dialog behind.
    if (wasAbsent)
        startDemerit(learner, QStringLiteral("Scanned in class despite being marked absent"));
    co_return true;
}

// Sends the learner's roll call; false after saying why.
QCoro::Task<ClassService::Sent> RollcallScanPage::record(LearnersModal learner) {
    using namespace rollcall_scan_page_detail;
    QPointer<RollcallScanPage> alive(this);
    const SentFor sentFor = SentFor::now();
    QString failure;
    // Copied out of the two branches so that one ending serves both. answered stays false when no
    // request was made or when it threw, which separates "could not be sent" from "sent and
    // refused".
    bool answered = false, ok = false, noReply = false, queued = false;
    if (m_atSchool) {
        if (learner.id.isEmpty()) {
            failure = QStringLiteral("Learner ID is null");
        } else {
            const ClassService::Sent sent = co_await ScanRollCall::markLearnerAtSchool(learner.id, m_period, m_day);
            ok = sent.ok;
            noReply = !sent.ok && sent.outcomeUnknown;
            queued = sent.queued;
            answered = true;
        }
    } else {
        auto *c = classes();
        if (!c || c->selectedClass.get().id.isEmpty()) {
            // Reported and returned at once, bypassing the shared failure text below, so the user
            // sees one message and the caller gets a result that is not ok.
            bar(QStringLiteral("Error"), QStringLiteral("No class selected. Please select a class first."), kRed, 2000);
            co_return ClassService::Sent{};
        }
        if (learner.id.isEmpty()) {
            failure = QStringLiteral("Learner ID is null");
        } else {
            try {
                // The call takes a comma-terminated list of ids, so a single learner with id 42 is
                // sent as "42,".
                const QString ids = learner.id + QLatin1Char(',');
                const QString period = m_period.value_or(QStringLiteral(""));
                const QString day = m_day.value_or(QStringLiteral(""));
                const ClassService::Sent sent = co_await c->sendLearnersRollCall(ids, period, day);
                ok = sent.ok;
                noReply = !sent.ok && sent.outcomeUnknown;
                queued = sent.queued;
                answered = true;
            } catch (const std::exception &e) {
                Console::line(QStringLiteral("Error in addLearnersRollCall: ") + what(e));
                failure = QStringLiteral("Failed to add learner to roll call"); // its text went to the console
            }
        }
    }
    // Filled from locals before the page is checked, so the true outcome goes back to the caller
    // even when the page has gone and no message may be shown.
    ClassService::Sent out;
    out.ok = ok;
    out.queued = queued;
    out.outcomeUnknown = noReply;
    if (!alive || !sentFor.stillHere()) // what became of it is not told to the next user or school
        co_return out;
    if (!answered) {
        Console::line(QStringLiteral("Error processing attendance: ") + failure);
        bar(QStringLiteral("Error"), QStringLiteral("Failed to record attendance: ") + failure, kRed, 3000);
        co_return ClassService::Sent{};
    }
    // Tested before the plain failure, because with no reply it would be wrong to say the learner
    // was not marked. This bar stays for 5 seconds instead of 2, as the user has to act on the
    // doubt.
    if (noReply)
        bar(QStringLiteral("Error"), ScanRollCall::noReplyText(learner), kRed, 5000);
    else if (!ok)
        bar(QStringLiteral("Error"), QStringLiteral("Failed to mark ") + ScanRollCall::shownName(learner) + QStringLiteral(" present"), kRed, 2000);
    co_return out;
}

QCoro::Task<> RollcallScanPage::openManualLookup() {
    using namespace rollcall_scan_page_detail;
    QPointer<RollcallScanPage> alive(this);
    // Offers the controller's current learner list, which need not equal m_roster;
    // processLearner() still checks the pick against the roster.
    QList<LearnersModal> candidates;
    if (!m_atSchool)
        if (auto *c = classes())
            candidates = c->gLearnesList.get();
    KLearnerSearchPickerOptions o;
    o.title = QStringLiteral("Find Learner");
    // The search works on its own copy of the list, so a reload during typing does not disturb it.
    // With no candidates, as in at-school mode, the option is left unset and the picker keeps its
    // default search.
    if (!candidates.isEmpty())
        o.search = [candidates](QString query) { return localSearch(candidates, std::move(query)); };
    // A learner picked from the last school's list (the school changed, or another signed in,
    // while the picker was open) is neither marked present nor given a demerit here.
    const SentFor asked = SentFor::now();
    const std::optional<LearnersModal> picked = co_await KLearnerSearchPicker::pick(std::move(o));
    if (!alive || !picked || !asked.stillHere())
        co_return;
    // A hand pick gets the same checks and messages as a scan. The question about the missing card
    // follows only if the learner was recorded.
    const bool ok = co_await processLearner(*picked);
    if (!alive || !ok || !asked.stillHere())
        co_return;
    // A record with no name at all would leave a gap in the question, so a neutral wording takes
    // its place.
    const QString who = picked->fullName.trimmed().isEmpty() && (picked->name + picked->surname).trimmed().isEmpty()
                            ? QStringLiteral("this learner")
                            : ScanRollCall::shownName(*picked);
    const QVariant answer = co_await ask(QStringLiteral("No QR Card?"),
                                         QStringLiteral("Give ") + who + QStringLiteral(" a demerit for not having their QR card?"),
                                         QStringLiteral("No"), QStringLiteral("noCardNo"), false, QStringLiteral("Yes"),
                                         QStringLiteral("noCardYes"), true);
    if (!alive || !asked.stillHere())
        co_return;
    // Only an explicit Yes opens the demerit; closing the question counts as No. The attendance
    // already recorded stands either way.
    if (answer.typeId() == QMetaType::Bool && answer.toBool())
        startDemerit(*picked, QStringLiteral("No QR code at rollcall"));
}

QCoro::Task<> RollcallScanPage::handleDonePressed() {
    using namespace rollcall_scan_page_detail;
    QPointer<RollcallScanPage> alive(this);
    // At-school mode has no roster, so nobody can be called unscanned and the page simply closes.
    if (m_atSchool) {
        Navigator::instance().back();
        co_return;
    }
    // The learners left unscanned are the class's at the school selected now: after a sign-out
    // or a change of school (while the roster loads or the question is open) none is marked absent.
    const SentFor asked = SentFor::now();
    const QPointer<QWidget> page = Navigator::instance().currentPage();
    // A failed load leaves the roster empty or out of date, and comparing against it could end the
    // roll call as if nobody were missing.
    if (m_rosterFailed) {
        // A class that did not load is not a class whose learners were all scanned: try once
        // more, and without its learners report nothing and stay.
        const bool loaded = co_await loadRoster();
        // Nor is anything asked over another page opened while the learners were read again.
        if (!alive || !asked.stillHere() || Navigator::instance().currentPage() != page)
            co_return;
        redraw();
        if (!loaded) {
            bar(QStringLiteral("Error"),
                QStringLiteral("Failed to load learners: the learners not scanned cannot be marked absent. Please try again."),
                kRed, 3000);
            co_return;
        }
    }
    // With a roster of A, B and C and scans of A and B, this leaves C. The two filters below then
    // take out learners already dealt with or in doubt, so the question counts only those who
    // would really be handed over.
    QList<LearnersModal> left = ScanRollCall::unscanned(m_roster, m_scanned);
    // Learners the absence page recorded already (Back after some of its records failed) are
    // not handed over again: a second press would record them twice.
    left.removeIf([this](const LearnersModal &l) { return m_absencePicks->recorded.contains(l.id); });
    // Nor are learners whose scan got no reply: the school may have them present, and the absence
    // page would record all it is given absent.
    left.removeIf([this](const LearnersModal &l) { return m_mayBePresent.contains(l.id); });
    if (!left.isEmpty()) {
        const QVariant answer = co_await ask(QStringLiteral("Mark unscanned as absent?"), ScanRollCall::unscannedText(int(left.size())),
                                             QStringLiteral("Keep scanning"), QStringLiteral("keepScanning"), false,
                                             QStringLiteral("Continue"), QStringLiteral("continueToAbsent"), true);
        // This page stays open underneath, so Back returns to it with its scans intact.
        // m_absencePicks is shared with the absence page, which is how ids recorded there are
        // known to the filter above on the next press.
        if (alive && asked.stillHere() && answer.typeId() == QMetaType::Bool && answer.toBool())
            MarkAbsentOpener::open(left, false, m_period, m_day, m_absencePicks);
        co_return;
    }
    bar(QStringLiteral("All learners marked present"), ScanRollCall::scannedCountText(int(m_scanned.size())), kDoneGreen, 2000);
    // Names this page as the one to leave, so the call is tied to it and not to whichever page
    // happens to be on top.
    Navigator::instance().backFrom(this);
}
