#include "backend_test.h"
#include "services/resources/school_resources_service.h"

namespace school_resources_test {
class SchoolResourcesTest : public BackendTest {
protected:
    void SetUp() override {
        // An override replaces the base version, so the shared setup has to be called explicitly.
        BackendTest::SetUp();
        signIn();
    }
    std::optional<QString> driveUrl(const QString &schoolId) {
        return await(SchoolResourcesService::getDriveUrl(schoolId), testutil::scaledWaitMs(20000));
    }
};

TEST_F(SchoolResourcesTest, DriveUrlAsksQuietlyForTheSchoolDocumentsLink) {
    // The reply carries a desc text so that the empty popup list below means something.
    backend.reply("getDriveLink", Json{{"success", true}, {"desc", "Here you go"},
                                       {"data", {{"drive_url", "https://drive.example/f/123"}}}});
    EXPECT_EQ(driveUrl("42"), QStringLiteral("https://drive.example/f/123"));
    const auto req = backend.last("getDriveLink");
    ASSERT_TRUE(req);
    EXPECT_EQ(req->field("SID"), "42");
    EXPECT_EQ(req->field("link_type"), "school_documents");
    EXPECT_TRUE(loadingEvents.isEmpty()); // no loading indicator
    EXPECT_TRUE(toaster.shown.isEmpty()); // no reply popup
}

TEST_F(SchoolResourcesTest, DriveUrlIsNothingWithoutALink) {
    // A missing link, a refusal and a server error all end as an empty optional, without an
    // exception.
    const std::pair<const char *, StandInReply> replies[] = {
        {"no url", StandInReply::json(Json{{"success", true}, {"data", {{"other", 1}}}})},
        {"null url", StandInReply::json(Json{{"success", true}, {"data", {{"drive_url", nullptr}}}})},
        {"list", StandInReply::json(Json{{"success", true}, {"data", Json::array({"https://drive.example"})}})},
        {"refused", StandInReply::json(Json{{"success", false}, {"desc", "No folder"}})},
        {"server error", StandInReply::json(Json{{"message", "boom"}}, 500)},
    };
    for (const auto &[label, reply] : replies) {
        backend.replySequence("getDriveLink", {reply});
        EXPECT_EQ(driveUrl("42"), std::nullopt) << label;
    }
}
} // namespace school_resources_test
