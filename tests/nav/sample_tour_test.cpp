// Every page opened against the sample school that `make run` serves, as each of its accounts (the
// principal at the high school and as the primary school's teacher, a parent, a learner, its
// finance officer and its sports coach; the
// keyboard tour also as the high school's own teacher, the primary school's bus driver and its
// administrator, whose menus hold the finance, hostel and sports pages of that school): a page
// that asks for something the sample school does not answer would show an empty screen, or
// refuse a save, where a person trying the program expects records. With QUORVALE_SAMPLE_SHOTS
// set, a picture of every page at 800×600 and at 1920×1080 ("-1920") goes to /tmp/sample_shots (or
// the absolute folder it names); the keyboard tour's accounts then go round the page tour too
// (OtherRoles/SampleKeyboardTourTest.EveryPageFindsWhatItAsksForInTheSampleSchool/<label>). QUORVALE_SAMPLE_THEME=dark tours the pages in dark mode (inside the
// window's dark-mode overlay, as the program shows them); QUORVALE_SAMPLE_LANGUAGE=af or zu in that
// language.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QLabel>
#include <QMap>
#include <QRegularExpression>
#include <QTableView>
#include <QVBoxLayout>
#include <iostream>
#include <memory>

#include "answers_util.h"
#include "../../tools/sample_backend/sample_school.h"
#include "accessibility_audit.h"
#include "controllers/accounting/accounting_replies.h"
#include "controllers/learners/learner_controller.h"
#include "controllers/settings/localization_controller.h"
#include "controllers/settings/theme_controller.h"
#include "core/settings.h"
#include "page_tour.h"
#include "services/accounting/accounting_service.h"
#include "services/assessments/assessment_service.h"
#include "services/identity/user_service.h"
#include "services/learners/class_service.h"
#include "views/accounting/banking/bank_reconciliation_page.h"
#include "views/learners/time_table_manual_page.h"
#include "sample_backend_process.h"
#include "utils/type_util.h"
#include "widgets/cards/k_card_name.h"
#include "widgets/kit_env.h"
#include "widgets/settings/dark_mode.h"
#include "views/channels/menu_drawer.h"
#include "views/home/drawer_menu_list.h"
#include "widgets/builders/custom_app_bar.h"
#include "widgets/builders/k_tab_controller.h"
#include "widgets/builders/page_frame_env.h"
#include "widgets/input/fixed_auto_complete.h"
#include "widgets/input/k_auto_complete.h"
#include "widgets/input/k_text_field.h"
#include "widgets/input/person_list_view.h"
#include "widgets/input/person_search_sheet.h"
#include "widgets/input/teacher_auto_complete_modal.h"
#include "widgets/kit_keyboard.h"
#include "widgets/kit_modal.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>

namespace sample_tour_test {

// The sample accounts the tour signs in as.
struct Tourist {
    const char *label, *userId, *name, *surname, *schoolId, *schoolName, *roleId, *roleDesc, *linkToUser, *classId, *className,
        *permission, *token, *email; // as the sample school's sign-in answers them (users.json)
};
const Tourist kTourists[] = {
    {"Principal", "1001", "Thandi", "Mokoena", "501", "Sample High School", "1", "Administrator", "2001", "401", "8A", "Admin", "sample-session-principal-1001", "principal@sample.school"},
    {"Teacher", "1001", "Thandi", "Mokoena", "502", "Sample Primary School", "2", "Teacher", "3001", "603", "6A", "Admin", "sample-session-principal-1001", "principal@sample.school"},
    {"Parent", "1003", "Lerato", "Steyn", "502", "Sample Primary School", "3", "Parent", "4002", "601", "4A", "0", "sample-session-parent-1003", "parent@sample.school"},
    {"Learner", "1004", "Zoe", "Steyn", "502", "Sample Primary School", "4", "Learner", "7003", "601", "4A", "0", "sample-session-learner-1004", "learner@sample.school"},
    {"Finance", "1204", "Refilwe", "Mahlangu", "502", "Sample Primary School", "7", "Finance Officer", "3005", "601", "4A", "0", "sample-session-finance-1204", "finance@sample.school"},
    {"Coach", "1203", "Kagiso", "Molefe", "502", "Sample Primary School", "6", "Sports Coach", "3004", "601", "4A", "0", "sample-session-coach-1203", "coach@sample.school"},
};
// The keyboard tour goes round as these too: the other roles of the sample school's accounts.
const Tourist kKeyboardTourists[] = {
    {"TeacherOnly", "1002", "Sipho", "Dlamini", "501", "Sample High School", "2", "Teacher", "", "401", "8A", "1", "sample-session-newteacher-1002", "newteacher@sample.school"},
    {"Driver", "1005", "Sipho", "Nkosi", "502", "Sample Primary School", "9", "Bus Driver", "3006", "601", "4A", "0", "sample-session-driver-1005", "driver@sample.school"},
    {"PrimaryAdmin", "1201", "Elize", "Fourie", "502", "Sample Primary School", "1", "Administrator", "3002", "601", "4A", "Admin", "sample-session-primaryadmin-1201", "elize@sample.school"},
};

void PrintTo(const Tourist &t, std::ostream *os) { *os << t.label; }

// The route of the page that marks one learner's script of a paper.
const char kMarkRoute[] = "/assessments/:assessmentId/mark/:learnerId";

// The reconciliation of one bank account, opened from the bank accounts page with the account.
const char kReconciliationRoute[] = "/accounting_bank_reconciliation";

// Records the sample school holds, so the pages opened with them show them (empty: none): the
// principal's Term 1 algebra test and its first learner (of Maths 10A); at the parent's school its
// Fractions Test, which its staff mark, the first learner on that paper for the marking page, and
// the learner of the sample parent for the others (her results, her records).
QString sampleRouteValue(const QString &schoolId, const QString &route, const QString &name) {
    const bool primary = schoolId == QLatin1String("502");
    if (name == QLatin1String("id") || name == QLatin1String("assessmentId"))
        return primary ? QStringLiteral("34") : QStringLiteral("31");
    if (name == QLatin1String("learnerId")) {
        if (primary && route == QLatin1String(kMarkRoute))
            return QStringLiteral("7050");
        return primary ? QStringLiteral("7003") : QStringLiteral("5085");
    }
    return {};
}

class SampleTourTest : public page_tour::PageTourTest, public ::testing::WithParamInterface<Tourist> {
protected:
    static void TearDownTestSuite() {
        delete sample;
        sample = nullptr;
    }
    // Each tour starts from the sample school as `make run` serves it: what an earlier tour's
    // presses wrote there (role requests filed, records added or removed) would otherwise be read
    // as the school's records, and the tours would pass or fail by their order.
    static void startFreshSample() {
        delete sample;
        sample = new SampleBackendProcess;
        if (!sample->start())
            FAIL() << sample->error().toStdString();
    }
    void SetUp() override {
        startFreshSample();
        hostSize = {800, 600}; // the records of a real school in the smallest window the program supports
        const Tourist &t = GetParam();
        person = {t.userId, t.name, t.surname, t.schoolId, t.schoolName, t.roleId, t.roleDesc, t.linkToUser, t.classId, t.className, t.permission, QString::fromLatin1(t.token)};
        PageTourTest::SetUp();
        // The school's menu, as entering the school loads it: a page the menu grants the role
        // (a coach's activity forms) opens for it.
        testutil::await(Di::find<ChannelController>().fetchMenu());
        chooseLearner();
        chooseTeacher();
        chooseBankAccount();
        chooseLanguage(qEnvironmentVariable("QUORVALE_SAMPLE_LANGUAGE"));
        if (qEnvironmentVariable("QUORVALE_SAMPLE_THEME") == QLatin1String("dark"))
            darken();
    }
    void TearDown() override {
        if (darkWindow) {
            host.setParent(nullptr); // the host is the fixture's own; the window must not delete it
            darkWindow.reset();
        }
        KitEnv::setLanguageProvider({});
        QLocale::setDefault(QLocale(QLocale::English));
        PageTourTest::TearDown();
    }
    // The learner the staff's learner pages show, chosen as the learner management page chooses
    // one before it opens them (its record with today's status): the learner information page opened
    // with none would show a blank card, as no staff member ever sees it. The learner dialog's
    // "Replace Photo" makes the same learner the editor's before it opens the learner editor,
    // which otherwise showed empty name fields and no photo.
    void chooseLearner() {
        if (person.roleId != QLatin1String("1") && person.roleId != QLatin1String("2"))
            return;
        Json params{{"LID", routeValue(QStringLiteral("learnerId"))}};
        const std::optional<QList<LearnersModal>> found = testutil::await(ClassService::fetchChildStatus(std::move(params)));
        if (!found || found->isEmpty())
            return;
        Di::find<ClassController>().selectedLearner.set(found->first());
        Di::put<LearnerController>().selectedLearner.set(found->first());
    }
    // The teacher the class pages show, chosen as opening a class from "My Classes" chooses it: the
    // user's own teacher record (none for a role without one). The manual timetable opened with
    // none said "No teacher selected", as no teacher ever sees it.
    void chooseTeacher() {
        Di::find<ClassController>().selectedTeacher.set(Di::find<UserController>().teacherRecord.get());
    }
    // The bank account the reconciliation page shows, chosen as the bank accounts page chooses it:
    // the account tapped there (the school's first) is handed to the page. Opened with none, it
    // said "No bank account selected", as no one ever sees it. None for a role the school's books
    // are not for (the page is refused it).
    void chooseBankAccount() {
        bankAccount = Json();
        try {
            const Json accounts = AccountingReplies::rows(testutil::await(AccountingService::instance().getBankAccounts()));
            if (!accounts.empty())
                bankAccount = accounts.front();
        } catch (const std::exception &) {
        }
    }
    Json bankAccount;
    RouteArgs argsFor(const RouteEntry &e) const override {
        if (e.name == QLatin1String(kReconciliationRoute) && bankAccount.is_object())
            return RouteArgs(bankAccount);
        return PageTourTest::argsFor(e);
    }
    // The language the user chose, applied as the program applies it.
    static void chooseLanguage(const QString &code) {
        if (code != QLatin1String("af") && code != QLatin1String("zu"))
            return;
        const QLocale l(code);
        KvStore::instance().setString(LocalizationController::kLanguageKey, code);
        auto &loc = Di::putPermanent<LocalizationController>(); // restores the stored choice, as at start-up
        loc.currentLocale.set(l);
        loc.appliedLocale.set(l);
        QLocale::setDefault(l);
        const KitEnv::Language kit = code == QLatin1String("af") ? KitEnv::Language::Afrikaans : KitEnv::Language::Zulu;
        KitEnv::setLanguageProvider([kit] { return kit; });
    }
    // The pages in dark mode: the host inside a window's dark-mode overlay, as the program's window holds them.
    void darken() {
        testutil::await(Di::putPermanent<ThemeController>().setMode(ThemeController::Mode::Dark));
        darkWindow = std::make_unique<QWidget>();
        auto *overlay = new DarkModeOverlay(&host, darkWindow.get(), darkWindow.get());
        (new QVBoxLayout(darkWindow.get()))->setContentsMargins(0, 0, 0, 0);
        darkWindow->layout()->addWidget(overlay);
        darkWindow->resize(hostSize);
        darkWindow->show();
    }
    // What the user sees: the dark window when there is one, else the host.
    QWidget &window() { return darkWindow ? *darkWindow : host; }
    std::unique_ptr<QWidget> darkWindow;
    QString backendLost() override { return sample ? sample->lost() : QStringLiteral("was never started"); }
    void pointAtBackend() override {
        for (const char *k : {"primary_host", "fallback_host", "laravel_host", "sports_host"})
            Settings::setOverride(QString::fromLatin1(k), sample->origin());
    }
    // The account's own records, as `make run` gets them: the user from the sample school's sign-in
    // (renewed with the session token) and the teacher record from the school, as choosing it loads it.
    UserModel signedInUser() override {
        const Tourist &t = GetParam();
        std::optional<UserModel> user;
        try {
            user = testutil::await(UserService::loginUser(Json{{"GoogleEmail", t.email}, {"GoogleToken", t.token}}));
            // A new account accepts the terms first, as its first sign-in asks.
            if (user && !user->hasAcceptedTerms && testutil::await(UserService::acceptTermsAndConditions(user->id)))
                user = testutil::await(UserService::loginUser(Json{{"GoogleEmail", t.email}, {"GoogleToken", t.token}}));
        } catch (const std::exception &e) {
            ADD_FAILURE() << "the sample school refused the sign-in of " << t.email << ": " << e.what();
        }
        return user ? *user : PageTourTest::signedInUser();
    }
    void loadSchoolRecords(UserController &users) override {
        if (person.roleId != QLatin1String("1") && person.roleId != QLatin1String("2"))
            return;
        users.forgetSchoolRecords();
        const TeachersModel teacher = testutil::await(users.getTeacherDetails());
        if (!person.linkToUser.isEmpty()) { // a new teacher has no record at the school yet
            EXPECT_FALSE(teacher.name.isEmpty()) << "no teacher record for " << person.linkToUser.toStdString();
        }
    }

    QString routeValue(const QString &name) const override { return routeValueOf(QString(), name); }
    QString routeValueOf(const QString &route, const QString &name) const override {
        const QString v = sampleRouteValue(person.schoolId, route, name);
        return v.isEmpty() ? PageTourTest::routeValue(name) : v;
    }

    // The actions of the log lines the sample school marked as not answered, without repeats.
    static QStringList unknownActions(const QStringList &log) {
        QStringList out;
        for (const QString &line : log) {
            if (!line.contains(QLatin1String(SampleSchool::kUnknownAction)))
                continue;
            const QString action = line.section(QLatin1Char(' '), 1, 1);
            if (!out.contains(action))
                out << action;
        }
        return out;
    }

    // The texts under 4.5:1 on the page shown, labels' and buttons', as "page: "text" at r:1 (ink
    // on behind)", but for badges and filled buttons (a text on a backdrop of its own: their
    // palette is the owner's) and the known ones.
    static QStringList faintTextsOn(QWidget *shown, const QString &label) {
        QStringList out;
        const QString page = label.section(QStringLiteral(" at "), 0, 0);
        for (const testutil::FaintText &f : testutil::faintTextList(shown)) {
            if (f.ownBackdrop || knownFaint(page, f.ink.name()))
                continue;
            out << QStringLiteral("%1: \"%2\" at %3:1 (%4 on %5)")
                       .arg(label, f.text)
                       .arg(f.ratio, 0, 'f', 2)
                       .arg(f.shownInk.name(), f.behind.name());
        }
        return out;
    }

    // Faint texts known and left as they are, by page (a pattern over its route or builder key)
    // and text colour, each with its reason. A text in another colour or on another page fails.
    static bool knownFaint(const QString &page, const QString &ink) {
        struct Known {
            const char *pages, *inks, *why;
        };
        static const Known known[] = {
            {"^/(fees_admin_|manual_payments_admin|accounting_|ParentPaymentDashboard)", "#4caf50 #43a047 #ff9800 #f44336 #2196f3 #ffc107 #ff5722 #fb8c00",
             "amounts and counts in their status colours on white cards: the fee and accounting pages' status palette"},
            {"^(AttendancePage|ReportCardPage|MeritsPage|/marksAnalytics|/marksOverview)$", "#43a047 #e53935 #1e88e5 #059669 #d97706 #d32f2f #e65100 #2e7d32 #ffffff",
             "marks, attendance and merit figures in their band colours: the marks and attendance palette"},
            {"^/assessments$", "#eead4d #5cb75c", "the assessment dashboard's counts in the kit's amber and chosen green: their palette"},
            {"^/menuAssign$", "#000000", "black captions on the coloured assignment tiles (4.1 to 4.5:1): the tiles' palette"},
        };
        for (const Known &k : known)
            if (QRegularExpression(QString::fromLatin1(k.pages)).match(page).hasMatch() &&
                QString::fromLatin1(k.inks).split(QLatin1Char(' ')).contains(ink))
                return true;
        return false;
    }

    // Every page the drawer leads to, used as a person without a mouse uses it: the drawer opened with
    // the menu button from the keyboard, each of the school's menus chosen in it with Enter, and each
    // tile of the menu page that opens pressed with Enter. On the drawer, on each page and in each
    // dialog or sheet a press there opens: every stop of Tab has a name, no button is passed by Tab,
    // Tab follows the order the controls stand in,
    // Enter in a text field (of the page, or of a dialog or sheet a press opens) does something, and
    // Escape closes the drawer and each dialog or sheet a press opens (typed in, it asks first; a
    // tile the role may not open says so in one). A dialog or sheet that takes typed words opens with
    // the keyboard in its first field. The dialogs a dialog's buttons open (each pressed with Enter)
    // are used so too, and once Escape has closed one the keyboard is back on what opened it. Each
    // suggestion field and chooser of people is filled from the keyboard (typed in, Down, Enter).
    // The home page's tabs and the sheets its cards open when held are used so too.
    // Then Enter in the text fields of every other page.
    void useTheDrawerAndItsPagesWithTheKeyboard() {
        auto &hooks = PageFrameEnv::hooks(); // as the program's window sets them
        hooks.drawerHeader = [](QWidget *parent) -> QWidget * { return new MenuDrawer({}, true, parent); };
        hooks.drawerMenu = [](QWidget *parent) -> QWidget * { return new DrawerMenuList(parent); };
        auto &channels = Di::find<ChannelController>();
        testutil::await(channels.fetchMenu());
        ASSERT_FALSE(channels.menuList.get().isEmpty()) << "the sample school gave no menu";
        Navigator &nav = Navigator::instance();
        fireAndForget(nav.offAllNamed(QStringLiteral("/homeSR")), "home");
        ASSERT_TRUE(testutil::waitUntil([&] { return nav.currentRoute() == QLatin1String("/homeSR"); }));
        const QPointer<QWidget> home = nav.currentPage();
        window().activateWindow();
        ASSERT_TRUE(testutil::waitUntil([&] { return QApplication::activeWindow() == &window(); }));

        QStringList problems;
        int overDialogs = 0, suggested = 0; // the dialogs opened over a dialog, the suggestion fields and choosers used
        // The page has settled once every call it made is answered and what the answers built is
        // laid out, the window idle. A quiet log says only that no call went out lately: on a
        // loaded machine an answer could still be on its way, or just taken in and not laid out,
        // when the page was looked at. A list asks for its first page a second after it opens, so
        // a page still spinning is given that long, and its calls are waited for again.
        const auto settle = [&](QWidget *page) {
            const QPointer<QWidget> alive(page); // answers landing meanwhile may close the page
            testutil::settle(8000);
            if (alive && !page_tour::waitingSpinners(alive).isEmpty()) {
                page_tour::settledSpinners(alive);
                testutil::settle(8000);
            }
            sample->takeLog(); // the page's own calls, not those of what is pressed next
            page_tour::dropDeleted();
        };
        // A dialog or sheet is Tabbed through in its content's order (its frame hands Tab on so).
        const auto audit = [&](const QString &label, QWidget *root) {
            QWidget *ordered = root;
            if (root->inherits("OverlayFrame"))
                if (const QList<QWidget *> inner = root->findChildren<QWidget *>(Qt::FindDirectChildrenOnly); !inner.isEmpty())
                    ordered = inner.first();
            for (const QString &o : page_tour::focusChainProblems(root) + page_tour::tabOrderProblems(ordered) +
                                        testutil::accessibilityProblems(root))
                problems << label + QStringLiteral(": ") + o;
        };
        const auto pressEnter = [](QWidget *w) {
            w->setFocus(Qt::TabFocusReason);
            QTest::keyClick(w, Qt::Key_Return);
        };
        const auto topDialog = [&]() -> QWidget * {
            QWidget *top = nullptr;
            for (QWidget *frame : host.findChildren<QWidget *>())
                if (frame->inherits("OverlayFrame") && frame->isVisible())
                    top = frame;
            return top;
        };
        const auto escapeCloses = [&](const QString &label) {
            const QPointer<QWidget> top = topDialog();
            if (!top)
                return;
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : top.data(), Qt::Key_Escape);
            if (!testutil::waitUntil([&] {
                    page_tour::dropDeleted();
                    return !top || !top->isVisible();
                }, testutil::scaledWaitMs(3000)))
                problems << label + QStringLiteral(": Escape left the dialog ") + page_tour::describe(top) + QStringLiteral(" open");
            for (int i = 0; i < 4 && !KitModal::openContents().isEmpty(); ++i)
                KitModal::close(KitModal::openContents().last());
        };
        // Fields where Enter has nothing left to do: a search or suggestion box filters as it is typed
        // in, and the profile's QR code is drawn as its code is typed; Qt's own dialogs inside a form
        // (a colour picker) keep their own keys.
        const auto searchOrQtDialog = [](const QWidget *field, const QWidget *page) {
            for (const QWidget *w = field; w && w != page; w = w->parentWidget())
                if (w->objectName().contains(QLatin1String("search"), Qt::CaseInsensitive) || w->inherits("KAutoComplete") ||
                    w->objectName() == QLatin1String("qrGeneCode") || (w->inherits("QDialog") && w->metaObject()->className()[0] == 'Q'))
                    return true;
            return false;
        };
        // A form's main button: the one it marks so (KitKeyboard::setMainButton), else one that says
        // what such a button says. A field's form is the nearest part around it holding one; a part
        // holding several unmarked ones (a list's rows) tells nothing.
        const auto mainLooking = [](QAbstractButton *b, bool searchOnly) {
            const QString first = page_tour::spokenName(b).trimmed().section(QLatin1Char(' '), 0, 0).toLower();
            if (searchOnly)
                return first == QLatin1String("search");
            static const QStringList words{QStringLiteral("save"), QStringLiteral("submit"), QStringLiteral("send"),
                                           QStringLiteral("search"), QStringLiteral("create"), QStringLiteral("update")};
            return KitKeyboard::isMainButton(b) || words.contains(first);
        };
        struct Form {
            QPointer<QAbstractButton> main;
            bool last = false;    // the field is the form's last text field
            QStringList rivals{}; // other buttons the form marks as its main one: Enter presses one of them unseen
        };
        const auto formOf = [&](QWidget *field, QWidget *root, bool searchOnly) -> Form {
            for (QWidget *part = field->parentWidget(); part; part = part->parentWidget()) {
                QList<QAbstractButton *> marked, named;
                for (QAbstractButton *b : part->findChildren<QAbstractButton *>())
                    if (b->isVisible() && mainLooking(b, searchOnly))
                        (KitKeyboard::isMainButton(b) ? marked : named) << b;
                if (!marked.isEmpty() || named.size() == 1) {
                    QWidget *last = nullptr;
                    for (QWidget *w : FocusOrder::of(part))
                        if (qobject_cast<QLineEdit *>(w) || qobject_cast<QPlainTextEdit *>(w) || qobject_cast<QTextEdit *>(w))
                            last = w;
                    QStringList rivals;
                    for (qsizetype i = 1; i < marked.size(); ++i)
                        rivals << page_tour::spokenName(marked[i]);
                    return {marked.isEmpty() ? named.first() : marked.first(), last == field, rivals};
                }
                if (!named.isEmpty() || part == root)
                    break;
            }
            return {};
        };
        // Enter in each text field of the page: it moves on, presses a button, sends, opens or says
        // something; a field of a form where it does none of those leaves a person who typed there stuck.
        // In a form's last field it presses the form's main button. Enter in a text box of several
        // lines makes a new line there and presses nothing. `root` is the page, or a dialog or sheet over it.
        const auto enterInFields = [&](const QString &label, QWidget *root) {
            const QPointer<QWidget> shown(root);
            QWidget *page = nav.currentPage();
            const QList<QPointer<QLineEdit>> fields = [&] {
                QList<QPointer<QLineEdit>> out;
                for (QLineEdit *f : root->findChildren<QLineEdit *>())
                    if (f->isVisible() && f->isEnabled() && !f->isReadOnly() && (f->focusPolicy() & Qt::TabFocus) &&
                        !page_tour::partOfAControl(f) && (!searchOrQtDialog(f, root) || formOf(f, root, true).main))
                        out << f;
                return out;
            }();
            for (const QPointer<QLineEdit> &field : fields) {
                if (!field || !shown || !shown->isVisible() || nav.currentPage() != page)
                    break;
                const Form form = formOf(field, root, searchOrQtDialog(field, root));
                int clicked = 0, mainClicked = 0;
                QList<QMetaObject::Connection> taps;
                for (QAbstractButton *b : host.findChildren<QAbstractButton *>())
                    taps << QObject::connect(b, &QAbstractButton::clicked, [&clicked] { ++clicked; });
                if (form.main)
                    taps << QObject::connect(form.main, &QAbstractButton::clicked, [&mainClicked] { ++mainClicked; });
                const QString mainName = form.main ? page_tour::spokenName(form.main) : QString();
                const bool mainOn = form.main && form.main->isEnabled();
                sample->takeLog();
                const qsizetype toasts = toaster.shown.size(), dialogs = KitModal::openContents().size();
                const QString text = field->text(), what = page_tour::describe(field);
                pressEnter(field);
                testutil::waitUntil([] { return false; }, 60);
                // A form whose main button is off (a choice it needs not made yet) is not ready: Enter in
                // its last field does as the button does, nothing.
                // (A dialog that Enter saved and closed is gone.)
                QList<QWidget *> editors;
                for (QWidget *w : shown ? FocusOrder::of(root) : QList<QWidget *>())
                    if (qobject_cast<QLineEdit *>(w) || qobject_cast<QPlainTextEdit *>(w) || qobject_cast<QTextEdit *>(w))
                        editors << w;
                bool mainOff = false;
                if (shown && !editors.isEmpty() && editors.last() == field.data())
                    for (QAbstractButton *b : root->findChildren<QAbstractButton *>())
                        mainOff = mainOff || (KitKeyboard::isMainButton(b) && b->isVisible() && !b->isEnabled());
                bool sent = false; // a request went out: the sample school logged it
                const auto actedNow = [&] {
                    sent = sent || !sample->takeLog().isEmpty();
                    return mainOff || clicked > 0 || QApplication::focusWidget() != field.data() || toaster.shown.size() != toasts ||
                           KitModal::openContents().size() != dialogs || nav.currentPage() != page || sent ||
                           (field && field->text() != text) || !shown || !shown->isVisible();
                };
                // What Enter does may come later on a loaded machine (a request reaching the sample
                // school, a toast after its answer): it is waited for, and in a form's last field the
                // press of the form's main button too.
                testutil::waitUntil([&] { return actedNow() && (!form.last || !mainOn || mainClicked > 0); }, testutil::scaledWaitMs(3000));
                const bool acted = actedNow();
                for (const QMetaObject::Connection &c : std::as_const(taps))
                    QObject::disconnect(c);
                if (!form.rivals.isEmpty())
                    problems << label + QStringLiteral(": the form of ") + what + QStringLiteral(" has several main buttons: \"") + mainName +
                                    QStringLiteral("\", \"") + form.rivals.join(QStringLiteral("\", \"")) + QLatin1Char('"');
                else if (form.last && mainOn && mainClicked == 0)
                    problems << label + QStringLiteral(": Enter in ") + what + QStringLiteral(", the last field of its form, does not press \"") +
                                    mainName + QStringLiteral("\"");
                else if (!acted)
                    problems << label + QStringLiteral(": Enter in ") + what + QStringLiteral(" does nothing");
                if (shown == page)
                    for (int i = 0; i < 4 && !KitModal::openContents().isEmpty(); ++i)
                        KitModal::close(KitModal::openContents().last());
                settle(nullptr);
            }
            QList<QPointer<QWidget>> boxes;
            if (shown && shown->isVisible() && nav.currentPage() == page)
                for (QWidget *w : root->findChildren<QWidget *>())
                    if ((qobject_cast<QPlainTextEdit *>(w) || qobject_cast<QTextEdit *>(w)) && w->isVisible() && w->isEnabled() &&
                        (w->focusPolicy() & Qt::TabFocus) && !page_tour::partOfAControl(w) &&
                        !w->property("readOnly").toBool())
                        boxes << w;
            for (const QPointer<QWidget> &box : std::as_const(boxes)) {
                if (!box || !shown || !shown->isVisible() || nav.currentPage() != page)
                    break;
                auto *plain = qobject_cast<QPlainTextEdit *>(box.data());
                auto *rich = qobject_cast<QTextEdit *>(box.data());
                const auto textOf = [&] { return plain ? plain->toPlainText() : rich->toPlainText(); };
                int clicked = 0;
                QList<QMetaObject::Connection> taps;
                for (QAbstractButton *b : host.findChildren<QAbstractButton *>())
                    taps << QObject::connect(b, &QAbstractButton::clicked, [&clicked] { ++clicked; });
                const QString text = textOf();
                box->setFocus(Qt::TabFocusReason);
                plain ? plain->moveCursor(QTextCursor::End) : rich->moveCursor(QTextCursor::End);
                QTest::keyClick(box, Qt::Key_Return);
                for (const QMetaObject::Connection &c : std::as_const(taps))
                    QObject::disconnect(c);
                if (!box || !shown || !shown->isVisible() || nav.currentPage() != page) {
                    problems << label + QStringLiteral(": Enter in a text box of several lines closed what it was in");
                    break;
                }
                if (textOf() != text + QLatin1Char('\n') || clicked > 0)
                    problems << label + QStringLiteral(": Enter in ") + page_tour::describe(box) +
                                    QStringLiteral(" makes no new line") + (clicked > 0 ? QStringLiteral(" (it pressed a button)") : QString());
                if (textOf() != text) // as it was, its form holding nothing new
                    plain ? plain->undo() : rich->undo();
                if (textOf() != text)
                    plain ? plain->setPlainText(text) : rich->setPlainText(text);
            }
        };
        // Escape over a mark typed in a dialog's or sheet's field: the dialog asks before it throws the
        // text away ("Discard changes?", answered Keep Editing here, the text then taken out again);
        // one that went at once lost what was typed. Search boxes are left out: nothing is lost there.
        const auto escapeOverTyped = [&](const QString &label, QWidget *frame) {
            const QPointer<QWidget> top(frame);
            QLineEdit *field = nullptr;
            for (QWidget *w : FocusOrder::of(frame))
                if (auto *f = qobject_cast<QLineEdit *>(w); !field && f && f->isVisible() && f->isEnabled() && !f->isReadOnly() &&
                                                            !page_tour::partOfAControl(f) && !searchOrQtDialog(f, frame))
                    field = f;
            if (!field)
                return;
            const QPointer<QLineEdit> typedIn(field);
            const QString before = field->text(), what = page_tour::describe(field);
            field->setFocus(Qt::TabFocusReason);
            field->end(false);
            QTest::keyClicks(field, QStringLiteral("7"));
            if (field->text() == before)
                return; // it takes no such key
            const qsizetype dialogs = KitModal::openContents().size();
            QTest::keyClick(field, Qt::Key_Escape);
            testutil::waitUntil([&] {
                page_tour::dropDeleted();
                return !top || !top->isVisible() || KitModal::openContents().size() > dialogs;
            }, 400);
            if (!top || !top->isVisible()) {
                problems << label + QStringLiteral(": Escape threw away what was typed in ") + what + QStringLiteral(" without asking");
                return;
            }
            if (KitModal::openContents().size() > dialogs && QApplication::focusWidget()) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); // Keep Editing
                testutil::waitUntil([&] { return KitModal::openContents().size() == dialogs; }, testutil::scaledWaitMs(3000));
            }
            if (typedIn && typedIn->text() == before + QStringLiteral("7")) {
                typedIn->setFocus(Qt::TabFocusReason);
                typedIn->end(false);
                QTest::keyClick(typedIn, Qt::Key_Backspace);
            }
        };
        // The control with the window's keyboard focus (the application has none while another
        // window, a closed menu's, was the active one last).
        const auto focusedNow = [&]() -> QWidget * {
            return QApplication::focusWidget() ? QApplication::focusWidget() : window().focusWidget();
        };
        // The window made the active one again when another took that from it (a menu a press opened
        // and the tour closed): keys pressed in it reach its controls as a person's would.
        const auto activate = [&] {
            if (QApplication::activeWindow() == &window())
                return;
            window().activateWindow();
            testutil::waitUntil([&] { return QApplication::activeWindow() == &window(); }, testutil::scaledWaitMs(3000));
        };
        // Keys go where the window sends them: to an open pop-up (a completer's list), else to the
        // control with the focus.
        const auto keyWhereItGoes = [&](Qt::Key key) {
            QWidget *to = QApplication::activePopupWidget();
            if (!to)
                to = focusedNow();
            if (to)
                QTest::keyClick(to, key);
        };
        // The content a dialog's or sheet's frame shows.
        const auto contentOf = [](QWidget *frame) -> QWidget * {
            const QList<QWidget *> inner = frame->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
            return inner.isEmpty() ? frame : inner.first();
        };
        // A dialog or sheet that takes typed words opens with the keyboard in its first text field.
        const auto keyboardInFirstField = [&](const QString &label, QWidget *frame) {
            if (const QString o = page_tour::firstFieldProblem(frame); !o.isEmpty())
                problems << label + QStringLiteral(": ") + o;
        };
        // Each suggestion field shown inline (of the page, or of a dialog over it) filled from the
        // keyboard as a person does: a letter typed, Down to the first suggestion, Enter. The field
        // then holds that suggestion (which is what its form reads), its list has gone, no button was
        // pressed by that Enter and the keyboard is still in the field. What was there is put back.
        const auto fillSuggestionFields = [&](const QString &label, QWidget *root) {
            const QPointer<QWidget> shown(root);
            struct Field {
                QPointer<QWidget> picker;
                QPointer<QLineEdit> edit;
            };
            QList<Field> fields;
            for (KAutoComplete *a : root->findChildren<KAutoComplete *>())
                if (a->isVisible() && !a->usesModal() && a->inlineEdit()->isEnabled())
                    fields << Field{a, a->inlineEdit()};
            for (FixedAutoComplete *a : root->findChildren<FixedAutoComplete *>())
                if (a->isVisible() && !a->usesModal() && a->inlineField())
                    if (auto *e = a->inlineField()->findChild<QLineEdit *>(); e && e->isVisible() && e->isEnabled() && !e->isReadOnly())
                        fields << Field{a, e};
            for (const Field &f : std::as_const(fields)) {
                if (!shown || !shown->isVisible() || !f.picker || !f.edit)
                    break;
                auto *fixedList = qobject_cast<KAutoComplete *>(f.picker.data());
                auto *searched = qobject_cast<FixedAutoComplete *>(f.picker.data());
                const QString what = page_tour::describe(f.picker), before = f.edit->text();
                QString typed = QStringLiteral("a"); // a letter most names hold
                if (fixedList) {
                    typed.clear();
                    for (QChar c : QStringLiteral("aeiorstnl"))
                        if (typed.isEmpty() && !fixedList->inlineOptions(QString(c)).isEmpty())
                            typed = c;
                    if (typed.isEmpty())
                        continue; // nothing to offer
                }
                activate();
                f.edit->setFocus(Qt::TabFocusReason);
                f.edit->selectAll();
                QTest::keyClicks(f.edit, typed);
                QString offered; // the first suggestion shown
                testutil::waitUntil([&] {
                    if (!f.picker || !f.edit)
                        return true;
                    if (fixedList) {
                        const QAbstractItemView *popup = f.edit->completer() ? f.edit->completer()->popup() : nullptr;
                        if (popup && popup->isVisible() && popup->model()->rowCount() > 0)
                            offered = popup->model()->index(0, 0).data().toString();
                    } else if (searched->suggestionBoxShown() && !searched->suggestions().isEmpty() && !searched->isLoading()) {
                        offered = searched->suggestions().first();
                    }
                    return !offered.isEmpty();
                }, 4000);
                if (!f.picker || !f.edit)
                    break;
                if (offered.isEmpty()) {
                    if (fixedList) // a search the sample school answers with no rows offers nothing to choose
                        problems << label + QStringLiteral(": typing \"") + typed + QStringLiteral("\" in ") + what + QStringLiteral(" shows no suggestions");
                } else {
                    ++suggested;
                    int clicked = 0;
                    QList<QMetaObject::Connection> taps;
                    for (QAbstractButton *b : host.findChildren<QAbstractButton *>())
                        taps << QObject::connect(b, &QAbstractButton::clicked, [&clicked] { ++clicked; });
                    keyWhereItGoes(Qt::Key_Down);
                    keyWhereItGoes(Qt::Key_Return);
                    testutil::waitUntil([] { return false; }, 60);
                    for (const QMetaObject::Connection &c : std::as_const(taps))
                        QObject::disconnect(c);
                    if (clicked > 0)
                        problems << label + QStringLiteral(": the Enter that chose a suggestion in ") + what + QStringLiteral(" also pressed a button");
                    if (!shown || !shown->isVisible()) {
                        if (clicked == 0 && fixedList)
                            problems << label + QStringLiteral(": choosing a suggestion in ") + what + QStringLiteral(" with Enter closed what it was in");
                        break;
                    }
                    if (!f.picker || !f.edit) { // the choice built the field again: the keyboard stays in what it was in
                        settle(nullptr);
                        if (shown && shown->isVisible() && !(focusedNow() && shown->isAncestorOf(focusedNow())))
                            problems << label + QStringLiteral(": the keyboard was lost once a suggestion was chosen in ") + what + QStringLiteral(" (it is on ") +
                                            (focusedNow() ? page_tour::describe(focusedNow()) : QStringLiteral("nothing")) + QLatin1Char(')');
                        break;
                    }
                    const QString value = fixedList ? fixedList->value() : f.edit->text();
                    const bool listShown = fixedList ? f.edit->completer()->popup()->isVisible() : searched->suggestionBoxShown();
                    if (value != offered)
                        problems << label + QStringLiteral(": Down and Enter in ") + what + QStringLiteral(" gave \"") + value +
                                        QStringLiteral("\", not the first suggestion \"") + offered + QLatin1Char('"');
                    else if (listShown)
                        problems << label + QStringLiteral(": the suggestions of ") + what + QStringLiteral(" stayed open after Enter chose one");
                    if (focusedNow() != f.edit.data())
                        problems << label + QStringLiteral(": the keyboard left ") + what + QStringLiteral(" once a suggestion was chosen (it is on ") +
                                        (focusedNow() ? page_tour::describe(focusedNow()) : QStringLiteral("nothing")) +
                                        QLatin1Char(')');
                }
                if (QWidget *popup = QApplication::activePopupWidget())
                    popup->close();
                if (f.edit && f.edit->text() != before) {
                    f.edit->setText(before); // the form as it was
                    if (f.edit && f.edit->hasFocus())
                        QTest::keyClick(f.edit, Qt::Key_Escape); // a search the text set off (Escape there closes only its list)
                }
                settle(nullptr);
            }
        };
        // A chooser of people that opens a search sheet (a teacher for the class list), used from the
        // keyboard: Enter on its box, a letter typed in the sheet's search box, Down, Enter. The sheet
        // closes with that person, the chooser shows them and the keyboard is back on its box.
        const auto chooseFromSheets = [&](const QString &label, QWidget *root) {
            const QPointer<QWidget> shown(root);
            QList<QPointer<TeacherAutoCompleteModal>> choosers;
            for (TeacherAutoCompleteModal *c : root->findChildren<TeacherAutoCompleteModal *>())
                if (c->isVisible() && c->box() && c->box()->isEnabled())
                    choosers << c;
            for (const QPointer<TeacherAutoCompleteModal> &chooser : std::as_const(choosers)) {
                if (!shown || !shown->isVisible() || !chooser)
                    break;
                const QString what = page_tour::describe(chooser);
                const QPointer<QWidget> box(chooser->box());
                const QPointer<QWidget> under = topDialog();
                activate();
                pressEnter(box);
                if (!testutil::waitUntil([&] { return topDialog() && topDialog() != under.data(); }, testutil::scaledWaitMs(3000))) {
                    problems << label + QStringLiteral(": Enter on ") + what + QStringLiteral(" opened no search");
                    continue;
                }
                const QPointer<QWidget> sheet = topDialog();
                auto *search = contentOf(sheet)->findChild<PersonSearchSheet *>();
                if (!search)
                    search = qobject_cast<PersonSearchSheet *>(contentOf(sheet));
                const QString at = label + QStringLiteral(", the search ") + what + QStringLiteral(" opened");
                keyboardInFirstField(at, sheet);
                if (!search) {
                    escapeCloses(at);
                    continue;
                }
                search->searchBox()->setFocus(Qt::TabFocusReason);
                QTest::keyClicks(search->searchBox(), QStringLiteral("a"));
                if (!testutil::waitUntil([&] { return !sheet || (!search->isLoading() && search->list()->count() > 0); }, 4000)) {
                    escapeCloses(at); // the sample school has no one to offer
                    continue;
                }
                ++suggested;
                keyWhereItGoes(Qt::Key_Down);
                keyWhereItGoes(Qt::Key_Return);
                testutil::waitUntil([&] {
                    page_tour::dropDeleted();
                    return !sheet || !sheet->isVisible();
                }, testutil::scaledWaitMs(3000));
                if (sheet && sheet->isVisible()) {
                    problems << at + QStringLiteral(": Down and Enter in its search box chose no one");
                    escapeCloses(at);
                    continue;
                }
                settle(nullptr);
                if (!chooser || !shown || !shown->isVisible())
                    break;
                if (!chooser->chosenTeacher())
                    problems << at + QStringLiteral(": the person chosen with Enter did not reach ") + what;
                if (box && box->isVisible() && focusedNow() != box.data())
                    problems << at + QStringLiteral(": the keyboard did not come back to ") + what + QStringLiteral(" (it is on ") +
                                    (focusedNow() ? page_tour::describe(focusedNow()) : QStringLiteral("nothing")) +
                                    QLatin1Char(')');
            }
        };
        // The dialogs and sheets the buttons of a dialog open (two presses from the page), each button
        // pressed with Enter, the dialog opened again for the next one when a press closed it: what
        // opens over it reads as the others do, takes the keyboard in its first field, its fields take
        // Enter, Escape over typed words asks, and Escape closes it with the keyboard back in the
        // dialog below, on the control that opened it. Returns whether a press may have changed the
        // dialog left open (a new one is then opened for what follows).
        const auto useDialogsOver = [&](const QString &label, QWidget *first, const std::function<QWidget *()> &reopen) {
            bool changed = false;
            QPointer<QWidget> frame(first);
            if (!frame || !frame->isVisible())
                return changed;
            // The dialog's controls a press opens something with, by what they say (the nth alike).
            const auto pressables = [&](QWidget *f) {
                QList<QWidget *> out;
                for (QWidget *w : FocusOrder::of(contentOf(f)))
                    if ((qobject_cast<QAbstractButton *>(w) || KitAccessibility::isPressable(w)) && w->isVisible() && w->isEnabled() &&
                        !page_tour::spokenName(w).isEmpty())
                        out << w;
                return out;
            };
            QList<QPair<QString, int>> controls;
            for (QWidget *w : pressables(frame)) {
                int nth = 0;
                for (const auto &c : std::as_const(controls))
                    nth += c.first == page_tour::spokenName(w);
                controls.append({page_tour::spokenName(w), nth});
            }
            for (const auto &[name, nth] : std::as_const(controls)) {
                if (!frame || !frame->isVisible() || topDialog() != frame.data()) {
                    frame = reopen();
                    changed = false;
                    settle(nullptr);
                }
                if (!frame)
                    break;
                QWidget *control = nullptr;
                int seenAlike = 0;
                for (QWidget *w : pressables(frame))
                    if (page_tour::spokenName(w) == name && seenAlike++ == nth)
                        control = w;
                if (!control)
                    continue;
                const QPointer<QWidget> pressed(control);
                const QPointer<QWidget> below(frame);
                activate();
                pressEnter(control);
                changed = true;
                testutil::waitUntil([&] { return topDialog() != below.data() && topDialog() != nullptr; }, 400);
                settle(nullptr);
                const QPointer<QWidget> over = topDialog();
                if (!over || over == below.data())
                    continue;
                const QString then = label + QStringLiteral(", then ") + name;
                ++overDialogs;
                if (page_tour::spokenName(over).isEmpty())
                    problems << then + QStringLiteral(": the dialog has no name");
                keyboardInFirstField(then, over);
                audit(then, over);
                enterInFields(then, over);
                if (over && over->isVisible() && topDialog() == over.data())
                    escapeOverTyped(then, over);
                if (over && over->isVisible() && topDialog() == over.data()) {
                    QWidget *focused = focusedNow();
                    QTest::keyClick(focused && over->isAncestorOf(focused) ? focused : over.data(), Qt::Key_Escape);
                    const bool gone = testutil::waitUntil([&] {
                        page_tour::dropDeleted();
                        return !over || !over->isVisible();
                    }, testutil::scaledWaitMs(3000));
                    if (!gone) {
                        problems << then + QStringLiteral(": Escape left the dialog ") + page_tour::describe(contentOf(over)) + QStringLiteral(" open");
                    } else if (below && below->isVisible() && topDialog() == below.data()) {
                        testutil::waitUntil([&] { return focusedNow() && below->isAncestorOf(focusedNow()); }, testutil::scaledWaitMs(3000));
                        QWidget *now = focusedNow();
                        if (!now || !below->isAncestorOf(now))
                            problems << then + QStringLiteral(": once it closed the keyboard was not back in the dialog below (it is on ") +
                                            (now ? page_tour::describe(now) : QStringLiteral("nothing")) + QLatin1Char(')');
                        else if (pressed && pressed->isVisible() && pressed->isEnabled() && now != pressed.data() && !pressed->isAncestorOf(now))
                            problems << then + QStringLiteral(": once it closed the keyboard was on ") + page_tour::describe(now) +
                                            QStringLiteral(", not back on ") + page_tour::describe(pressed);
                    }
                }
                // Whatever is still open over the dialog goes.
                for (int i = 0; i < 4 && below && topDialog() && topDialog() != below.data() && !KitModal::openContents().isEmpty(); ++i) {
                    KitModal::close(KitModal::openContents().last());
                    testutil::waitUntil([] { return false; }, 20);
                }
                page_tour::dropDeleted();
            }
            return changed;
        };
        QSet<QString> seen;
        const auto usePage = [&](const QString &label, QWidget *page) {
            // Watched before the settle: a page that goes away while its answers land is gone after it.
            const QPointer<QWidget> alive(page);
            settle(page);
            if (!alive || nav.currentPage() != page)
                return;
            audit(label, page);
            enterInFields(label, page);
            if (alive && nav.currentPage() == page)
                fillSuggestionFields(label, page);
            if (alive && nav.currentPage() == page)
                chooseFromSheets(label, page);
            while (alive && nav.currentPage() != page && nav.depth() > 1) {
                nav.back();
                testutil::waitUntil([&] { return nav.currentPage() == page; }, testutil::scaledWaitMs(3000));
            }
            if (!alive || nav.currentPage() != page)
                return;
            QStringList escapes;
            page_tour::pressEveryButton(page, nullptr, {}, &escapes, [&](QWidget *frame, const QString &press, const std::function<QWidget *()> &reopen) {
                const QString at = label + QStringLiteral(", in what ") + press + QStringLiteral(" opened");
                const QPointer<QWidget> open(frame); // Enter may have saved and closed it
                keyboardInFirstField(at, frame);
                audit(at, frame);
                enterInFields(at, frame);
                if (open && open->isVisible())
                    escapeOverTyped(at, open);
                bool changed = useDialogsOver(at, open, reopen);
                // Its suggestion fields and choosers, on the dialog as it opens.
                QPointer<QWidget> top(topDialog());
                if (top && (!top->findChildren<KAutoComplete *>().isEmpty() || !top->findChildren<FixedAutoComplete *>().isEmpty() ||
                            !top->findChildren<TeacherAutoCompleteModal *>().isEmpty())) {
                    if (changed)
                        top = reopen();
                    if (top) {
                        fillSuggestionFields(at, top);
                        chooseFromSheets(at, top);
                    }
                    changed = true;
                }
                // Escape is tried next on the dialog as it opens.
                if (changed || !topDialog())
                    reopen();
            });
            for (const QString &e : std::as_const(escapes))
                problems << label + QStringLiteral(": ") + e;
        };
        // With QUORVALE_SAMPLE_SHOTS, a picture of the window in the small and the large size.
        const QString shotsFolder = page_tour::shotsFolderOf("QUORVALE_SAMPLE_SHOTS", QStringLiteral("/tmp/sample_shots"));
        const auto shoot = [&](const QString &name) {
            if (shotsFolder.isEmpty())
                return;
            const QString stem = shotsFolder + QLatin1Char('/') + QLatin1String(GetParam().label) + QLatin1Char('-') + name;
            window().grab().save(stem + QStringLiteral(".png"));
            window().resize(1920, 1080);
            for (int i = 0; i < 3; ++i) // the host's layout hands the page its new size
                QCoreApplication::processEvents();
            window().grab().save(stem + QStringLiteral("-1920.png"));
            window().resize(hostSize);
            for (int i = 0; i < 3; ++i)
                QCoreApplication::processEvents();
        };
        const auto backTo = [&](QWidget *page) {
            for (int i = 0; i < 6 && page && nav.currentPage() != page; ++i) {
                nav.back();
                testutil::waitUntil([&] { return nav.currentPage() == page; }, testutil::scaledWaitMs(3000));
            }
            return page && nav.currentPage() == page;
        };
        // The home page, tab by tab (the role's panel among them), as the drawer's pages are: what Tab
        // meets there, and each card that is held (Shift+Enter, as a press and hold) opens a sheet
        // that reads as a dialog, whose fields take Enter and which Escape closes.
        int homeTabs = 0, held = 0;
        if (auto *tabs = home->findChild<KTabController *>()) {
            const int first = tabs->index();
            for (int i = 0; i < tabs->length() && home && nav.currentPage() == home; ++i) {
                tabs->setIndex(i);
                settle(home);
                if (!home || nav.currentPage() != home)
                    break;
                const QString label = QStringLiteral("the home page's tab ") + QString::number(i + 1);
                ++homeTabs;
                audit(label, home);
                shoot(QStringLiteral("hometab%1").arg(i + 1));
                // The cards by what they say: a save in a sheet's dialog may have the cards built again.
                const auto cardSaying = [&](const QString &said) -> QWidget * {
                    for (QWidget *c : home ? home->findChildren<QWidget *>() : QList<QWidget *>())
                        if (c->isVisible() && c->inherits("KCardName") && page_tour::spokenName(c) == said)
                            return c;
                    return nullptr;
                };
                QStringList cards;
                for (QWidget *c : home->findChildren<QWidget *>())
                    if (c->isVisible() && c->inherits("KCardName"))
                        cards << page_tour::spokenName(c);
                // The card held from the keyboard: the sheet it opened, else null.
                const auto hold = [&](QWidget *card) -> QWidget * {
                    QWidget *face = card; // the part of the card Tab stops at
                    for (QWidget *w : card->findChildren<QWidget *>())
                        if (face == card && (w->focusPolicy() & Qt::TabFocus))
                            face = w;
                    face->setFocus(Qt::TabFocusReason);
                    QTest::keyClick(face, Qt::Key_Return, Qt::ShiftModifier);
                    // A card may open nothing when held, and what it opens may come after a reply or
                    // a queued call: the program settles before the tour looks, else a sheet opening
                    // late would be taken for what the next card opened.
                    if (!testutil::waitUntil([&] { return topDialog() != nullptr || nav.currentPage() != home.data(); }, 400))
                        settle(nullptr);
                    return topDialog();
                };
                for (const QString &said : std::as_const(cards)) {
                    if (!backTo(home) || !cardSaying(said))
                        continue;
                    const QString at = label + QStringLiteral(", the card ") + said + QStringLiteral(" held");
                    QWidget *sheet = hold(cardSaying(said));
                    if (!sheet) {
                        backTo(home);
                        continue;
                    }
                    ++held;
                    settle(nullptr);
                    shoot(QStringLiteral("hometab%1-held%2").arg(i + 1).arg(held));
                    if (page_tour::spokenName(sheet).isEmpty())
                        problems << at + QStringLiteral(": the sheet has no name");
                    keyboardInFirstField(at, sheet);
                    audit(at, sheet);
                    enterInFields(at, sheet);
                    QStringList actions; // the sheet's buttons, by what they say
                    if (topDialog() == sheet)
                        for (QAbstractButton *b : sheet->findChildren<QAbstractButton *>())
                            if (b->isVisible() && b->isEnabled() && !page_tour::spokenName(b).isEmpty())
                                actions << page_tour::spokenName(b);
                    escapeCloses(at);
                    // Each of its buttons pressed with Enter: the dialog or sheet that opens over it
                    // reads as the others do, its fields take Enter and Escape closes it.
                    for (const QString &action : std::as_const(actions)) {
                        if (!backTo(home) || !cardSaying(said))
                            break;
                        const QPointer<QWidget> again = hold(cardSaying(said));
                        QAbstractButton *button = nullptr;
                        if (again)
                            for (QAbstractButton *b : again->findChildren<QAbstractButton *>())
                                if (!button && b->isVisible() && b->isEnabled() && page_tour::spokenName(b) == action)
                                    button = b;
                        if (!button) {
                            escapeCloses(at);
                            continue;
                        }
                        const QString then = at + QStringLiteral(", then ") + action;
                        pressEnter(button);
                        testutil::waitUntil([&] { return topDialog() != again.data() && topDialog() != nullptr; }, 400);
                        settle(nullptr);
                        if (QWidget *over = topDialog(); over && over != again.data() && nav.currentPage() == home.data()) {
                            if (page_tour::spokenName(over).isEmpty())
                                problems << then + QStringLiteral(": the dialog has no name");
                            keyboardInFirstField(then, over);
                            audit(then, over);
                            enterInFields(then, over);
                            escapeCloses(then);
                        }
                        for (int i = 0; i < 4 && !KitModal::openContents().isEmpty(); ++i)
                            KitModal::close(KitModal::openContents().last());
                        settle(nullptr);
                    }
                    backTo(home);
                }
            }
            if (home)
                tabs->setIndex(first);
            settle(home);
        }
        std::cout << "Home page tabs used: " << homeTabs << ", sheets of held cards: " << held << "\n";
        EXPECT_GT(homeTabs, 1);
        ASSERT_TRUE(home) << "the home page went";
        auto *frame = home->findChild<CustomAppBar *>();
        ASSERT_TRUE(frame);
        // The drawer, opened from the keyboard with the menu button.
        const auto openDrawer = [&] {
            pressEnter(frame->leftButton());
            return testutil::waitUntil([&] { return frame->isDrawerOpen(); }, testutil::scaledWaitMs(3000));
        };
        ASSERT_TRUE(openDrawer());
        settle(frame->drawer());
        audit(QStringLiteral("the drawer"), frame->drawer());
        // With QUORVALE_SAMPLE_SHOTS, a picture of the open drawer in the small and the large window.
        shoot(QStringLiteral("drawer"));
        QStringList menus;
        for (QWidget *row : frame->drawer()->findChildren<QWidget *>(QStringLiteral("drawerMenuEntry")))
            menus << row->accessibleName();
        EXPECT_FALSE(menus.isEmpty());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_FALSE(frame->isDrawerOpen()) << "Escape left the drawer open";
        EXPECT_EQ(QApplication::focusWidget(), frame->leftButton()) << "the keyboard did not go back to the menu button";

        int visited = 0;
        for (const QString &menu : std::as_const(menus)) {
            if (!backTo(home) || !openDrawer())
                break;
            QWidget *row = nullptr;
            for (QWidget *r : frame->drawer()->findChildren<QWidget *>(QStringLiteral("drawerMenuEntry")))
                if (r->accessibleName() == menu)
                    row = r;
            if (!row)
                continue;
            const QString label = QStringLiteral("drawer > ") + menu;
            const QPointer<QWidget> under = topDialog();
            pressEnter(row);
            // An entry opens its page, or a notice over the drawer (the role's record missing).
            testutil::waitUntil([&] { return nav.currentPage() != home.data() || topDialog() != under.data(); },
                                testutil::scaledWaitMs(3000));
            if (nav.currentPage() == home.data()) {
                escapeCloses(label);
                continue;
            }
            const QPointer<QWidget> group = nav.currentPage();
            ++visited;
            settle(group);
            if (!group)
                continue;
            if (nav.currentRoute() != QLatin1String("/MenuOptions")) { // a menu that is a page
                if (!seen.contains(nav.currentRoute())) {
                    seen.insert(nav.currentRoute());
                    usePage(label, group);
                }
                continue;
            }
            audit(label, group);
            QStringList tiles;
            for (QWidget *w : group->findChildren<QWidget *>())
                if (w->isVisible() && w->parentWidget() && w->parentWidget()->inherits("MenuGrid") && KitAccessibility::isPressable(w))
                    tiles << page_tour::spokenName(w);
            for (const QString &tile : std::as_const(tiles)) {
                if (!backTo(group))
                    break;
                QWidget *t = nullptr;
                for (QWidget *w : group->findChildren<QWidget *>())
                    if (w->isVisible() && w->parentWidget() && w->parentWidget()->inherits("MenuGrid") && page_tour::spokenName(w) == tile)
                        t = w;
                if (!t)
                    continue;
                const QString at = label + QStringLiteral(" > ") + tile;
                const QPointer<QWidget> under = topDialog();
                pressEnter(t);
                // A tile opens its page, the page saying this version lacks it, or the notice
                // "Permission needed" over the menu.
                testutil::waitUntil([&] { return nav.currentPage() != group.data() || topDialog() != under.data(); },
                                    testutil::scaledWaitMs(3000));
                if (nav.currentPage() == group.data()) {
                    escapeCloses(at);
                    continue;
                }
                const QString route = nav.currentRoute();
                if (topDialog()) {
                    escapeCloses(at);
                    continue;
                }
                ++visited;
                if (seen.contains(route))
                    continue;
                seen.insert(route);
                usePage(at + QStringLiteral(" (") + route + QLatin1Char(')'), nav.currentPage());
            }
        }
        std::cout << "Pages opened from the drawer: " << visited << ", dialogs opened over a dialog: " << overDialogs
                  << ", suggestion fields and choosers filled: " << suggested << "\n";
        EXPECT_GT(visited, 3);
        if (person.roleId == QLatin1String("1")) { // an administrator's pages have dialogs that open dialogs
            EXPECT_GT(overDialogs, 0);
        }
        // The pages no menu of the sample school leads to, opened by name as other pages open them:
        // Enter in their text fields as well.
        const Tour tour = visitEveryPage([&](const QString &label, QWidget *page) {
            settle(page);
            if (nav.currentPage() == page)
                enterInFields(label, page);
        });
        EXPECT_GT(tour.visited, 100);
        EXPECT_EQ(problems.join(QLatin1Char('\n')).toStdString(), "");
    }

    // Pages meant for a role, opened by name (as a link inside another page opens them) with the
    // school's menu read: each opens for the accounts its rule or the school's menu gives it to;
    // every other account gets "Permission needed" and nothing is sent to the school for it.
    void pagesMeantForARoleOpenOnlyForTheirAccounts() {
        const struct {
            const char *route;
            QStringList opens; // the accounts (tourist labels) it opens for
        } cases[] = {
            {"/addNotesPage", {"Principal", "Teacher"}},
            {"/AddNotesPageImproved", {"Principal", "Teacher"}},
            {"/permissionSlipPage", {"Principal", "Teacher"}},
            {"/rollCallPage", {"Principal", "Teacher"}},
            {"/roleManagement", {"Principal"}},
            {"/fees_history", {"Principal", "Parent"}},
            {"/accounting_dashboard", {"Principal", "Finance"}}, // the finance officer by the school's menu
            {"/CreateActivity", {"Principal", "Teacher", "Coach"}}, // the coach by the school's menu
            // The hostel's administration and duty rota: its staff.
            {"/koshuisAdmin", {"Principal", "Teacher"}},
            {"/hostelStaffDuty", {"Principal", "Teacher"}},
            // The driver panel's own: the boarding scanner and the bus management dashboard, open to
            // every account (the bus pages carry no rule), the driver's among them.
            {"/bus-scanner", {"Principal", "Teacher", "Parent", "Learner", "Finance", "Coach", "Driver"}},
            {"/bus-management", {"Principal", "Teacher", "Parent", "Learner", "Finance", "Coach", "Driver"}},
        };
        Navigator &nav = Navigator::instance();
        fireAndForget(nav.offAllNamed(QStringLiteral("/homeSR")), "home");
        ASSERT_TRUE(testutil::waitUntil([&] { return nav.currentRoute() == QLatin1String("/homeSR"); }));
        testutil::waitForAnswers(testutil::scaledWaitMs(2000));
        const QString label = QString::fromLatin1(GetParam().label);
        for (const auto &c : cases) {
            SCOPED_TRACE(c.route);
            const QString route = QString::fromLatin1(c.route);
            capture->clear();
            fireAndForget(nav.toNamed(route), "open");
            ASSERT_TRUE(testutil::waitUntil([&] { return nav.currentRoute() == route; })) << c.route;
            testutil::waitForAnswers(testutil::scaledWaitMs(1000));
            const bool refused = nav.currentPage()->objectName() == QLatin1String("permissionNeededPage");
            EXPECT_EQ(refused, !c.opens.contains(label));
            if (refused) {
                EXPECT_FALSE(consoleHas(QStringLiteral("📤 Form fields"))) << "a refused page sent a request";
            }
            nav.backUntil(QStringLiteral("/homeSR"));
            testutil::waitUntil([&] { return nav.currentRoute() == QLatin1String("/homeSR"); });
        }
    }

    // Each tile of the home page's Menu tab pressed: the school's menu holds only what it grants the
    // account's role, so none may answer with the notice of a role left without its record ("More
    // Info": ask the administrator to delete the role and request it again) or "Permission needed".
    // Returns the tiles that did, with what they said.
    QStringList tilesRefusedOnTheMenuTab() {
        Navigator &nav = Navigator::instance();
        fireAndForget(nav.offAllNamed(QStringLiteral("/homeSR")), "home");
        if (!testutil::waitUntil([&] { return nav.currentRoute() == QLatin1String("/homeSR"); }))
            return {QStringLiteral("the home page did not open")};
        const QPointer<QWidget> home = nav.currentPage();
        auto *tabs = home->findChild<KTabController *>();
        if (!tabs)
            return {QStringLiteral("the home page has no tabs")};
        tabs->setIndex(tabs->length() - 2); // Menu, before Contact us
        testutil::waitForAnswers(testutil::scaledWaitMs(2000));
        const auto tilesOf = [&] {
            QList<QWidget *> out;
            for (QWidget *w : home->findChildren<QWidget *>())
                if (w->isVisible() && w->parentWidget() && w->parentWidget()->inherits("MenuGrid") && KitAccessibility::isPressable(w))
                    out << w;
            return out;
        };
        QStringList names, refused;
        for (QWidget *t : tilesOf())
            names << page_tour::spokenName(t);
        if (names.isEmpty())
            return {QStringLiteral("the Menu tab shows no tiles")};
        for (const QString &name : std::as_const(names)) {
            if (!home)
                break;
            if (nav.currentPage() != home.data()) {
                nav.backUntil(QStringLiteral("/homeSR"));
                testutil::waitUntil([&] { return nav.currentPage() == home.data(); }, testutil::scaledWaitMs(3000));
            }
            QWidget *tile = nullptr;
            for (QWidget *t : tilesOf())
                if (page_tour::spokenName(t) == name)
                    tile = t;
            if (!tile)
                continue;
            const qsizetype before = KitModal::openContents().size();
            tile->setFocus(Qt::TabFocusReason);
            QTest::keyClick(tile, Qt::Key_Return);
            testutil::waitUntil([&] { return nav.currentPage() != home.data() || KitModal::openContents().size() > before; }, testutil::scaledWaitMs(3000));
            for (QWidget *dialog : KitModal::openContents()) {
                QStringList said;
                for (QLabel *l : dialog->findChildren<QLabel *>())
                    said << l->text();
                const QString text = said.join(QLatin1Char(' '));
                if (text.contains(QLatin1String("Steps to follow")) || text.contains(QLatin1String("Permission needed")))
                    refused << name + QStringLiteral(": ") + text.simplified();
            }
            for (int i = 0; i < 4 && !KitModal::openContents().isEmpty(); ++i)
                KitModal::close(KitModal::openContents().last());
        }
        return refused;
    }

    // Every page opened once, its calls to the sample school checked against what it answers, its
    // layout and names looked at in the small and the large window (and pictured with
    // QUORVALE_SAMPLE_SHOTS).
    void findWhatEveryPageAsksFor() {
        const QString shots = page_tour::shotsFolderOf("QUORVALE_SAMPLE_SHOTS", QStringLiteral("/tmp/sample_shots"));
        QMap<QString, QStringList> unknownByPage;
        sample->takeLog(); // the sign-in's calls belong to no page
        QStringList layout, unnamed, waiting, faint;
        const Tour tour = visitEveryPage([&](const QString &label, QWidget *page) {
            // The page's calls are over once the sample school's log has been quiet for a moment. A
            // list asks for its first page a second after it opens, so a page still showing a spinner
            // is given that long, and its calls are gathered again.
            QStringList log;
            const auto gather = [&] {
                log += sample->takeLog();
                for (int i = 0; i < 20; ++i) {
                    testutil::waitUntil([] { return false; }, 40);
                    const QStringList more = sample->takeLog();
                    if (more.isEmpty())
                        break;
                    log += more;
                }
            };
            // A page may leave while its calls come back (one the account may not use goes back): it
            // is gone then, and there is nothing more to look at.
            const QPointer<QWidget> alive(page);
            const auto gone = [&] {
                page_tour::dropDeleted();
                return !alive;
            };
            gather();
            if (gone())
                return;
            const bool spun = !page_tour::waitingSpinners(page).isEmpty();
            for (const QString &spinner : page_tour::settledSpinners(page))
                waiting << label + QStringLiteral(": ") + spinner;
            if (spun)
                gather();
            if (gone())
                return;
            // A report card without data for the year it opens on (the new year, before its first
            // term ends) is read for the year before, chosen with the keyboard as a person would.
            if (const QPointer<QComboBox> year = page->findChild<QComboBox *>(QStringLiteral("reportCardYear"));
                year && page->findChild<QLabel *>(QStringLiteral("reportCardNoData")) && year->currentIndex() + 1 < year->count()) {
                year->setFocus(Qt::TabFocusReason);
                QTest::keyClick(year, Qt::Key_Down);
                testutil::waitUntil([&] {
                    page_tour::dropDeleted();
                    return gone() || !page->findChild<QLabel *>(QStringLiteral("reportCardNoData"));
                }, testutil::scaledWaitMs(5000));
                gather();
                if (gone())
                    return;
                for (const QString &spinner : page_tour::settledSpinners(page))
                    waiting << label + QStringLiteral(": ") + spinner;
            }
            if (const QStringList unknown = unknownActions(log); !unknown.isEmpty())
                unknownByPage.insert(label, unknown);
            for (const QString &problem : page_tour::settledLayoutProblems(page) + page_tour::shortcutMarkProblems(page) +
                                            page_tour::missingGlyphProblems(page) + page_tour::offCentreIcons(page))
                layout << label + QStringLiteral(": ") + problem;
            if (gone())
                return;
            // The rows and cards built from the records need names as the empty pages' controls do.
            for (const QString &o : page_tour::unnamedControls(page))
                unnamed << label + QStringLiteral(": ") + o;
            for (const QString &o : testutil::accessibilityProblems(page))
                unnamed << label + QStringLiteral(" (audit): ") + o;
            for (const QString &o : testutil::alikeNamedControls(page))
                unnamed << label + QStringLiteral(" (said alike): ") + o;
            // Faint texts that stay: under a loaded machine the page's records may still be coming
            // (an empty list's hint shown until they do), so a page with findings is looked at again
            // once the sample school is quiet.
            const auto settledFaint = [&](const QString &at) {
                // Read on what the user sees: in dark mode, the window with its inversion.
                QStringList found = faintTextsOn(&window(), at);
                if (!found.isEmpty()) {
                    testutil::waitForAnswers(testutil::scaledWaitMs(3000));
                    gather();
                    found = gone() ? QStringList() : faintTextsOn(&window(), at);
                }
                return found;
            };
            faint << settledFaint(label);
            if (gone())
                return;
            if (!shots.isEmpty()) {
                QString stem = label;
                stem.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("_"));
                window().grab().save(shots + QLatin1Char('/') + QLatin1String(GetParam().label) + QLatin1Char('-') + stem + QStringLiteral(".png"));
            }
            // The records in a large window too.
            window().resize(1920, 1080);
            for (int i = 0; i < 3; ++i) // the host's layout hands the page its new size
                QCoreApplication::processEvents();
            if (gone()) {
                window().resize(hostSize);
                return;
            }
            for (const QString &problem : page_tour::settledLayoutProblems(page))
                layout << label + QStringLiteral(" at 1920×1080: ") + problem;
            faint << settledFaint(label + QStringLiteral(" at 1920×1080"));
            if (!shots.isEmpty()) {
                QString stem = label;
                stem.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("_"));
                window().grab().save(shots + QLatin1Char('/') + QLatin1String(GetParam().label) + QLatin1Char('-') + stem + QStringLiteral("-1920.png"));
            }
            window().resize(hostSize);
        });
        if (backendGone)
            return; // failed already, at the page where the sample school went
        QStringList report;
        for (auto it = unknownByPage.cbegin(); it != unknownByPage.cend(); ++it)
            report << it.key() + QStringLiteral(": ") + it.value().join(QStringLiteral(", "));
        std::cout << "Pages opened against the sample school: " << tour.visited << "\n";
        EXPECT_GT(tour.visited, 100);
        EXPECT_EQ(report.join(QLatin1Char('\n')).toStdString(), "");
        EXPECT_EQ(layout.join(QLatin1Char('\n')).toStdString(), "");
        EXPECT_EQ(unnamed.join(QLatin1Char('\n')).toStdString(), "");
        EXPECT_EQ(waiting.join(QLatin1Char('\n')).toStdString(), "");
        EXPECT_EQ(faint.join(QLatin1Char('\n')).toStdString(), "");
    }

    static inline SampleBackendProcess *sample = nullptr;
};
} // namespace sample_tour_test

using namespace sample_tour_test;

TEST_P(SampleTourTest, EveryPageFindsWhatItAsksForInTheSampleSchool) {
    ASSERT_TRUE(sample);
    findWhatEveryPageAsksFor();
}

// The learner information page shows the staff the learner chosen for it: its name and admission
// number as the school holds them, not the card of no learner.
TEST_P(SampleTourTest, TheLearnerInformationPageShowsTheLearnerChosen) {
    ASSERT_TRUE(sample);
    if (person.roleId != QLatin1String("1") && person.roleId != QLatin1String("2"))
        GTEST_SKIP() << "the staff choose learners from their classes";
    const LearnersModal chosen = Di::find<ClassController>().selectedLearner.get();
    ASSERT_FALSE(chosen.fullName.isEmpty()) << "no learner " << routeValue(QStringLiteral("learnerId")).toStdString() << " chosen";
    ASSERT_FALSE(chosen.toelatingsnommer.isEmpty());
    Navigator &nav = Navigator::instance();
    fireAndForget(nav.toNamed(QStringLiteral("/LearnerInfo"), RouteArgs(), false), "open");
    ASSERT_TRUE(testutil::waitUntil([&] { return nav.currentRoute() == QLatin1String("/LearnerInfo"); }));
    const KCardName *card = nav.currentPage()->findChild<KCardName *>(QStringLiteral("learnerInfoCard"));
    ASSERT_TRUE(card);
    EXPECT_EQ(card->accessibleName(), chosen.fullName);
    const QStringList shown = card->lineTexts();
    EXPECT_TRUE(shown.contains(chosen.fullName)) << shown.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(shown.contains(chosen.toelatingsnommer)) << shown.join(QStringLiteral(" | ")).toStdString();
}

// The learner editor the tours open is the chosen learner's, as the learner dialog's "Replace
// Photo" opens it: not empty name fields, as no staff member ever sees it.
TEST_P(SampleTourTest, TheLearnerEditorShowsTheLearnerChosen) {
    ASSERT_TRUE(sample);
    if (person.roleId != QLatin1String("1") && person.roleId != QLatin1String("2"))
        GTEST_SKIP() << "the staff edit learners from their classes";
    const LearnersModal chosen = Di::find<ClassController>().selectedLearner.get();
    ASSERT_FALSE(chosen.name.isEmpty()) << "no learner " << routeValue(QStringLiteral("learnerId")).toStdString() << " chosen";
    Navigator &nav = Navigator::instance();
    fireAndForget(nav.toNamed(QStringLiteral("/EditLearner"), RouteArgs(), false), "open");
    ASSERT_TRUE(testutil::waitUntil([&] { return nav.currentRoute() == QLatin1String("/EditLearner"); }));
    const KTextField *name = nav.currentPage()->findChild<KTextField *>(QStringLiteral("editLearnerName"));
    const KTextField *surname = nav.currentPage()->findChild<KTextField *>(QStringLiteral("editLearnerSurname"));
    ASSERT_TRUE(name && surname);
    EXPECT_EQ(name->text(), chosen.name);
    EXPECT_EQ(surname->text(), chosen.surname);
}

// The manual timetable the tours open is the teacher's own, as the class menu opens it from the
// teacher's class: their name in the title and their timetable read, not "No teacher selected".
TEST_P(SampleTourTest, TheManualTimetableShowsTheTeachersOwn) {
    ASSERT_TRUE(sample);
    if (person.roleId != QLatin1String("1") && person.roleId != QLatin1String("2"))
        GTEST_SKIP() << "only staff have a teacher record and classes to time";
    const TeachersModel own = Di::find<UserController>().teacherRecord.get();
    ASSERT_FALSE(own.id.isEmpty() || own.fullName.isEmpty()) << "no teacher record for " << person.linkToUser.toStdString();
    Navigator &nav = Navigator::instance();
    fireAndForget(nav.toNamed(QStringLiteral("/TimeTableManualPage"), RouteArgs(), false), "open");
    ASSERT_TRUE(testutil::waitUntil([&] { return nav.currentRoute() == QLatin1String("/TimeTableManualPage"); }));
    QPointer<TimeTableManualPage> page = qobject_cast<TimeTableManualPage *>(nav.currentPage());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->titleText(), QStringLiteral("Teacher Timetable - ") + own.fullName);
    ASSERT_TRUE(testutil::waitUntil([&] { return !page || page->hasGrid() || !page->failureText().isEmpty(); }, testutil::scaledWaitMs(10000)));
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->hasGrid()) << page->failureText().toStdString();
}

// The bank reconciliation the tours open is of one of the school's bank accounts, as the bank
// accounts page opens it: the account's name and its bank lines shown, not "No bank account
// selected".
TEST_P(SampleTourTest, TheBankReconciliationShowsTheAccountsLines) {
    ASSERT_TRUE(sample);
    if (person.roleId != QLatin1String("1") && person.roleId != QLatin1String("7"))
        GTEST_SKIP() << "the school's books are its administrators' and finance officers'";
    ASSERT_TRUE(bankAccount.is_object()) << "no bank account at " << person.schoolId.toStdString();
    const QString name = TypeUtil::textOrNull(TypeUtil::field(bankAccount, "account_name"));
    ASSERT_FALSE(name.isEmpty());
    const RouteEntry *entry = nullptr;
    for (const RouteEntry &e : appPages().entries())
        if (e.name == QLatin1String(kReconciliationRoute))
            entry = &e;
    ASSERT_TRUE(entry);
    Navigator &nav = Navigator::instance();
    fireAndForget(nav.toNamed(QLatin1String(kReconciliationRoute), argsFor(*entry), false), "open");
    ASSERT_TRUE(testutil::waitUntil([&] { return nav.currentRoute() == QLatin1String(kReconciliationRoute); }));
    QPointer<BankReconciliationPage> page = qobject_cast<BankReconciliationPage *>(nav.currentPage());
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->findChild<QWidget *>(QStringLiteral("noBankAccount")));
    ASSERT_TRUE(page->table());
    ASSERT_TRUE(testutil::waitUntil([&] { return !page || (!page->isLoading() && page->table()->model()->rowCount() > 0); },
                                    testutil::scaledWaitMs(10000)));
    ASSERT_TRUE(page);
    QStringList texts;
    for (const QLabel *l : page->findChildren<QLabel *>())
        texts << l->text();
    EXPECT_TRUE(texts.contains(name)) << texts.join(QStringLiteral(" | ")).toStdString();
    // Each line with its date and amount, as the sample school's books hold them.
    const QAbstractItemModel *lines = page->table()->model();
    for (int row = 0; row < lines->rowCount(); ++row) {
        EXPECT_FALSE(lines->index(row, 1).data().toString().isEmpty()) << "line " << row << " has no date";
        EXPECT_FALSE(lines->index(row, 4).data().toString().isEmpty()) << "line " << row << " has no amount";
    }
}

// The marking page the tours open finds its learner's script on its paper, for the school's staff
// (the others are not let in): a learner of another class is "not found" there.
TEST_P(SampleTourTest, TheMarkingPageOpensALearnerOnItsPaper) {
    ASSERT_TRUE(sample);
    if (person.roleId != QLatin1String("1") && person.roleId != QLatin1String("2"))
        GTEST_SKIP() << "the marking page is the staff's";
    const int paper = routeValueOf(QLatin1String(kMarkRoute), QStringLiteral("assessmentId")).toInt();
    const int learner = routeValueOf(QLatin1String(kMarkRoute), QStringLiteral("learnerId")).toInt();
    const std::optional<AssessmentLearner> script = testutil::await(AssessmentService::fetchLearnerScript(paper, learner));
    ASSERT_TRUE(script) << "no script of learner " << learner << " on paper " << paper << " at " << person.schoolId.toStdString();
    EXPECT_EQ(script->learnerId, learner);
    EXPECT_FALSE(script->learnerFullName.isEmpty());
}

// Every button of every page pressed once with the sample school's records (the rows and cards they
// build have buttons of their own): nothing may crash, hang or stay open.
TEST_P(SampleTourTest, EveryButtonCanBePressed) {
    ASSERT_TRUE(sample);
    pressEveryButtonOnEveryPage();
}

// Every page the drawer leads to, and the home page, used from the keyboard alone (see
// useTheDrawerAndItsPagesWithTheKeyboard).
TEST_P(SampleTourTest, TheDrawerAndItsPagesCanBeUsedWithTheKeyboard) {
    ASSERT_TRUE(sample);
    useTheDrawerAndItsPagesWithTheKeyboard();
}

// Every tile the school's menu offers the account opens for it (see tilesRefusedOnTheMenuTab).
TEST_P(SampleTourTest, EveryTileOfTheMenuOpensForTheRoleItIsOfferedTo) {
    ASSERT_TRUE(sample);
    EXPECT_EQ(tilesRefusedOnTheMenuTab().join(QLatin1Char('\n')).toStdString(), "");
}

// Pages meant for a role, opened by name (as a link inside another page opens them) with the
// school's menu read: each opens for the accounts its rule or the school's menu gives it to;
// every other account gets "Permission needed" and nothing is sent to the school for it.
TEST_P(SampleTourTest, PagesMeantForARoleOpenOnlyForTheAccountsTheyAreMeantFor) {
    ASSERT_TRUE(sample);
    pagesMeantForARoleOpenOnlyForTheirAccounts();
}

INSTANTIATE_TEST_SUITE_P(SampleAccounts, SampleTourTest, ::testing::ValuesIn(kTourists),
                         [](const ::testing::TestParamInfo<Tourist> &i) { return std::string(i.param.label); });

// The other roles of the sample school's accounts go round the keyboard tour only.
class SampleKeyboardTourTest : public SampleTourTest {};

TEST_P(SampleKeyboardTourTest, TheDrawerAndItsPagesCanBeUsedWithTheKeyboard) {
    ASSERT_TRUE(sample);
    useTheDrawerAndItsPagesWithTheKeyboard();
}

// The bus driver, with the same table: the driver panel's pages open, the staff's, the parents'
// and the finance pages give "Permission needed".
TEST_P(SampleKeyboardTourTest, PagesMeantForARoleOpenOnlyForTheAccountsTheyAreMeantFor) {
    ASSERT_TRUE(sample);
    if (QLatin1String(GetParam().label) != QLatin1String("Driver"))
        GTEST_SKIP() << "the table names the driver among these accounts only";
    pagesMeantForARoleOpenOnlyForTheirAccounts();
}

// The new teacher's role has no record at the school yet: the menu's tiles say how to have it
// made again, and the other roles' tiles open.
TEST_P(SampleKeyboardTourTest, EveryTileOfTheMenuOpensForTheRoleItIsOfferedTo) {
    ASSERT_TRUE(sample);
    const QStringList refused = tilesRefusedOnTheMenuTab();
    if (QLatin1String(GetParam().label) == QLatin1String("TeacherOnly")) {
        ASSERT_FALSE(refused.isEmpty());
        EXPECT_TRUE(refused.first().contains(QLatin1String("Steps to follow"))) << refused.first().toStdString();
        return;
    }
    EXPECT_EQ(refused.join(QLatin1Char('\n')).toStdString(), "");
}

// Their pages pictured too, when pictures are asked for: the suite leaves their page tour out for
// time.
TEST_P(SampleKeyboardTourTest, EveryPageFindsWhatItAsksForInTheSampleSchool) {
    ASSERT_TRUE(sample);
    if (page_tour::shotsFolderOf("QUORVALE_SAMPLE_SHOTS", QStringLiteral("/tmp/sample_shots")).isEmpty())
        GTEST_SKIP() << "pictures of these roles' pages are taken with QUORVALE_SAMPLE_SHOTS";
    findWhatEveryPageAsksFor();
}

INSTANTIATE_TEST_SUITE_P(OtherRoles, SampleKeyboardTourTest, ::testing::ValuesIn(kKeyboardTourists),
                         [](const ::testing::TestParamInfo<Tourist> &i) { return std::string(i.param.label); });
