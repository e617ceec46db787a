// Every page opened against the sample school that `make run` serves, as each of its accounts (the
// principal at the high school and as the primary school's teacher, a parent, a learner): a page
// that asks for something the sample school does not answer would show an empty screen, or
// refuse a save, where a person trying the program expects records. With QUORVALE_SAMPLE_SHOTS
// set, a picture of every page at 800×600 and at 1920×1080 ("-1920") goes to /tmp/sample_shots (or
// the absolute folder it names). QUORVALE_SAMPLE_THEME=dark tours the pages in dark mode (inside the
// window's dark-mode overlay, as the program shows them); QUORVALE_SAMPLE_LANGUAGE=af or zu in that
// language.
#include <gtest/gtest.h>

#include <QDir>
#include <QMap>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <iostream>
#include <memory>

#include "../../tools/sample_backend/sample_school.h"
#include "accessibility_audit.h"
#include "controllers/settings/localization_controller.h"
#include "controllers/settings/theme_controller.h"
#include "core/settings.h"
#include "page_tour.h"
#include "services/identity/user_service.h"
#include "sample_backend_process.h"
#include "widgets/kit_env.h"
#include "widgets/settings/dark_mode.h"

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
};

void PrintTo(const Tourist &t, std::ostream *os) { *os << t.label; }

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
        EXPECT_FALSE(teacher.name.isEmpty()) << "no teacher record for " << person.linkToUser.toStdString();
    }

    // Records the sample school holds, so those pages show them: the principal's Term 1 algebra
    // test and its first learner (of Maths 10A) (at the parent's school, the learner of the sample parent).
    QString routeValue(const QString &name) const override {
        if (name == QLatin1String("id") || name == QLatin1String("assessmentId"))
            return QStringLiteral("31");
        if (name == QLatin1String("learnerId"))
            return person.schoolId == QLatin1String("502") ? QStringLiteral("7003") : QStringLiteral("5085");
        return PageTourTest::routeValue(name);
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
                       .arg(f.ink.name(), f.behind.name());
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

    static inline SampleBackendProcess *sample = nullptr;
};
} // namespace sample_tour_test

using namespace sample_tour_test;

TEST_P(SampleTourTest, EveryPageFindsWhatItAsksForInTheSampleSchool) {
    ASSERT_TRUE(sample);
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
            QStringList found = faintTextsOn(&host, at);
            if (!found.isEmpty()) {
                testutil::waitUntil([] { return false; }, 100);
                gather();
                found = gone() ? QStringList() : faintTextsOn(&host, at);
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

// Every button of every page pressed once with the sample school's records (the rows and cards they
// build have buttons of their own): nothing may crash, hang or stay open.
TEST_P(SampleTourTest, EveryButtonCanBePressed) {
    ASSERT_TRUE(sample);
    pressEveryButtonOnEveryPage();
}

INSTANTIATE_TEST_SUITE_P(SampleAccounts, SampleTourTest, ::testing::ValuesIn(kTourists),
                         [](const ::testing::TestParamInfo<Tourist> &i) { return std::string(i.param.label); });
