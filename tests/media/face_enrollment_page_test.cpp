// The face enrolment page's pass with a fake enroller: who is enrolled, who failed, Stop half
// way, the single sync at the end, and a missing face model said plainly.
#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <atomic>

#include "backend_test.h"
#include "turn_watch.h"
#include "controllers/learners/class_controller.h"
#include "controllers/settings/theme_controller.h"
#include "accessibility_audit.h"
#include "core/async.h"
#include "core/di.h"
#include "services/media/face_embedding_store.h"
#include "stores/box_db.h"
#include "ui/navigator.h"
#include "core/settings.h"
#include "utils/image_cache/disk_image_cache.h"
#include "utils/urls.h"
#include "views/media/face_enrollment_page.h"
#include "widgets/input/person_list_view.h"
#include "widgets/static/loading_indicator.h"
#include "widgets/settings/dark_mode.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"

namespace face_enrollment_page_test_detail {
class FakeEnroller : public FaceEnroller {
public:
    QCoro::Task<> init() override { co_return; }
    bool modelReady() const override { return model; }
    QCoro::Task<QSet<qint64>> enrolledLearners() override { co_return enrolled; }
    QCoro::Task<bool> enrollFromPhoto(qint64 id, qint64 sid, QString url) override {
        calls << QStringLiteral("%1@%2 %3").arg(id).arg(sid).arg(url);
        if (onEnroll)
            onEnroll();
        co_return model && !failing.contains(id);
    }
    QCoro::Task<> fullSync() override {
        ++syncs;
        co_return;
    }
    QCoro::Task<> dispose() override { co_return; }

    bool model = true;
    QSet<qint64> enrolled, failing;
    QStringList calls;
    std::function<void()> onEnroll;
    int syncs = 0;
};
} // namespace face_enrollment_page_test_detail

using face_enrollment_page_test_detail::FakeEnroller;

class FaceEnrollmentPageTest : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        signIn();
        Di::put<ClassController>();
        Json learners = Json::array();
        learners.push_back(Json{{"ID", "1001"}, {"Name", "Thandi"}, {"Surname", "Mokoena"}, {"Toelatingsnommer", "A012"}});
        learners.push_back(Json{{"ID", "1002"}, {"FullName", "Pieter van Wyk"}, {"Toelatingsnommer", "A013"}});
        learners.push_back(Json{{"ID", "1003"}, {"Name", "Ayesha 012"}, {"Surname", "Patel"}});
        learners.push_back(Json{{"ID", "X9"}, {"Name", "Odd"}, {"Surname", "Record"}});
        backend.reply("getAllLearners", Json{{"success", true}, {"data", learners}});
        fake->enrolled = {1001};
    }
    FaceEnrollmentPage &open() {
        page = std::make_unique<FaceEnrollmentPage>(fake);
        EXPECT_TRUE(testutil::waitUntil([&] { return !page->isLoading(); }));
        return *page;
    }
    void TearDown() override {
        page.reset();
        PersonListView::setPhotoSource(nullptr);
        BackendTest::TearDown();
    }
    QString text(const char *name) const { return page->findChild<QLabel *>(QString::fromLatin1(name))->text(); }
    QString button() const { return page->findChild<QPushButton *>(QStringLiteral("enrollAllButton"))->text(); }
    // A learner's photo address at school 77, in the session signed in.
    QString photo(const char *id) const {
        return URLS::keyAssets() + QStringLiteral("/images/channels/77/Fotos/") + QString::fromLatin1(id) + QStringLiteral(".jpg?token=") +
               QString::fromLatin1(kToken);
    }

    std::shared_ptr<FakeEnroller> fake = std::make_shared<FakeEnroller>();
    std::unique_ptr<FaceEnrollmentPage> page;
};

TEST_F(FaceEnrollmentPageTest, PassEnrolsTheOthersCountsFailuresAndSyncsOnceAtTheEnd) {
    using S = FaceEnrollmentPage::EnrollStatus;
    fake->failing = {1003};
    FaceEnrollmentPage &p = open();
    EXPECT_EQ(text("enrolledBadge"), "1 / 4");
    EXPECT_EQ(button(), "Enroll All from Photos");
    QStringList atStart;
    fake->onEnroll = [&] {
        if (atStart.isEmpty())
            atStart << button();
    };
    await(p.enrollAll());
    EXPECT_EQ(atStart, QStringList{"Stop (0/3)"});
    // The enrolled learner is skipped, the one whose ID is no number only counted.
    EXPECT_EQ(fake->calls, (QStringList{"1002@77 " + photo("A013"), "1003@77 " + photo("1003")}));
    EXPECT_EQ(p.status("1001"), S::Enrolled);
    EXPECT_EQ(p.status("1002"), S::Enrolled);
    EXPECT_EQ(p.status("1003"), S::Failed);
    EXPECT_EQ(p.statusText("1003"), "No face detected in photo");
    EXPECT_EQ(p.status("X9"), S::NotEnrolled);
    EXPECT_EQ(p.processedCount(), 3);
    EXPECT_EQ(p.failedCount(), 1);
    EXPECT_EQ(fake->syncs, 1);
    EXPECT_FALSE(p.isEnrolling());
    EXPECT_EQ(text("enrolledBadge"), "2 / 4");
    EXPECT_EQ(text("enrollSummary"), "1 of 3 enrolled, 1 failed");
}

// The button carries its mark: a face while it starts a pass, a stop mark while it stops one. It
// was text alone.
TEST_F(FaceEnrollmentPageTest, TheButtonCarriesAFaceMarkOrAStopMark) {
    const auto markOf = [](char16_t codepoint) { return MaterialIcons::pixmap(codepoint, 20, Qt::white).toImage(); };
    const QImage face = markOf(0xe87c), stop = markOf(0xe047);
    FaceEnrollmentPage &p = open();
    auto *enroll = p.findChild<QPushButton *>(QStringLiteral("enrollAllButton"));
    const auto shown = [enroll] { return enroll->icon().pixmap(QSize(20, 20)).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied); };
    EXPECT_EQ(shown(), face.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    QList<QImage> during;
    fake->onEnroll = [&] { during << shown(); };
    await(p.enrollAll());
    ASSERT_FALSE(during.isEmpty());
    for (const QImage &mark : during)
        EXPECT_EQ(mark, stop.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    EXPECT_EQ(shown(), face.convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

// Each learner of a pass changes its row: the list stays where the user had it (scrolled down,
// the keyboard on a learner), not back at the top for every learner enrolled.
TEST_F(FaceEnrollmentPageTest, APassKeepsTheListsScrollAndTheKeyboardsRow) {
    Json learners = Json::array();
    for (int i = 0; i < 30; ++i)
        learners.push_back(Json{{"ID", std::to_string(2001 + i)}, {"Name", "Learner " + std::to_string(i)}, {"Surname", "Dlamini"}});
    backend.reply("getAllLearners", Json{{"success", true}, {"data", learners}});
    FaceEnrollmentPage &p = open();
    p.resize(800, 600);
    p.show();
    auto *list = p.findChild<QListView *>("faceLearnerList");
    ASSERT_TRUE(list);
    ASSERT_EQ(list->model()->rowCount(), 30);
    list->setFocus();
    const QModelIndex row = list->model()->index(20, 0);
    list->setCurrentIndex(row);
    list->scrollTo(row, QAbstractItemView::PositionAtCenter);
    QCoreApplication::processEvents();
    const int scrolled = list->verticalScrollBar()->value();
    ASSERT_GT(scrolled, 0);
    QList<int> rows, scrolls;
    fake->onEnroll = [&] {
        rows << list->currentIndex().row();
        scrolls << list->verticalScrollBar()->value();
    };
    await(p.enrollAll());
    rows << list->currentIndex().row();
    scrolls << list->verticalScrollBar()->value();
    EXPECT_EQ(rows, QList<int>(31, 20));
    EXPECT_EQ(scrolls, QList<int>(31, scrolled));
    EXPECT_EQ(list->currentIndex().data(Qt::AccessibleTextRole).toString(), "Learner 20 Dlamini, Enrolled");
}

// Learners that could not be read (an error status, or a body that is no JSON) are not "0
// learners in class" with "Re-enroll All": the page says so, with Retry, which reads them again.
TEST_F(FaceEnrollmentPageTest, LearnersThatCouldNotBeReadAreSaidToBeSo) {
    for (const bool noAnswer : {false, true}) {
        SCOPED_TRACE(noAnswer ? "server error" : "not JSON");
        if (noAnswer)
            backend.replyRaw("getAllLearners", 500, "Server error", "text/plain");
        else
            backend.replyRaw("getAllLearners", 200, "<html>Fatal error</html>", "text/html");
        FaceEnrollmentPage &p = open();
        auto *failed = p.findChild<QWidget *>("learnersLoadFailed");
        ASSERT_TRUE(failed);
        EXPECT_FALSE(failed->isHidden());
        EXPECT_EQ(failed->findChild<QLabel *>()->text(), "Learners could not be loaded.");
        auto *enroll = p.findChild<QPushButton *>("enrollAllButton");
        EXPECT_TRUE(enroll->isHidden());
        EXPECT_TRUE(p.findChild<QLabel *>("learnerCount")->isHidden());
        EXPECT_TRUE(p.findChild<QLabel *>("enrolledBadge")->isHidden());

        backend.reply("getAllLearners", Json{{"success", true}, {"data", Json::array({Json{{"ID", "1002"}, {"Name", "Pieter"}}})}});
        auto *retry = p.findChild<QAbstractButton *>("learnersRetry");
        ASSERT_TRUE(retry);
        EXPECT_EQ(retry->accessibleName(), "Retry loading learners");
        retry->click();
        ASSERT_TRUE(testutil::waitUntil([&] { return !p.isLoading() && failed->isHidden(); }));
        EXPECT_FALSE(enroll->isHidden());
        EXPECT_EQ(text("learnerCount"), "1 learners in class");
        EXPECT_EQ(button(), "Enroll All from Photos");
        page.reset();
    }
    // The backend's refusal is its word that the school has no learners: none, no failure.
    backend.reply("getAllLearners", Json{{"success", false}, {"desc", "No learners"}});
    FaceEnrollmentPage &p = open();
    EXPECT_TRUE(p.findChild<QWidget *>("learnersLoadFailed")->isHidden());
    EXPECT_EQ(text("learnerCount"), "0 learners in class");
}

// While the learners are read the body is a centred spinner (it was a line of text), and the
// search field carries its search mark.
TEST_F(FaceEnrollmentPageTest, WhileLoadingTheBodyIsASpinnerAndTheSearchHasItsMark) {
    backend.hold("getAllLearners"); // the read stays out while the loading body is looked at
    page = std::make_unique<FaceEnrollmentPage>(fake);
    page->resize(800, 600);
    page->show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(page->isLoading());
    auto *loading = page->findChild<QWidget *>("learnersLoading");
    ASSERT_TRUE(loading);
    EXPECT_TRUE(loading->isVisible());
    auto *spinner = loading->findChild<LoadingIndicator *>();
    ASSERT_TRUE(spinner);
    EXPECT_TRUE(spinner->isSpinning());
    EXPECT_TRUE(page->findChild<QListView *>("faceLearnerList")->isHidden());
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getAllLearners") == 1; }));
    backend.release("getAllLearners");
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->isLoading(); }));
    EXPECT_TRUE(loading->isHidden());

    auto *search = page->findChild<QLineEdit *>(QStringLiteral("faceSearch"));
    ASSERT_TRUE(search);
    EXPECT_EQ(search->placeholderText(), "Search learners...");
    bool mark = false;
    for (const QAction *a : search->actions())
        mark = mark || (!a->icon().isNull() && a->isVisible() && !a->objectName().startsWith(QLatin1String("_q_qlineeditclearaction")));
    EXPECT_TRUE(mark);
}

TEST_F(FaceEnrollmentPageTest, StopLetsTheCurrentLearnerFinishAndStillSyncs) {
    using S = FaceEnrollmentPage::EnrollStatus;
    FaceEnrollmentPage &p = open();
    fake->onEnroll = [&] { p.stopEnrolling(); };
    await(p.enrollAll());
    EXPECT_EQ(fake->calls.size(), 1);
    EXPECT_EQ(p.status("1002"), S::Enrolled);
    EXPECT_EQ(p.status("1003"), S::NotEnrolled);
    EXPECT_EQ(fake->syncs, 1);
    EXPECT_EQ(text("enrollSummary"), "1 of 3 enrolled, 0 failed (stopped)");
    EXPECT_EQ(button(), "Enroll All from Photos");
}

// A pass whose session ends (signed out, another user or school) enrols no further learner and
// does not sync the face data under the session now current.
TEST_F(FaceEnrollmentPageTest, APassEndingInAnotherSessionDoesNotSync) {
    const struct {
        const char *token;
        const char *sid;
    } switches[] = {{"", "77"}, {"tok-NEXT-USER", "77"}, {kToken, "88"}};
    for (const auto &to : switches) {
        SCOPED_TRACE(std::string(to.token) + "@" + to.sid);
        signIn();
        fake->syncs = 0;
        fake->calls.clear();
        fake->enrolled = {1001};
        FaceEnrollmentPage &p = open();
        fake->onEnroll = [&] { signIn(QString::fromLatin1(to.token), QString::fromLatin1(to.sid)); };
        await(p.enrollAll());
        EXPECT_EQ(fake->calls.size(), 1) << fake->calls.join(" | ").toStdString();
        EXPECT_EQ(fake->syncs, 0);
        EXPECT_FALSE(p.isEnrolling());
        fake->onEnroll = nullptr;
    }
}

// Learners read at one school are not enrolled at another: a list that comes after the school
// changed is read again for the new one, and a pass pressed after a change reads the list first.
TEST_F(FaceEnrollmentPageTest, LearnersOfTheLastSchoolAreNeverEnrolledAtTheNext) {
    const Json atEightyEight = Json{{"success", true}, {"data", Json::array({Json{{"ID", "2001"}, {"Name", "Lerato"},
                                                                               {"Toelatingsnommer", "B001"}}})}};
    const auto onlyLerato = [&](FaceEnrollmentPage &p) {
        EXPECT_EQ(text("learnerCount"), "1 learners in class");
        ASSERT_EQ(p.filteredLearners().size(), 1);
        EXPECT_EQ(p.filteredLearners().first().id, "2001");
        fake->calls.clear();
        await(p.enrollAll());
        const QString photo88 = URLS::keyAssets() + QStringLiteral("/images/channels/88/Fotos/B001.jpg?token=") + QString::fromLatin1(kToken);
        EXPECT_EQ(fake->calls, QStringList{"2001@88 " + photo88});
    };
    {
        SCOPED_TRACE("school changed before Enroll All");
        FaceEnrollmentPage &p = open();
        EXPECT_EQ(text("learnerCount"), "4 learners in class");
        signIn(QString::fromLatin1(kToken), QStringLiteral("88"));
        backend.reply("getAllLearners", atEightyEight);
        await(p.enrollAll());
        EXPECT_TRUE(fake->calls.isEmpty()) << fake->calls.join(" | ").toStdString();
        EXPECT_EQ(fake->syncs, 0);
        onlyLerato(p);
        page.reset();
    }
    {
        SCOPED_TRACE("school changed while the list came");
        signIn();
        int reads = 0;
        const Json atSeventySeven = Json{{"success", true}, {"data", Json::array({Json{{"ID", "1002"}, {"Name", "Pieter"}}})}};
        backend.replyWith("getAllLearners", [&](const StandInRequest &) {
            if (++reads == 1) {
                signIn(QString::fromLatin1(kToken), QStringLiteral("88"));
                return StandInReply::json(atSeventySeven);
            }
            return StandInReply::json(atEightyEight);
        });
        FaceEnrollmentPage &p = open();
        EXPECT_EQ(reads, 2);
        onlyLerato(p);
    }
}

TEST_F(FaceEnrollmentPageTest, WithoutTheFaceModelNothingIsClaimedEnrolled) {
    fake->model = false;
    fake->enrolled.clear();
    FaceEnrollmentPage &p = open();
    EXPECT_TRUE(text("enrollSummary").startsWith("The face model is not available"));
    await(p.enrollAll());
    EXPECT_EQ(p.enrolledCount(), 0);
    EXPECT_EQ(p.statusText("1001"), "Face model not available");
    EXPECT_TRUE(text("enrollSummary").endsWith("0 of 4 enrolled, 3 failed"));
}

TEST_F(FaceEnrollmentPageTest, SearchMatchesNameOrAdmissionNumberAndPhotoAddressesStayInTheFolder) {
    FaceEnrollmentPage &p = open();
    page->findChild<QLineEdit *>(QStringLiteral("faceSearch"))->setText("012");
    QStringList shown;
    for (const LearnersModal &l : p.filteredLearners())
        shown << l.id;
    EXPECT_EQ(shown, (QStringList{"1001", "1003"}));
    LearnersModal hostile;
    hostile.id = "5";
    hostile.toelatingsnommer = "../../secret";
    EXPECT_EQ(FaceEnrollmentPage::photoUrl(hostile), photo("..%2F..%2Fsecret"));
}

// The photos are the school staff's and the learner family's to see, so their address carries the
// session, which the image caches leave out of the keys they store.
TEST_F(FaceEnrollmentPageTest, APhotoAddressCarriesTheSessionButItsCacheKeyDoesNot) {
    LearnersModal learner;
    learner.id = "5";
    learner.toelatingsnommer = "A012";
    const QUrl address(FaceEnrollmentPage::photoUrl(learner));
    EXPECT_EQ(QUrlQuery(address).queryItemValue(QStringLiteral("token")), QString::fromLatin1(kToken));
    EXPECT_EQ(DiskImageCache::cacheKeyFor(address), URLS::keyAssets() + QStringLiteral("/images/channels/77/Fotos/A012.jpg"));
}

// A photo address that is neither https nor http to this machine (an active host set to plain
// http elsewhere) is not handed on to be fetched: the row says why, as a failure of the pass.
TEST_F(FaceEnrollmentPageTest, APhotoAddressThatIsNotAllowedIsNotFetchedAndSaidSo) {
    using S = FaceEnrollmentPage::EnrollStatus;
    FaceEnrollmentPage &p = open();
    Settings::setOverride("primary_host", "http://school.example");
    await(p.enrollAll());
    EXPECT_TRUE(fake->calls.isEmpty()) << fake->calls.join(' ').toStdString();
    for (const char *id : {"1002", "1003"}) {
        EXPECT_EQ(p.status(id), S::AddressRefused) << id;
        EXPECT_EQ(p.statusText(id), "Photo address not allowed");
    }
    EXPECT_EQ(p.failedCount(), 2);
    EXPECT_EQ(text("enrollSummary"), "0 of 3 enrolled, 2 failed");
}

TEST_F(FaceEnrollmentPageTest, RowsShowTheLearnersPhotoInACircleOnceItArrives) {
    // Photos arrive when the test lets them; each is a red rectangle.
    QHash<QString, std::function<void()>> waiting;
    QSet<QString> arrived;
    PersonListView::setPhotoSource([&](const QString &url, std::function<void()> ready) {
        QPixmap photo;
        if (arrived.contains(url)) {
            photo = QPixmap(60, 40);
            photo.fill(Qt::red);
        } else {
            waiting.insert(url, std::move(ready));
        }
        return photo;
    });
    open();
    page->resize(480, 640);
    page->show();
    auto *list = page->findChild<QListView *>(QStringLiteral("faceLearnerList"));
    ASSERT_TRUE(list);
    auto shot = [&] { return list->viewport()->grab().toImage(); };
    auto avatarCentre = [&](int row) {
        const QRect r = list->visualRect(list->model()->index(row, 0));
        return QPoint(r.left() + 12 + 22, r.top() + r.height() / 2);
    };
    auto isRed = [](QRgb c) { return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60; };
    ASSERT_TRUE(testutil::waitUntil([&] {
        shot(); // rows ask for their photos as they are painted
        return waiting.contains(photo("A013"));
    }));
    EXPECT_TRUE(waiting.contains(photo("A012")) && waiting.contains(photo("1003")));

    // While loading: the grey person placeholder.
    QImage before = shot();
    EXPECT_FALSE(isRed(before.pixel(avatarCentre(1))));
    EXPECT_GT(qGray(before.pixel(avatarCentre(1))), 120);

    arrived.insert(photo("A013"));
    waiting.take(photo("A013"))();
    ASSERT_TRUE(testutil::waitUntil([&] { return isRed(shot().pixel(avatarCentre(1))); }));
    const QImage after = shot();
    // Clipped round: the corner of the photo's square stays white; other learners still wait.
    const QPoint centre = avatarCentre(1);
    EXPECT_FALSE(isRed(after.pixel(centre + QPoint(-20, -20))));
    EXPECT_TRUE(isRed(after.pixel(centre + QPoint(0, -19))));
    EXPECT_FALSE(isRed(after.pixel(avatarCentre(0))));
    // The enrolled learner's card has the green border, the others a grey one.
    const QRect enrolled = list->visualRect(list->model()->index(0, 0));
    const QRgb green = after.pixel(enrolled.left(), enrolled.center().y());
    EXPECT_GT(qGreen(green), qRed(green) + 40);
    const QRect other = list->visualRect(list->model()->index(2, 0));
    const QRgb grey = after.pixel(other.left(), other.center().y());
    EXPECT_LT(std::abs(qGreen(grey) - qRed(grey)), 20);
    EXPECT_EQ(list->model()->index(1, 0).data(Qt::AccessibleTextRole).toString(), "Pieter van Wyk, Not enrolled");
}

// In dark mode the page is inverted; a learner's photo shows in its true colours all the same.
TEST_F(FaceEnrollmentPageTest, PhotosKeepTheirColoursInDarkMode) {
    PersonListView::setPhotoSource([](const QString &, std::function<void()>) {
        QPixmap photo(60, 40);
        photo.fill(Qt::red);
        return photo;
    });
    auto &theme = Di::putPermanent<ThemeController>();
    open();
    QWidget window;
    auto *overlay = new DarkModeOverlay(page.get(), &window, &window);
    (new QVBoxLayout(&window))->addWidget(overlay);
    window.resize(480, 640);
    window.show();
    auto *list = page->findChild<QListView *>(QStringLiteral("faceLearnerList"));
    ASSERT_TRUE(list);
    const auto avatarCentre = [&] {
        const QRect r = list->visualRect(list->model()->index(1, 0));
        const QImage shot = window.grab().toImage();
        return shot.pixelColor(list->viewport()->mapTo(&window, QPoint(r.left() + 12 + 22, r.top() + r.height() / 2)) *
                               shot.devicePixelRatio());
    };
    EXPECT_EQ(avatarCentre(), QColor(Qt::red));
    theme.themeMode.set(ThemeController::Mode::Dark);
    ASSERT_TRUE(overlay->inverting());
    EXPECT_EQ(avatarCentre().name().toStdString(), QColor(Qt::red).name().toStdString());
    page->setParent(nullptr); // the fixture's own page: the window must not delete it
}

// At 800 x 600 the page's body lies below its bar on white: the list takes the rest of the page,
// and the counts and the outcome of a pass (in their green and red) read on it.
TEST_F(FaceEnrollmentPageTest, TheBodyFillsThePageBelowTheBarAndItsTextsRead) {
    fake->failing = {1003};
    QWidget window;
    showNavigatorOn(window, 800, 600);
    const std::shared_ptr<FakeEnroller> enroller = fake;
    fireAndForget(Navigator::instance().push([enroller] { return new FaceEnrollmentPage(enroller); }), "face enrolment");
    FaceEnrollmentPage *shown = nullptr;
    ASSERT_TRUE(testutil::waitUntil([&] {
        shown = window.findChild<FaceEnrollmentPage *>();
        return shown && !shown->isLoading() && shown->isVisible();
    }));
    shown->findChild<QPushButton *>(QStringLiteral("enrollAllButton"))->click();
    auto *summary = shown->findChild<QLabel *>(QStringLiteral("enrollSummary"));
    ASSERT_TRUE(testutil::waitUntil([&] { return summary->isVisible() && summary->text().contains("failed"); }));
    EXPECT_EQ(summary->text(), "1 of 3 enrolled, 1 failed");
    QWidget *body = summary->parentWidget();
    EXPECT_EQ(testutil::faintTexts(&window, body).join("\n").toStdString(), "");
    // The bar's count badge reads on the bar too.
    const QString badge = shown->findChild<QLabel *>(QStringLiteral("enrolledBadge"))->text();
    EXPECT_FALSE(testutil::faintTexts(&window, shown).join("\n").contains(badge)) << badge.toStdString();
    auto *list = shown->findChild<QListView *>(QStringLiteral("faceLearnerList"));
    const QRect onPage(list->mapTo(&window, QPoint(0, 0)), list->size());
    EXPECT_GT(onPage.bottom(), 560) << "the list ends " << 600 - onPage.bottom() << " px above the window's foot";
    EXPECT_EQ(testutil::accessibilityProblems(shown).join("\n").toStdString(), "");
    Navigator::instance().resetForTests();
}

// The mark of the learner being enrolled is a spinner that turns (it was a ring drawn still), and
// it stops once nobody is being enrolled.
TEST_F(FaceEnrollmentPageTest, TheLearnerBeingEnrolledShowsATurningSpinner) {
    open();
    page->resize(800, 600);
    page->show();
    auto *list = page->findChild<QListView *>(QStringLiteral("faceLearnerList"));
    EXPECT_FALSE(page->rowSpinnerTurning());
    bool asked = false, turning = false, moved = false;
    fake->onEnroll = [&] {
        if (asked)
            return;
        asked = true; // learner 1002, the second row: 1001 is enrolled already
        turning = page->rowSpinnerTurning();
        const QRect row = list->visualRect(list->model()->index(1, 0));
        const QRect mark(row.right() - 40, row.top(), 40, row.height());
        const QImage before = list->viewport()->grab(mark).toImage();
        moved = testutil::waitUntil([&] { return list->viewport()->grab(mark).toImage() != before; }, 2000);
    };
    await(page->enrollAll());
    EXPECT_TRUE(asked);
    EXPECT_TRUE(turning);
    EXPECT_TRUE(moved) << "the spinner stood still";
    EXPECT_FALSE(page->rowSpinnerTurning());
}

// The bar is the app's blue, flat, its title in white, with the count badge at its right end
// (the page stood under the kit's tall gradient frame).
TEST_F(FaceEnrollmentPageTest, TheBarIsBlueWithAWhiteTitleAndTheCountAtItsRightEnd) {
    open();
    page->resize(800, 600);
    page->show();
    QCoreApplication::processEvents();
    auto *badge = page->findChild<QLabel *>(QStringLiteral("enrolledBadge"));
    ASSERT_TRUE(badge);
    EXPECT_EQ(badge->text(), "1 / 4");
    const QRect badgeAt(badge->mapTo(page.get(), QPoint(0, 0)), badge->size());
    auto *body = page->findChild<QWidget *>(QStringLiteral("faceEnrollmentBody"));
    const int barHeight = body->mapTo(page.get(), QPoint(0, 0)).y();
    EXPECT_EQ(barHeight, 56);
    EXPECT_EQ(badgeAt.height(), 32); // twice its corner radius: a pill
    EXPECT_EQ(badgeAt.center().y(), barHeight / 2 - 1);
    EXPECT_GT(badgeAt.left(), page->width() * 3 / 4);
    const QImage drawn = page->grab().toImage();
    for (const QPoint at : {QPoint(page->width() / 4, 3), QPoint(page->width() / 4, barHeight - 3), QPoint(badgeAt.left() - 20, barHeight / 2)})
        EXPECT_EQ(drawn.pixelColor(at), KitColors::primary) << at.x() << "," << at.y() << " " << drawn.pixelColor(at).name().toStdString();
    int white = 0;
    for (int x = page->width() / 3; x < page->width() * 2 / 3; ++x)
        for (int y = 0; y < barHeight; ++y)
            white += drawn.pixelColor(x, y) == QColor(Qt::white) ? 1 : 0;
    EXPECT_GT(white, 20) << "the title is written in white";
    bool titled = false;
    for (const QLabel *l : page->findChildren<QLabel *>())
        titled = titled || (l->text() == "Face Enrollment" && l->mapTo(page.get(), QPoint(0, 0)).y() < barHeight);
    EXPECT_TRUE(titled);
}

// Retry pressed from the keyboard hides while the learners are read again: the keyboard is back
// on Retry when the read fails again, and on Enroll All once the learners come (it was left on
// the hidden Retry, with nothing on the page to press).
TEST_F(FaceEnrollmentPageTest, RetryFromTheKeyboardKeepsTheKeyboardOnThePage) {
    backend.replyRaw("getAllLearners", 500, "Server error", "text/plain");
    FaceEnrollmentPage &p = open();
    p.resize(800, 600);
    p.show();
    p.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&p));
    auto *retry = p.findChild<QAbstractButton *>("learnersRetry");
    ASSERT_TRUE(retry && retry->isVisible());
    const struct {
        const char *what;
        bool read;
        const char *focused;
    } cases[] = {{"failing again", false, "learnersRetry"}, {"read on the retry", true, "enrollAllButton"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.read)
            backend.reply("getAllLearners", Json{{"success", true}, {"data", Json::array({Json{{"ID", "1002"}, {"Name", "Pieter"}}})}});
        retry->setFocus();
        ASSERT_EQ(p.focusWidget(), retry);
        QTest::keyClick(retry, Qt::Key_Space);
        ASSERT_TRUE(testutil::waitUntil([&] { return !p.isLoading(); }));
        QCoreApplication::processEvents();
        QWidget *focused = p.focusWidget();
        ASSERT_TRUE(focused);
        EXPECT_EQ(focused->objectName().toStdString(), c.focused) << focused->metaObject()->className();
    }
}

// Each learner of a pass wrote every row of the list again, twice (Processing, then the outcome):
// a school of 2,000 learners made four million row writes, each step slower than the last. Only
// the learner's own row is written now; the progress still moves with every learner.
TEST_F(FaceEnrollmentPageTest, APassOverAWholeSchoolWritesOnlyEachLearnersOwnRow) {
    const int count = 2000;
    Json learners = Json::array();
    for (int i = 0; i < count; ++i)
        learners.push_back(Json{{"ID", std::to_string(10001 + i)}, {"Name", "Learner " + std::to_string(i)}, {"Surname", "Dlamini"}});
    backend.reply("getAllLearners", Json{{"success", true}, {"data", learners}});
    fake->enrolled.clear();
    FaceEnrollmentPage &p = open();
    auto *progress = p.findChild<QProgressBar *>("enrollProgress");
    ASSERT_TRUE(progress);
    QList<int> shown;
    fake->onEnroll = [&] { shown << progress->value(); };
    testutil::CpuStopwatch clock; // the window thread's own work: other programs' turns do not count
    clock.start();
    await(p.enrollAll(), testutil::scaledWaitMs(120000));
    const qint64 took = clock.elapsedMs();
    ASSERT_EQ(fake->calls.size(), count);
    EXPECT_EQ(shown.first(), 0);
    EXPECT_EQ(shown.last(), count - 1);
    EXPECT_EQ(text("enrolledBadge"), QStringLiteral("%1 / %1").arg(count));
    EXPECT_EQ(p.findChild<QListView *>("faceLearnerList")->model()->index(count - 1, 0).data(Qt::AccessibleTextRole).toString(),
              QStringLiteral("Learner %1 Dlamini, Enrolled").arg(count - 1));
    // Under a second with a row written per learner; every row for every learner took 15 s.
    EXPECT_LT(took, testutil::stallBudgetMs(5000));
}

// The list's enrolled marks come from the faces stored on this computer, one sealed record per
// learner: they are opened on a worker while 'Loading learners...' shows, and a page closed
// meanwhile acts on nothing. Opened on the window's thread, a school's faces stopped the window.
TEST_F(FaceEnrollmentPageTest, StoredFacesAreOpenedOffTheWindowThread) {
    BoxDb::resetForTests();
    struct Opened {
        std::atomic<int> here{0}, elsewhere{0};
    };
    const auto opened = std::make_shared<Opened>();
    QThread *window = QThread::currentThread();
    BoxDb::registerAdapter<FaceEmbeddingModel>(FaceEmbeddingCodec::kTypeId, &FaceEmbeddingCodec::encode,
                                               [opened, window](const QByteArray &body) {
                                                   ++(QThread::currentThread() == window ? opened->here : opened->elsewhere);
                                                   return FaceEmbeddingCodec::decode(body);
                                               });
    BoxDb::init(folder("boxes"));
    await(FaceEmbeddingStore::open());
    const int stored = 300;
    for (int i = 0; i < stored; ++i) {
        FaceEmbeddingModel r;
        r.personId = i == 0 ? 1002 : 50000 + i;
        r.sid = 77;
        r.embeddings = {FaceEmbedding(192, 0.25)};
        FaceEmbeddingStore::add(r);
    }
    FaceEmbeddingModel staff;
    staff.personId = 1003;
    staff.personType = QStringLiteral("staff");
    FaceEmbeddingStore::add(staff);

    page = std::make_unique<FaceEnrollmentPage>(); // over the face enrolment service and the box
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->isLoading(); }));
    EXPECT_EQ(opened->here.load(), 0);
    EXPECT_EQ(opened->elsewhere.load(), stored + 1);
    EXPECT_EQ(page->status("1002"), FaceEnrollmentPage::EnrollStatus::Enrolled);
    EXPECT_EQ(page->status("1001"), FaceEnrollmentPage::EnrollStatus::NotEnrolled);
    EXPECT_EQ(page->status("1003"), FaceEnrollmentPage::EnrollStatus::NotEnrolled); // a member of staff's face
    EXPECT_EQ(text("alreadyEnrolled"), QStringLiteral("1 already enrolled"));
    // That reading also says where each learner's record lies: Enroll All's first learner opens
    // only their own record here, not the whole box again.
    ASSERT_TRUE(FaceEmbeddingStore::find(1002, 77, QStringLiteral("learner")));
    EXPECT_LE(opened->here.load(), 1);

    // Closed while the faces are being opened: the answer finds no page.
    QThreadPool *pool = QThreadPool::globalInstance();
    const auto gate = std::make_shared<QSemaphore>();
    const int workers = pool->maxThreadCount();
    for (int i = 0; i < workers; ++i)
        pool->start([gate] { gate->acquire(); });
    auto letGo = qScopeGuard([&] { gate->release(workers); });
    opened->elsewhere = 0;
    page = std::make_unique<FaceEnrollmentPage>();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("getAllLearners") == 2; }));
    testutil::drainEvents();
    EXPECT_TRUE(page->isLoading());
    page.reset();
    letGo.dismiss();
    gate->release(workers);
    ASSERT_TRUE(testutil::waitUntil([&] { return opened->elsewhere.load() == stored + 1; }));
    testutil::drainEvents();
}
