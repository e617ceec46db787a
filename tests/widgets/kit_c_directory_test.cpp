// The pickers' default directory: the learner search and the teacher page through the gateway.
#include "backend_test.h"
#include "test_pictures.h"
#include "controllers/identity/user_controller.h"
#include "core/clock.h"
#include "core/di.h"
#include "services/learners/school_directory.h"
#include "utils/image_cache/default_cache_manager.h"
#include "utils/image_cache/disk_image_cache.h"
#include "widgets/input/person_list_view.h"
#include "image_cache_root.h"

#include <QBuffer>
#include <QUrl>
#include <QImage>
#include <QPixmap>

class KitCDirectory : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        signIn();
    }
};

TEST_F(KitCDirectory, LearnerSearchSendsTheSchoolAndReadsLoosely) {
    backend.reply("getLearnersChannel",
                  Json{{"success", true},
                       {"data", Json::array({Json{{"ID", 1}, {"Name", "Thandi"}}, 5, Json{{"_isAbsent", 2}}, Json{{"ID", "2"}}})}});
    const QList<LearnersModal> learners = await(SchoolDirectory::fetchLearnersForAutocomplete("th")).value_or(QList<LearnersModal>());
    ASSERT_EQ(learners.size(), 2);
    EXPECT_EQ(learners[0].name, "Thandi");
    EXPECT_EQ(learners[1].id, "2");
    const auto r = backend.last("getLearnersChannel");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->field("SID"), "77");
    EXPECT_EQ(r->field("pageSize"), "100");
    EXPECT_EQ(r->field("pageIndex"), "0");
    EXPECT_EQ(r->field("search"), "th");
    EXPECT_EQ(SchoolDirectory::mediaBase(), backend.origin() + "/media");
}

TEST_F(KitCDirectory, LearnerReplyShapes) {
    struct Case {
        Json reply;
        int status;
        int count; // -1: none, the search failed
    };
    const Case cases[] = {
        {Json{{"success", true}, {"data", Json{{"ID", 9}}}}, 200, 1},
        {Json{{"success", true}}, 200, 0},
        // Of another shape: no answer, not "no learner found".
        {Json{{"success", true}, {"data", "text"}}, 200, -1},
        {Json{{"success", true}, {"data", Json::array({5, 6})}}, 200, -1},
        {Json{{"success", true}, {"data", Json::array()}}, 200, 0},
        {Json{{"success", false}, {"desc", "No access"}}, 200, 0},
        {Json{{"success", true}, {"data", Json::array()}}, 500, -1},
    };
    for (const Case &c : cases) {
        backend.reply("getLearnersChannel", c.reply, c.status);
        const auto found = await(SchoolDirectory::requestLearners("77", 100, ""));
        EXPECT_EQ(found ? int(found->size()) : -1, c.count) << dumpJsonText(c.reply).toStdString();
    }
    backend.replyRaw("getLearnersChannel", 200, "not json", "text/html");
    EXPECT_EQ(await(SchoolDirectory::requestLearners("77", 100, "")), QList<LearnersModal>());
}

TEST_F(KitCDirectory, NoSchoolNoRequest) {
    HttpService::instance().hooks().schoolId = [] { return QStringLiteral("0"); };
    EXPECT_EQ(await(SchoolDirectory::fetchLearnersForAutocomplete("x")), QList<LearnersModal>());
    EXPECT_EQ(backend.count("getLearnersChannel"), 0);
}

TEST_F(KitCDirectory, TeacherPageAndFailure) {
    backend.reply("getTeachersChannel", Json{{"success", true}, {"data", Json::array({Json{{"ID", 3}, {"Name", "Lindi"}, {"Surname", "Dube"}}})}});
    const auto teachers = await(SchoolDirectory::fetchTeachersChannels("77", 1000, 0, "li"));
    ASSERT_TRUE(teachers);
    ASSERT_EQ(teachers->size(), 1);
    EXPECT_EQ(teachers->first().fullName, "Lindi Dube");
    const auto r = backend.last("getTeachersChannel");
    EXPECT_EQ(r->field("pageSize"), "1000");
    EXPECT_EQ(r->field("pageIndex"), "0");
    EXPECT_EQ(r->field("search"), "li");

    backend.reply("getTeachersChannel", Json{{"success", true}}, 500);
    EXPECT_FALSE(await(SchoolDirectory::fetchTeachersChannels("77", 1000, 0, "")));
    // Of another shape (numbers, a teacher without its ID): no page, not a school without teachers.
    for (const Json &data : {Json::array({3, 4}), Json::array({Json{{"ID", 3}, {"Name", "Lindi"}}, Json{{"Name", "Musa"}}})}) {
        backend.reply("getTeachersChannel", Json{{"success", true}, {"data", data}});
        EXPECT_FALSE(await(SchoolDirectory::fetchTeachersChannels("77", 1000, 0, ""))) << dumpJsonText(data).toStdString();
    }
    backend.reply("getTeachersChannel", Json{{"success", true}, {"data", Json::array()}});
    const auto none = await(SchoolDirectory::fetchTeachersChannels("77", 1000, 0, ""));
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->isEmpty());
}

TEST_F(KitCDirectory, LearnerPhotoComesThroughTheDiskCacheOnce) {
    QTemporaryDir cacheDir;
    const testutil::ImageCacheRoot images(cacheDir.path());
    QImage img(8, 8, QImage::Format_ARGB32);
    img.fill(Qt::red);
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    backend.replyRaw("/media/77/Learners/p.png", 200, png, "image/png");

    LearnersModal l = LearnersModal::fromJson(Json{{"Foto", "p.png"}});
    const QString url = SchoolDirectory::learnerImageUrl(l);
    EXPECT_EQ(url, backend.origin() + "/media/77/Learners/p.png");
    // A photo's name that merely begins with "http" is a name in the folder; a whole address is kept.
    EXPECT_EQ(SchoolDirectory::learnerImageUrl(LearnersModal::fromJson(Json{{"Foto", "http_4411.png"}})),
              backend.origin() + "/media/77/Learners/http_4411.png");
    EXPECT_EQ(SchoolDirectory::learnerImageUrl(LearnersModal::fromJson(Json{{"Foto", "https://cdn.example/4411.png"}})),
              "https://cdn.example/4411.png");
    // A name with a blank, "#" or "?" is the file's whole name, not a fragment or a query.
    for (const char *foto : {"Thabo M #2.jpg", "why?.png", "50%.png"}) {
        const QUrl photo(SchoolDirectory::learnerImageUrl(LearnersModal::fromJson(Json{{"Foto", foto}})));
        EXPECT_EQ(photo.path(QUrl::FullyDecoded), QStringLiteral("/media/77/Learners/") + QString::fromUtf8(foto)) << foto;
        EXPECT_FALSE(photo.hasFragment() || photo.hasQuery()) << foto;
    }
    int ready = 0;
    EXPECT_TRUE(PersonListView::photoFor(url, [&] { ++ready; }).isNull());
    EXPECT_TRUE(PersonListView::photoFor(url, [&] { ++ready; }).isNull()); // one download for both
    ASSERT_TRUE(testutil::waitUntil([&] { return ready == 2; }));
    EXPECT_EQ(PersonListView::photoFor(url, {}).size(), QSize(8, 8));
    EXPECT_EQ(backend.count("/media/77/Learners/p.png"), 1);
}

TEST_F(KitCDirectory, MissingLearnerPhotoIsNotAskedForAtEveryPaint) {
    QTemporaryDir cacheDir;
    const testutil::ImageCacheRoot images(cacheDir.path());
    Clock::setManual(QDateTime(QDate(2026, 3, 2), QTime(8, 0)));
    backend.replyRaw("/media/77/Learners/gone.png", 404, "no photo", "text/plain");
    const QString url = SchoolDirectory::learnerImageUrl(LearnersModal::fromJson(Json{{"Foto", "gone.png"}}));
    EXPECT_TRUE(PersonListView::photoFor(url, {}).isNull());
    // Painted over and over for a while after the failure: no second download.
    EXPECT_FALSE(testutil::waitUntil(
        [&] {
            EXPECT_TRUE(PersonListView::photoFor(url, {}).isNull());
            return backend.count("/media/77/Learners/gone.png") > 1;
        },
        600));
    EXPECT_EQ(backend.count("/media/77/Learners/gone.png"), 1);
    // Later it is asked for again: it may have been added, or the connection is back.
    Clock::advance(10 * 60 * 1000);
    EXPECT_TRUE(PersonListView::photoFor(url, {}).isNull());
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("/media/77/Learners/gone.png") == 2; }));
}

// The photos kept in memory were fetched under the session: the next user of the computer gets
// them fetched afresh, and one still on its way at the sign-out reaches the page that asked but is
// not kept.
TEST_F(KitCDirectory, SignOutEmptiesTheDecodedPhotos) {
    auto &users = Di::putPermanent<UserController>();
    const QString path = QStringLiteral("/media/77/Learners/kept.png");
    backend.replyRaw(path, 200, testutil::pictureBytes(Qt::red, QSize(8, 8), "PNG"), "image/png");
    const QString url = SchoolDirectory::learnerImageUrl(LearnersModal::fromJson(Json{{"Foto", "kept.png"}}));
    int ready = 0;
    EXPECT_TRUE(PersonListView::photoFor(url, [&] { ++ready; }).isNull());
    ASSERT_TRUE(testutil::waitUntil([&] { return ready == 1; }));
    EXPECT_EQ(PersonListView::photoFor(url, {}).size(), QSize(8, 8));

    await(users.logOutUser());
    EXPECT_TRUE(PersonListView::photoFor(url, [&] { ++ready; }).isNull()) << "the last session's photo is not shown";
    ASSERT_TRUE(testutil::waitUntil([&] { return ready == 2; }));
    EXPECT_EQ(backend.count(path), 2);
    EXPECT_EQ(PersonListView::photoFor(url, {}).size(), QSize(8, 8));

    // On its way when the session ends: the page is told, nothing is kept.
    const QString latePath = QStringLiteral("/media/77/Learners/late.png");
    backend.replyRaw(latePath, 200, testutil::pictureBytes(Qt::blue, QSize(8, 8), "PNG"), "image/png");
    backend.delay(latePath, 300);
    const QString late = SchoolDirectory::learnerImageUrl(LearnersModal::fromJson(Json{{"Foto", "late.png"}}));
    EXPECT_TRUE(PersonListView::photoFor(late, [&] { ++ready; }).isNull());
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(latePath) == 1; }));
    users.clearLoginData();
    ASSERT_TRUE(testutil::waitUntil([&] { return ready == 3; }));
    EXPECT_TRUE(PersonListView::photoFor(late, {}).isNull()) << "a photo of the ended session is not kept";
}

TEST_F(KitCDirectory, LargeLearnerPhotoIsDecodedAfterThePaintAtAboutItsShownSize) {
    QTemporaryDir cacheDir;
    const testutil::ImageCacheRoot images(cacheDir.path());
    const QByteArray jpeg = testutil::pictureBytes(Qt::darkCyan);
    backend.replyRaw("/media/77/Learners/big.jpg", 200, jpeg, "image/jpeg");
    const QString url = SchoolDirectory::learnerImageUrl(LearnersModal::fromJson(Json{{"Foto", "big.jpg"}}));
    // Already on disk: still neither read nor decoded inside the paint that asks.
    await(DefaultCacheManager::instance().getFile(QUrl(url)));
    int ready = 0;
    EXPECT_TRUE(PersonListView::photoFor(url, [&] { ++ready; }).isNull());
    ASSERT_TRUE(testutil::waitUntil([&] { return ready == 1; }));
    // Kept covering the largest place a photo is shown, not at 4000 x 3000.
    EXPECT_EQ(PersonListView::photoFor(url, {}).size(), QSize(426, 320));
    EXPECT_EQ(backend.count("/media/77/Learners/big.jpg"), 1);
}
