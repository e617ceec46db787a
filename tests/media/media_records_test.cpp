// Face records (the stored body byte for byte, the encrypted box), media attachments, NFC tag
// records and the video ids found in pasted links.
#include <gtest/gtest.h>

#include <QFile>
#include <QScopeGuard>
#include <csignal>
#include <sys/resource.h>

#include "backend_test.h"
#include "models/media/face_embedding_model.h"
#include "models/media/media_attachment.h"
#include "models/media/nfc_tag_model.h"
#include "services/media/face_embedding_store.h"
#include "stores/box_db.h"
#include "utils/media/video_links.h"
#include "utils/urls.h"

namespace media_records_test_detail {
// The model and kSampleHex describe the same record, so a changed value here needs its bytes
// changed there too. Other tests lean on these values: the truncation test counts the bytes of the
// last field, and the encryption test looks for "learner" and the bytes of personId 12 on disk.
// 0.5 and -1.0 have exact binary forms, so their bytes are certain.
FaceEmbeddingModel sample() {
    FaceEmbeddingModel r;
    r.personId = 12;
    r.sid = 77;
    r.embeddings = {{0.5, -1.0}};
    r.source = QStringLiteral("photo");
    r.enrolledAt = QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC);
    r.syncStatus = QStringLiteral("pending");
    r.personType = QStringLiteral("learner");
    return r;
}
// The body of sample(): count 7, then fields 0..6 with their typed values.
const char *const kSampleHex =
    "07"
    "0001" "0000000000002840"                          // personId 12 as a real
    "0101" "0000000000405340"                          // sid 77
    "020a" "01000000" "07" "02000000" "000000000000e03f" "000000000000f0bf" // [[0.5, -1]]
    "0304" "05000000" "70686f746f"                     // "photo"
    "0412" "00b08756febc7842" "01"                     // 1700000000123 ms, UTC
    "0504" "07000000" "70656e64696e67"                 // "pending"
    "0604" "07000000" "6c6561726e6572";                // "learner"
} // namespace media_records_test_detail

using media_records_test_detail::kSampleHex;
using media_records_test_detail::sample;

// Adds no set-up of its own; a test that works with boxes calls BoxDb::init itself, before
// anything opens one.
class MediaRecordsTest : public BackendTest {};

// Encoding is compared with fixed bytes and not just read back, because an encoder and a decoder
// changed together would still agree with each other while records already on disk became
// unreadable.
TEST_F(MediaRecordsTest, FaceRecordBodyIsByteExactAndReadsBack) {
    const QByteArray body = FaceEmbeddingCodec::encode(sample());
    EXPECT_EQ(body.toHex(), QByteArray(kSampleHex));
    const FaceEmbeddingModel back = FaceEmbeddingCodec::decode(body);
    EXPECT_TRUE(back.sameFields(sample()));
    // Checked on its own down to the last 123 ms, so a date cut to whole seconds would show here.
    EXPECT_EQ(back.enrolledAt.toMSecsSinceEpoch(), 1700000000123);

    // Local times keep the flag 0 and read back local.
    FaceEmbeddingModel local = sample();
    // The same instant as in sample(), only marked local, so the time value stays equal and the
    // flag byte tells the two apart.
    local.enrolledAt = QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::LocalTime);
    const QByteArray localBody = FaceEmbeddingCodec::encode(local);
    // Byte 69 is the flag after the date's eight bytes: 1 for the count, 10 each for personId and
    // sid, 27 for the embeddings, 11 for the source, then 2 + 8 of the date field make 69 bytes
    // before it. The offset is doubled because each byte is two hex digits.
    EXPECT_EQ(localBody.toHex().mid(2 * 69, 2), "00");
    EXPECT_EQ(FaceEmbeddingCodec::decode(localBody).enrolledAt.timeSpec(), Qt::LocalTime);
}

TEST_F(MediaRecordsTest, FaceRecordWithoutPersonTypeReadsLearnerAndTruncatedBodiesFail) {
    // Six fields, the last (personType) left out.
    QByteArray six = QByteArray::fromHex(kSampleHex);
    // Takes off the whole personType field: 2 bytes of field number and kind, 4 of length and the
    // 7 letters of "learner".
    six.chop(2 + 4 + 7);
    // The first byte is the field count, and it must go down with the field; left at 7, it would
    // announce a field that is no longer there.
    six[0] = 6;
    const FaceEmbeddingModel r = FaceEmbeddingCodec::decode(six);
    EXPECT_EQ(r.personType, "learner");
    EXPECT_EQ(r.syncStatus, "pending");

    const QByteArray full = QByteArray::fromHex(kSampleHex);
    // The body is 96 bytes long. The cuts leave the count alone (1), stop inside personId (5), one
    // byte short of the end of sid (20), between the two embedding numbers (40) and before the
    // last letter of "learner" (95).
    for (int cut : {1, 5, 20, 40, int(full.size()) - 1}) {
        try {
            FaceEmbeddingCodec::decode(full.left(cut));
            // Reached only when decode returns, so a short body that is quietly accepted fails the
            // test as surely as a wrong message does.
            ADD_FAILURE() << "cut at " << cut << " was read";
        } catch (const BoxError &e) {
            EXPECT_EQ(e.message(), "Not enough bytes available.") << cut;
        }
    }
    // A field of the wrong kind fails too (sid as a text).
    QByteArray wrong = QByteArray::fromHex("0701040100000041");
    EXPECT_THROW(FaceEmbeddingCodec::decode(wrong), BoxError);
    EXPECT_EQ(FaceEmbeddingModel{}.syncStatus, "pending");
}

TEST_F(MediaRecordsTest, FaceBoxIsEncryptedAndKeepsRecordsOfAnEarlierPlainBox) {
    BoxDb::init(folder("boxes"));
    // An earlier version left a plain box with one record in it.
    FaceEmbeddingCodec::registerAdapter();
    {
        auto plain = BoxDb::openBox("faceEmbeddings");
        plain->addAs(sample());
        // Closing the box leaves only its file behind, so the store has to find the record on
        // disk, as at a fresh start.
        BoxDb::closeAll();
    }
    await(FaceEmbeddingStore::open());
    ASSERT_TRUE(FaceEmbeddingStore::isOpen());
    QList<FaceEmbeddingModel> all = FaceEmbeddingStore::all();
    ASSERT_EQ(all.size(), 1);
    EXPECT_TRUE(all[0].sameFields(sample()));

    FaceEmbeddingModel second = sample();
    second.personId = 13;
    // The record is passed as a variable because add writes the new key into it; save then uses
    // that key to replace the stored record, which is why the count below is 2 and not 3.
    FaceEmbeddingStore::add(second);
    ASSERT_TRUE(second.key.has_value());
    second.syncStatus = QStringLiteral("synced");
    FaceEmbeddingStore::save(second);
    all = FaceEmbeddingStore::all();
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[1].syncStatus, "synced");

    // The path is asked for while the box is still open; the box is then closed before its file is
    // read.
    const QString path = BoxDb::box("faceEmbeddings")->filePath();
    BoxDb::closeAll();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray disk = f.readAll();
    EXPECT_FALSE(disk.contains("learner"));
    // These are the opening bytes a plain body would have after its count: field 0, 12 as a real,
    // then the number of field 1. They catch unencrypted numbers, which the search for a text
    // would miss.
    EXPECT_FALSE(disk.contains(QByteArray::fromHex("0001000000000000284001")));

    // Reopened in a later run with the same key, the records are there.
    await(FaceEmbeddingStore::open());
    EXPECT_EQ(FaceEmbeddingStore::all().size(), 2);
}

// The plain box of an earlier version was deleted before its faces were written into the
// encrypted one: a stop or a failed write between (a full disk) lost every face. Here writes past
// 64 KiB fail, as on a full disk, while the move is made.
TEST_F(MediaRecordsTest, AMoveToTheEncryptedBoxThatFailsKeepsThePlainBox) {
    BoxDb::init(folder("boxes"));
    FaceEmbeddingCodec::registerAdapter();
    const int faces = 300;
    {
        auto plain = BoxDb::openBox("faceEmbeddings");
        QList<std::pair<std::optional<BoxKey>, BoxRecord>> rows;
        for (int i = 0; i < faces; ++i) {
            FaceEmbeddingModel r = sample();
            r.personId = 1000 + i;
            // 128 reals of 8 bytes are 1024 bytes a face, so 300 faces hold 307,200 bytes of
            // numbers alone, well past the 65,536 allowed later. With far fewer faces the move
            // would fit and nothing would fail.
            r.embeddings = {QList<double>(128, 0.25)};
            rows.append({std::nullopt, BoxRecord{101, FaceEmbeddingCodec::encode(r)}});
        }
        plain->putRecords(rows);
        BoxDb::closeAll();
    }
    {
        struct rlimit was {};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &was), 0);
        // Writing past the limit raises SIGXFSZ, which by default ends the process. Ignored, it
        // lets the write fail with an error that the store can report.
        const auto handler = signal(SIGXFSZ, SIG_IGN);
        // Set before the limit is lowered, so the old limit and handler come back even when an
        // ASSERT leaves the test early. Both belong to the whole process and would otherwise
        // affect the tests that follow.
        const auto restore = qScopeGuard([&] {
            setrlimit(RLIMIT_FSIZE, &was);
            signal(SIGXFSZ, handler);
        });
        struct rlimit small = was;
        // Only the soft limit goes down; the hard one stays as it was, so the guard may raise the
        // soft one again without special rights.
        small.rlim_cur = 64 * 1024;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        EXPECT_ANY_THROW(await(FaceEmbeddingStore::open()));
    }
    EXPECT_FALSE(FaceEmbeddingStore::isOpen());
    // Drops whatever the failed move left open, so the count below comes from the files.
    BoxDb::closeAll();
    // Starts at -1, which no box can give: if the box cannot be opened, the comparison reports
    // that and the test goes on.
    qsizetype kept = -1;
    try {
        kept = BoxDb::openBox("faceEmbeddings")->entriesAs<FaceEmbeddingModel>().size();
    } catch (const BoxError &) {
    }
    EXPECT_EQ(kept, faces) << "the plain box is kept whole";
    BoxDb::closeAll();
    // With room on the disk the move is made at the next start, and the plain copy is gone.
    await(FaceEmbeddingStore::open());
    ASSERT_TRUE(FaceEmbeddingStore::isOpen());
    const QList<FaceEmbeddingModel> all = FaceEmbeddingStore::all();
    ASSERT_EQ(all.size(), faces);
    EXPECT_EQ(all.last().personId, 1000 + faces - 1);
    EXPECT_FALSE(BoxDb::boxExists("faceEmbeddings_plain"));
}

// The move stopped after the plain box was set aside (or before it was removed) goes on at the
// next start, without writing its faces twice.
TEST_F(MediaRecordsTest, AMoveToTheEncryptedBoxCutShortGoesOn) {
    BoxDb::init(folder("boxes"));
    FaceEmbeddingCodec::registerAdapter();
    for (const bool written : {false, true}) {
        SCOPED_TRACE(written ? "stopped before the plain box was removed" : "stopped once the plain box was set aside");
        BoxDb::closeAll();
        // The second pass must not find the encrypted box of the first one, and a box has to be
        // closed before its file is deleted.
        BoxDb::deleteBoxFromDisk("faceEmbeddings");
        {
            auto plain = BoxDb::openBox("faceEmbeddings_plain");
            plain->addAs(sample());
            FaceEmbeddingModel second = sample();
            second.personId = 13;
            plain->addAs(second);
        }
        if (written) {
            // This open completes the move and removes the plain box, so the lines after it make a
            // new one to stand for the leftover. It holds a different face on purpose: if
            // leftovers were merged, person 99 would appear and the count would be 3.
            await(FaceEmbeddingStore::open()); // the encrypted box, written in full
            BoxDb::closeAll();
            FaceEmbeddingModel other = sample();
            other.personId = 99;
            BoxDb::openBox("faceEmbeddings_plain")->putAs(BoxKey(5), other); // would be a third face
        }
        BoxDb::closeAll();
        await(FaceEmbeddingStore::open());
        ASSERT_TRUE(FaceEmbeddingStore::isOpen());
        const QList<FaceEmbeddingModel> all = FaceEmbeddingStore::all();
        ASSERT_EQ(all.size(), 2);
        EXPECT_EQ(all[1].personId, 13);
        EXPECT_FALSE(BoxDb::boxExists("faceEmbeddings_plain"));
    }
}

// No open() comes first, so reading and adding must both throw; an empty list would look like a
// store without faces.
TEST_F(MediaRecordsTest, FaceOperationsFailWhenTheBoxIsNotOpen) {
    EXPECT_THROW(FaceEmbeddingStore::all(), BoxError);
    FaceEmbeddingModel r = sample();
    EXPECT_THROW(FaceEmbeddingStore::add(r), BoxError);
}

TEST_F(MediaRecordsTest, VoiceNoteNamesFollowTheRenamingRule) {
    // An m4a or aac ending is kept in either case. Lower-case .wav and .mp3 are replaced, and
    // anything else gets .m4a added, so "rec.WAV" becomes "rec.WAV.m4a".
    const struct {
        const char *given, *stored;
    } cases[] = {
        {"Note.M4A", "Note.M4A"}, {"clip.AAC", "clip.AAC"}, {"rec.wav", "rec.m4a"},     {"rec.mp3", "rec.m4a"},
        {"rec.WAV", "rec.WAV.m4a"}, {"rec.ogg", "rec.ogg.m4a"}, {"recording", "recording.m4a"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MediaAttachment::voiceNoteFileName(QString::fromUtf8(c.given)), QString::fromUtf8(c.stored)) << c.given;

    const MediaAttachment a = MediaAttachment::createVoiceNoteAttachment("a.m4a", 12, 2048);
    EXPECT_EQ(a.type, MediaType::voiceNote);
    // {SID} stays in the address as literal text; creating the attachment does not fill it in.
    EXPECT_EQ(a.url, URLS::keyMedia() + "/{SID}/VoiceNotes/a.m4a");
    EXPECT_EQ(MediaAttachment::createVideoAttachment("v.mp4").url, URLS::keyMedia() + "/{SID}/Videos/v.mp4");
    EXPECT_EQ(dumpJsonText(a.toJson()),
              QStringLiteral(R"({"id":null,"type":"voiceNote","filename":"a.m4a","url":"%1","title":null,)"
                             R"("duration":12,"thumbnailUrl":null,"size":2048,"metadata":null})")
                  .arg(a.url));
}

// An unknown size gives an empty text, while a known 0 gives "0B". The unit is chosen before
// rounding: 1048575 is one byte short of a megabyte, so it stays in KB and its 1023.999 is shown
// as 1024.0.
TEST_F(MediaRecordsTest, SizesAreShownInBytesKilobytesAndMegabytes) {
    const struct {
        std::optional<qint64> size;
        const char *text;
    } cases[] = {{std::nullopt, ""}, {0, "0B"},          {1023, "1023B"},  {1024, "1.0KB"},
                 {1048575, "1024.0KB"}, {1048576, "1.0MB"}, {5767168, "5.5MB"}};
    for (const auto &c : cases) {
        MediaAttachment a;
        a.size = c.size;
        EXPECT_EQ(a.formattedSize(), QString::fromUtf8(c.text));
    }
}

TEST_F(MediaRecordsTest, VideoLinkAttachmentSerialisesWithoutTitleOrFile) {
    MediaAttachment a = MediaAttachment::createYouTubeAttachment("", "https://www.youtube.com/watch?v=abcdefghijk");
    // Set only to show that local data stays out of the JSON. The empty title given above comes
    // out as null, not as "".
    a.localData = "never written";
    EXPECT_EQ(dumpJsonText(a.toJson()),
              R"({"id":null,"type":"youtubeVideo","filename":null,"url":"https://www.youtube.com/watch?v=abcdefghijk",)"
              R"("title":null,"duration":null,"thumbnailUrl":null,"size":null,)"
              R"("metadata":{"platform":"youtube","originalUrl":"https://www.youtube.com/watch?v=abcdefghijk"}})");
}

// Input accepts more shapes than Card: a /v/ link and a v= that is not the first parameter give an
// id only for Input. An id is 11 characters; a longer run is cut, and a shorter or broken one
// gives none.
TEST_F(MediaRecordsTest, VideoIdsAreFoundInEveryLinkShapeAndNeverCarryHostileText) {
    using VideoLinks::Shapes;
    const struct {
        const char *link;
        const char *input; // "" = none
        const char *card;
    } cases[] = {
        {"https://www.youtube.com/watch?v=dQw4w9WgXcQ", "dQw4w9WgXcQ", "dQw4w9WgXcQ"},
        {"  youtube.com/watch?v=dQw4w9WgXcQ&t=42  ", "dQw4w9WgXcQ", "dQw4w9WgXcQ"},
        {"https://www.youtube.com/watch?feature=share&v=dQw4w9WgXcQ", "dQw4w9WgXcQ", ""},
        {"https://www.youtube.com/watch?v=short&list=x&v=dQw4w9WgXcQ", "dQw4w9WgXcQ", ""},
        {"https://www.youtube.com/embed/dQw4w9WgXcQ?rel=0", "dQw4w9WgXcQ", "dQw4w9WgXcQ"},
        {"http://youtube.com/v/dQw4w9WgXcQ", "dQw4w9WgXcQ", ""},
        {"https://youtu.be/dQw4w9WgXcQ?t=15", "dQw4w9WgXcQ", "dQw4w9WgXcQ"},
        {"https://www.youtube.com/watch?v=dQw4w9WgXcQX", "dQw4w9WgXcQ", "dQw4w9WgXcQ"}, // 12: first 11
        {"https://www.youtube.com/watch?v=dQw4w9WgXc", "", ""},                           // 10 characters
        {"https://WWW.YOUTUBE.COM/watch?v=dQw4w9WgXcQ", "", ""},                          // capitals
        {"", "", ""},
        {"https://vimeo.com/123456789", "", ""},
        // Hostile: other hosts, script and quotes around the marker; the id is all that is kept.
        {"https://evil.example/?youtube.com/watch?v=dQw4w9WgXcQ", "dQw4w9WgXcQ", "dQw4w9WgXcQ"},
        {"javascript:alert(1)//youtu.be/dQw4w9WgXcQ", "dQw4w9WgXcQ", "dQw4w9WgXcQ"},
        {"https://youtu.be/<script>alert</script>", "", ""},
        {"https://www.youtube.com/watch?v=dQw4\"9WgXcQ", "", ""},
    };
    for (const auto &c : cases) {
        const auto input = VideoLinks::extractVideoId(QString::fromUtf8(c.link), Shapes::Input);
        const auto card = VideoLinks::extractVideoId(QString::fromUtf8(c.link), Shapes::Card);
        EXPECT_EQ(input.value_or(QString()), QString::fromUtf8(c.input)) << c.link;
        EXPECT_EQ(card.value_or(QString()), QString::fromUtf8(c.card)) << c.link;
    }
    EXPECT_EQ(VideoLinks::watchUrl("dQw4w9WgXcQ"), "https://www.youtube.com/watch?v=dQw4w9WgXcQ");
    EXPECT_EQ(VideoLinks::thumbnailUrl("dQw4w9WgXcQ"), "https://img.youtube.com/vi/dQw4w9WgXcQ/hqdefault.jpg");
    // Without an id there is no address at all, rather than one with a gap in its path.
    EXPECT_EQ(VideoLinks::thumbnailUrl(""), "");
    EXPECT_EQ(VideoLinks::oembedUrl("dQw4w9WgXcQ"),
              "https://www.youtube.com/oembed?url=https://www.youtube.com/watch?v=dQw4w9WgXcQ&format=json");
}

// Digits in a text count as whole numbers ("77", "12"), but 4.0 and true do not and read as none.
// A null SID falls back to sid; when both hold numbers, SID wins.
TEST_F(MediaRecordsTest, NfcTagRecordReadsWholeNumbersStrictlyAndDefaults) {
    const NfcTagModel t = NfcTagModel::fromJson(
        parseJson(R"({"id":3,"SID":null,"sid":"77","LID":"12","tag_uid":"04A512FF","item_id":4.0,"linked_by":true,
                      "learner_surname":"Naidoo"})"));
    EXPECT_EQ(t.id, 3);
    EXPECT_EQ(t.sid, 77);
    EXPECT_EQ(t.lid, 12);
    EXPECT_EQ(t.itemId, std::nullopt);
    EXPECT_EQ(t.linkedBy, std::nullopt);
    EXPECT_EQ(t.tagType, "wristband");
    EXPECT_EQ(t.status, "active");
    EXPECT_EQ(t.learnerFullName(), "Naidoo");
    // A LID of 12.0 is dropped rather than rounded, although the text "12" is accepted above.
    EXPECT_EQ(NfcTagModel::fromJson(parseJson(R"({"LID":12.0,"SID":5,"sid":6})")).lid, std::nullopt);
    EXPECT_EQ(NfcTagModel::fromJson(parseJson(R"({"SID":5,"sid":6})")).sid, 5);
    EXPECT_EQ(NfcTagModel{}.learnerFullName(), "");
    // The id read from the lower-case sid is written back as SID, and the surname is not written
    // at all.
    EXPECT_EQ(dumpJsonText(t.toJson()),
              R"({"id":3,"SID":77,"LID":12,"tag_uid":"04A512FF","tag_type":"wristband","label":null,"status":"active",)"
              R"("item_id":null,"linked_by":null})");
}
