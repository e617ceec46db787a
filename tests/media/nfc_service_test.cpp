// The NFC service: the desktop without a reader, UIDs read from tag data, the time limit on the
// test clock, and the backend look-up and link.
#include <gtest/gtest.h>

#include "backend_test.h"
#include "core/clock.h"
#include "plugins/i_nfc.h"
#include "plugins/linux_unavailable_plugins.h"
#include "plugins/plugin_error.h"
#include "plugins/plugins.h"
#include "services/media/nfc_service.h"

namespace nfc_service_test_detail {
class FakeReader : public INfc {
public:
    QCoro::Task<bool> isAvailable() override { co_return true; }
    void startSession(std::function<void(const Json &)> tag, std::function<void(const QString &)> error) override {
        onTag = std::move(tag);
        onError = std::move(error);
        ++starts;
    }
    void stopSession(const QString &message) override {
        ++stops;
        lastStopMessage = message;
        if (stopForgets) { // as the host's reader: a stop ends whichever read is running
            onTag = nullptr;
            onError = nullptr;
        }
    }
    std::function<void(const Json &)> onTag;
    std::function<void(const QString &)> onError;
    bool stopForgets = false;
    int starts = 0, stops = 0;
    QString lastStopMessage;
};
} // namespace nfc_service_test_detail

using nfc_service_test_detail::FakeReader;

class NfcServiceTest : public BackendTest {
protected:
    // Starts a read and returns a flag set with its result.
    struct Read {
        bool done = false;
        std::optional<QString> uid;
    };
    std::shared_ptr<Read> startRead() {
        auto read = std::make_shared<Read>();
        auto run = [](std::shared_ptr<Read> r) -> QCoro::Task<> {
            r->uid = co_await NfcService::scanTagUid();
            r->done = true;
        };
        fireAndForgetRead(run(read));
        return read;
    }
    void fireAndForgetRead(QCoro::Task<> t) { pending.push_back(std::move(t)); }
    // Moves the test clock on in the service's own steps.
    void advance(int ms) {
        for (int t = 0; t < ms; t += NfcService::kPollMs) {
            Clock::advance(NfcService::kPollMs);
            QCoreApplication::processEvents();
        }
    }
    std::vector<QCoro::Task<>> pending;
};

TEST_F(NfcServiceTest, WithoutAReaderNothingIsAvailableAndAReadEndsAtOnce) {
    Clock::setManual(QDateTime::currentDateTime());
    for (bool registered : {false, true}) {
        if (registered)
            Plugins::registerPlugin<INfc>(std::make_shared<LinuxNfc>()); // the desktop's own: every call fails
        EXPECT_FALSE(await(NfcService::isAvailable()));
        // No clock movement: the read must not wait for its time limit.
        EXPECT_EQ(await(NfcService::scanTagUid(), testutil::scaledWaitMs(2000)), std::nullopt);
        await(NfcService::stopScan());
    }
}

TEST_F(NfcServiceTest, UidComesFromTheFirstTechnologyWithAnIdentifier) {
    const struct {
        const char *tag;
        const char *uid; // "" = none
    } cases[] = {
        {R"({"nfca":{"identifier":[4,165,18,255]}})", "04A512FF"},
        {R"({"mifare":{"identifier":[1]},"isodep":{"identifier":[171,205]}})", "ABCD"},
        {R"({"isodep":{"identifier":[1]},"nfcb":{"identifier":[2]}})", "02"},
        {R"({"nfca":{"atqa":[0]},"nfcv":{"identifier":[10,11]}})", "0A0B"},
        {R"({"nfca":{"identifier":[]}})", ""},
        {R"({"ndef":{"identifier":[1]}})", ""},
        {R"([1,2])", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(NfcService::uidFromTagData(parseJson(c.tag)).value_or(QString()), QString::fromUtf8(c.uid)) << c.tag;
}

TEST_F(NfcServiceTest, ATagReadStopsTheReaderAndAnEmptyOneWaitsOutTheTimeLimit) {
    Clock::setManual(QDateTime::currentDateTime());
    auto reader = std::make_shared<FakeReader>();
    Plugins::registerPlugin<INfc>(reader);

    auto first = startRead();
    ASSERT_EQ(reader->starts, 1);
    advance(5000);
    EXPECT_FALSE(first->done);
    reader->onTag(parseJson(R"({"nfca":{"identifier":[4,165,18,255]}})"));
    advance(200);
    ASSERT_TRUE(testutil::waitUntil([&] { return first->done; }));
    EXPECT_EQ(first->uid, "04A512FF");
    EXPECT_GE(reader->stops, 1);

    // A tag without an identifier and a reader error do not end the wait early.
    auto second = startRead();
    reader->onTag(parseJson(R"({"nfca":{"identifier":[]}})"));
    reader->onError("field lost");
    EXPECT_EQ(reader->lastStopMessage, "field lost");
    advance(29000);
    EXPECT_FALSE(second->done);
    advance(1100);
    ASSERT_TRUE(testutil::waitUntil([&] { return second->done; }));
    EXPECT_EQ(second->uid, std::nullopt);
}

TEST_F(NfcServiceTest, AReadThatRunsOutOfTimeLeavesTheReaderToANewerRead) {
    Clock::setManual(QDateTime::currentDateTime());
    auto reader = std::make_shared<FakeReader>();
    reader->stopForgets = true;
    Plugins::registerPlugin<INfc>(reader);

    // A sheet closed after 10 s and opened again: the first read's wait runs on to its 30 s.
    auto first = startRead();
    advance(10000);
    await(NfcService::stopScan());
    auto second = startRead();
    ASSERT_EQ(reader->starts, 2);
    advance(21000);
    ASSERT_TRUE(testutil::waitUntil([&] { return first->done; }));
    EXPECT_EQ(first->uid, std::nullopt);
    EXPECT_FALSE(second->done);
    EXPECT_EQ(reader->stops, 1) << "only the closed sheet's stop";
    ASSERT_TRUE(reader->onTag) << "the newer read still has the reader";
    reader->onTag(parseJson(R"({"nfca":{"identifier":[4,165,18,255]}})"));
    advance(200);
    ASSERT_TRUE(testutil::waitUntil([&] { return second->done; }));
    EXPECT_EQ(second->uid, "04A512FF");

    // The newest read running out of time still stops the reader.
    auto third = startRead();
    advance(30100);
    ASSERT_TRUE(testutil::waitUntil([&] { return third->done; }));
    EXPECT_EQ(third->uid, std::nullopt);
    EXPECT_FALSE(reader->onTag);
}

TEST_F(NfcServiceTest, LookupReadsTheBackendsTagAndUnknownTagsGiveNone) {
    EXPECT_EQ(await(NfcService::lookupTag("04A5")).tag, std::nullopt); // no school
    EXPECT_EQ(backend.count("nfc_scanTag"), 0);
    EXPECT_EQ(await(NfcService::linkToItem("5", "Bag", "9", "04A5"))["message"], "No channel selected");

    signIn();
    backend.reply("nfc_scanTag", parseJson(R"({"success":true,"data":{"id":"3","SID":77,"LID":"12","tag_uid":"04A5",
        "learner_name":"Thandi","learner_surname":"Mokoena"}})"));
    const auto tag = await(NfcService::lookupTag("04A5")).tag;
    ASSERT_TRUE(tag);
    EXPECT_EQ(tag->lid, 12);
    EXPECT_EQ(tag->learnerFullName(), "Thandi Mokoena");
    const auto req = backend.requests("nfc_scanTag").last();
    EXPECT_EQ(req.field("SID"), "77");
    EXPECT_EQ(req.field("tag_uid"), "04A5");

    backend.reply("nfc_scanTag", parseJson(R"({"success":false,"desc":"Unknown tag"})"));
    EXPECT_EQ(await(NfcService::lookupTag("FFFF")).tag, std::nullopt);
}

TEST_F(NfcServiceTest, LinkingAStickerSendsItsFieldsAndARefusalIsNoSuccess) {
    signIn();
    backend.reply("nfc_linkTag", parseJson(R"({"success":true,"data":{"id":8}})"));
    const Json ok = await(NfcService::linkToItem("5", "Lunch box", "9", "04A5"));
    EXPECT_EQ(ok["success"], true);
    const auto req = backend.requests("nfc_linkTag").last();
    for (const auto &[k, v] : QList<QPair<QString, QString>>{{"SID", "77"}, {"tag_uid", "04A5"}, {"item_id", "5"},
                                                              {"tag_type", "sticker"}, {"label", "Lunch box"},
                                                              {"linked_by", "9"}})
        EXPECT_EQ(req.field(k), v) << k.toStdString();

    backend.reply("nfc_linkTag", parseJson(R"({"success":false,"desc":"Tag already linked"})"));
    const Json refused = await(NfcService::linkToItem("5", "Lunch box", "9", "04A5"));
    EXPECT_EQ(refused["success"], false);
    EXPECT_EQ(refused["message"], "Tag already linked");
}

// A link the backend did not confirm (an empty body, an error map sent at status 200, a bare
// value) was taken as made; it is a failure with a message, as a refusal is.
TEST_F(NfcServiceTest, ALinkTheBackendDidNotConfirmIsNoSuccess) {
    signIn();
    for (const char *body : {"", R"({"error":"database is locked"})", "[]", R"({"success":1})"}) {
        SCOPED_TRACE(body);
        backend.replyRaw("nfc_linkTag", 200, QByteArray(body));
        const Json answer = await(NfcService::linkToItem("5", "Lunch box", "9", "04A5"));
        EXPECT_EQ(answer["success"], false);
        EXPECT_FALSE(answer.value("message", std::string()).empty());
    }
}
