// The roll-call screens as a person sees them at the smallest and a large window: every control has
// a name, and every text (a filled button's label on its fill too) reads at 4.5:1 on what is behind
// it but for the palette's own colours listed below.
#include <gtest/gtest.h>

#include "answers_util.h"

#include <QDir>

#include "accessibility_audit.h"
#include "classroom_world.h"
#include "core/async.h"
#include "core/clock.h"
#include "ui/navigator.h"
#include "views/classroom/class_permission_slip_form.h"
#include "views/classroom/learner_sheet.h"
#include "views/classroom/mark_absent_page.h"
#include "views/classroom/permission_slip_page.h"
#include "views/classroom/roll_call_page.h"
#include "views/classroom/rollcall_scan_page.h"

// One test walks the roll-call screens in turn against scripted backend answers and gathers what
// it finds as lines of text, so a finding on one screen does not stop the screens after it.
// audit() measures the widget top() gives it at two window sizes, and the test compares all the
// lines with an empty string at the end. The screens share one host window and the Navigator
// singleton, so each has to be shown before it is audited.
class RollCallScreensAudit : public ClassroomWorld {
protected:
    void SetUp() override {
        ClassroomWorld::SetUp();
        // A fixed Wednesday morning, so what is drawn from Clock does not change from run to run.
        Clock::setManual(QDateTime(QDate(2026, 3, 11), QTime(10, 0)));
        showAppOn(host, 800, 600);
        backend.reply("getClassesTypes", ok(Json::array()));
        backend.reply("getAllDiscipline", ok(Json::array()));
        backend.reply("getDailyActivitiesRange", ok(Json::array()));
        backend.reply("SAMS_getAbsentReasonsDropdown", ok(Json::array({Json{{"ID", "1"}, {"ReasonID", "4"}, {"Reason", "Illness"}},
                                                                         Json{{"ID", "2"}, {"ReasonID", "9"}, {"Reason", "Dentist"}}})));
        // The learners differ in state: 11 has a roll call, 12 is absent, 13 has neither flag. The
        // test picks them by these IDs.
        backend.reply("getChildrenDetails",
                      ok(Json::array({Json{{"ID", "11"}, {"FullName", "Zoe Steyn"}, {"Toelatingsnommer", "1101"}, {"_isHasRollCall", true}},
                                      Json{{"ID", "12"}, {"FullName", "Kagiso Radebe"}, {"Toelatingsnommer", "1102"}, {"_isAbsent", true}},
                                      Json{{"ID", "13"}, {"FullName", "Anele Mthembu"}, {"Toelatingsnommer", "1103"}}})));
    }
    void TearDown() override {
        // The navigator and the clock outlive the fixture, so both are put back here or the next
        // test would start with this one's.
        Navigator::instance().resetForTests();
        Clock::reset();
        ClassroomWorld::TearDown();
    }
    // Known exceptions, each a colour of the palette (the owner's to change, not a screen's).
    static bool isPaletteColour(const QString &screen, const QString &finding) {
        static const QList<QPair<QString, QString>> known = {
            {"sheet", "\"ZS\""},       // white initials on the avatar's blue
            {"sheet", "\"Not Sure\""}, // the status chip's green on its tint
        };
        // The screen must match too: "ZS" passes on "sheet" but is reported on "rollcall". The
        // text is matched whole, up to " at "; the ratio after it is not compared.
        for (const auto &[s, text] : known)
            if (s == screen && finding.startsWith(text + QStringLiteral(" at ")))
                return true;
        return false;
    }
    // An open overlay wins over the page beneath it, which is still the current page. May return
    // null.
    QWidget *top() {
        EXPECT_TRUE(testutil::waitForAnswers());
        return Navigator::instance().isOverlayOpen() ? Navigator::instance().topWidget() : Navigator::instance().currentPage();
    }
    // Problems of what is shown now, at both sizes; a picture of each when asked for.
    QStringList audit(const QString &name) {
        QStringList out;
        for (const QSize size : {QSize(800, 600), QSize(1920, 1080)}) {
            // Resized before top() waits, so what is measured has the new size.
            host.resize(size);
            QWidget *shown = top();
            // Replaces the lines gathered so far; being a line itself, it still fails the final
            // comparison.
            if (!shown)
                return {name + ": nothing shown"};
            // Unset, no pictures are written; set, "rollcall" gives rollcall-800.png and
            // rollcall-1920.png.
            const QString dir = qEnvironmentVariable("QUORVALE_AUDIT_SHOTS");
            if (!dir.isEmpty()) {
                QDir().mkpath(dir);
                host.grab().save(dir + QStringLiteral("/%1-%2.png").arg(name).arg(size.width()));
            }
            for (const QString &p : testutil::faintTexts(&host, shown))
                if (!isPaletteColour(name, p))
                    out << QStringLiteral("%1 %2: faint %3").arg(name).arg(size.width()).arg(p);
            // A filled button's label on its own fill (faintTexts leaves those out).
            for (const testutil::FaintText &t : testutil::faintTextList(&host, shown))
                if (t.button)
                    out << QStringLiteral("%1 %2: faint button \"%3\" at %4:1").arg(name).arg(size.width()).arg(t.text).arg(t.ratio, 0, 'f', 2);
            for (const QString &p : testutil::accessibilityProblems(shown))
                out << QStringLiteral("%1 %2: %3").arg(name).arg(size.width()).arg(p);
        }
        // The next screen opens at the small size again, as the first did.
        host.resize(800, 600);
        return out;
    }
    QWidget host;
};

TEST_F(RollCallScreensAudit, EveryScreenReadsAndNamesItsControls) {
    QStringList problems;
    fireAndForget(Navigator::instance().offAllNamed("/ClassManagementPage"), "class page");
    ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().currentPage() != nullptr; }));
    fireAndForget(Navigator::instance().toNamed("/rollCallPage"), "roll call");
    // Being the current page is not enough: before the session has loaded, the audit would miss
    // the learners.
    ASSERT_TRUE(testutil::waitUntil([] {
        auto *p = qobject_cast<RollCallPage *>(Navigator::instance().currentPage());
        return p && p->session()->loaded();
    }));
    problems << audit("rollcall");

    const QList<LearnersModal> some = {inList("11"), inList("12")};
    fireAndForget(Navigator::instance().push([some] { return new MarkAbsentPage(some, false); }), "mark absent");
    ASSERT_TRUE(testutil::waitUntil([] { return qobject_cast<MarkAbsentPage *>(Navigator::instance().currentPage()); }));
    problems << audit("markabsent");

    // Set before the page opens, as the route is given no learners.
    classes->selectedLearners.set(some);
    fireAndForget(Navigator::instance().offAllNamed("/permissionSlipPage"), "slip page");
    ASSERT_TRUE(testutil::waitUntil([] { return qobject_cast<PermissionSlipPage *>(Navigator::instance().currentPage()); }));
    problems << audit("slippage");

    // A failed ASSERT ends the test before the final comparison, so the findings so far are
    // printed here.
    ASSERT_TRUE(ClassPermissionSlipForm::open({learner("11", "Zoe", "Steyn", "1101"), learner("13", "Anele", "Mthembu", "1103")})) << problems.join("\n").toStdString();
    ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().isOverlayOpen(); }));
    problems << audit("slipform");
    // Clears the slip form's overlay, which top() would otherwise prefer to the scan page.
    Navigator::instance().resetForTests();
    showAppOn(host, 800, 600);

    // With no class selected and no class id passed, the scan page opens in At School mode, with
    // no period to pick first.
    classes->selectedClass.set(ClassesModel{});
    fireAndForget(Navigator::instance().offAllNamed("/rollcallScan"), "scan");
    ASSERT_TRUE(testutil::waitUntil([] {
        auto *p = qobject_cast<RollcallScanPage *>(Navigator::instance().currentPage());
        return p && p->isReady();
    }));
    problems << audit("scan");

    // Opens over the scan page. Learner 11 is Zoe Steyn, hence the "ZS" among the known
    // exceptions.
    LearnerSheet::showLearnerManagementDialog(inList("11"));
    ASSERT_TRUE(testutil::waitUntil([] { return Navigator::instance().isOverlayOpen(); }, testutil::scaledWaitMs(15000)));
    problems << audit("sheet");
    // Compared as text, so a failure prints each finding and not just a count.
    EXPECT_EQ(problems.join("\n").toStdString(), "");
}

