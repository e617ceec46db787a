/*
 * Checks how learner and teacher records are read from JSON and written back, covering defaults,
 * loose and strict fields, and round trips. Each test feeds fromJson a literal object or a fixture
 * reply, compares the fields, and in the round-trip cases passes toJson's output through fromJson
 * again. The two models treat absent values differently: a learner read from an empty object gets
 * empty strings, while a teacher's id stays null. The teacher tests hold a Console::Capture while
 * parsing, because fromJson writes debug lines.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "core/console.h"
#include "models/learners/learners_modal.h"
#include "models/learners/teachers_model.h"

namespace kit_c_records_test {
Json fixture(const QString &name) {
    QFile f(QStringLiteral(QUORVALE_FIXTURES_DIR "/kit_c/") + name);
    // EXPECT, not ASSERT, because gtest's ASSERT macros cannot be used in a function that returns
    // a value; after a failed open, parsing still runs.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return parseJson(f.readAll());
}
} // namespace kit_c_records_test

TEST(KitCLearnersModal, EmptyMapGivesDefaults) {
    const LearnersModal m = LearnersModal::fromJson(Json::object());
    for (const QString *s : {&m.id, &m.uid, &m.name, &m.surname, &m.ouderdom, &m.geslag, &m.graad,
                             &m.toelatingsnommer, &m.tpwd, &m.foto, &m.fullName, &m.absentReason}) {
        // A null QString also counts as empty, so both checks are needed to tell "" from null.
        EXPECT_FALSE(s->isNull());
        EXPECT_TRUE(s->isEmpty());
    }
    EXPECT_EQ(m.regKlas, "None");
    EXPECT_EQ(m.absent, "0");
    EXPECT_TRUE(m.status.isNull());
    EXPECT_EQ(m.isAbsent, false);
    EXPECT_EQ(m.isOnBus, false);
    EXPECT_FALSE(m.startTime.isValid());
}

TEST(KitCLearnersModal, ReadsReplyLooselyAndRoundTrips) {
    const LearnersModal m = LearnersModal::fromJson(kit_c_records_test::fixture("learner_reply.json"));
    EXPECT_EQ(m.id, "42");
    EXPECT_EQ(m.graad, "7");
    EXPECT_EQ(m.absent, "2");
    EXPECT_EQ(m.homeLanguage, "Afrikaans");
    EXPECT_EQ(m.religion, "None given");
    EXPECT_EQ(m.startTime, QDateTime(QDate(2024, 3, 1), QTime(7, 45), Qt::LocalTime));
    // One reply holds both kinds of time: startTime is read as local, endTime as UTC. The output
    // keeps them apart, with a Z only on the UTC one.
    EXPECT_EQ(m.endTime, QDateTime(QDate(2024, 3, 1), QTime(12, 0), Qt::UTC));
    EXPECT_EQ(m.isOnBus, true);

    const Json out = m.toJson();
    EXPECT_EQ(out.size(), 52u);
    EXPECT_FALSE(out.contains("_isOnBus"));
    EXPECT_FALSE(out.contains("HomeLanguage"));
    EXPECT_EQ(out["SAMS_HomeLanguage"], "Afrikaans");
    EXPECT_EQ(out["endTime"], "2024-03-01T12:00:00.000Z");
    EXPECT_EQ(out["startTime"], "2024-03-01T07:45:00.000");

    LearnersModal back = LearnersModal::fromJson(out);
    // The bus flag is not written by toJson, so the copy reads false where m has true. It is set
    // by hand before the whole records are compared.
    EXPECT_EQ(back.isOnBus, false);
    back.isOnBus = true;
    EXPECT_EQ(back, m);
}

TEST(KitCLearnersModal, EmptyRecordWritesNulls) {
    // A default-constructed record differs from one read from an empty object: its fields are
    // written as null, yet all 52 keys are present.
    const Json out = LearnersModal().toJson();
    EXPECT_EQ(out.size(), 52u);
    for (const auto &[k, v] : out.items())
        EXPECT_TRUE(v.is_null()) << k;
    EXPECT_FALSE(out.contains("isAbsent"));
}

TEST(KitCLearnersModal, BadFlagsAndTimesFail) {
    EXPECT_THROW(LearnersModal::fromJson(Json{{"_isAbsent", 2}}), std::runtime_error);
    EXPECT_THROW(LearnersModal::fromJson(Json{{"_isPresent", "yes"}}), std::runtime_error);
    EXPECT_THROW(LearnersModal::fromJson(Json{{"startTime", "tomorrow"}}), std::runtime_error);
    // Null counts as false and an empty time as no time; other unreadable values throw, as above.
    EXPECT_EQ(LearnersModal::fromJson(Json{{"_isAbsent", nullptr}}).isAbsent, false);
    EXPECT_FALSE(LearnersModal::fromJson(Json{{"endTime", ""}}).endTime.isValid());
}

TEST(KitCTeachersModel, FullNameComposition) {
    struct Case {
        Json in;
        QString full;
    };
    // Title and name are trimmed but the surname is not, hence the trailing space in "Dr Aa Bb ".
    // A blank title still leaves its separator, giving " Aa Bb", while an absent one leaves none.
    const Case cases[] = {
        {{{"Title", "Mr"}, {"Name", "Aa"}, {"Surname", "Bb"}}, "Mr Aa Bb"},
        {{{"Name", "Aa"}, {"Surname", "Bb"}}, "Aa Bb"},
        {{{"Surname", "Bb"}}, "Bb"},
        {{{"Title", " Dr "}, {"Name", " Aa "}, {"Surname", "Bb "}}, "Dr Aa Bb "},
        {{{"Title", "  "}, {"Name", "Aa"}, {"Surname", "Bb"}}, " Aa Bb"},
        {Json::object(), ""},
    };
    Console::Capture capture;
    for (const Case &c : cases) {
        const TeachersModel t = TeachersModel::fromJson(c.in);
        EXPECT_EQ(t.fullName, c.full) << dumpJsonText(c.in).toStdString();
        // Qt compares a null string equal to "", so the comparison above cannot catch a null full
        // name.
        EXPECT_FALSE(t.fullName.isNull());
    }
    EXPECT_TRUE(capture.contains("DEBUG: Raw Teacher JSON in fromJson:"));
    // The debug lines say which parts came, not the teacher's name.
    EXPECT_TRUE(capture.contains("FullName: ***"));
    for (const QString &l : capture.lines())
        EXPECT_FALSE(l.contains("Bb")) << l.toStdString();
}

TEST(KitCTeachersModel, LooseFlagsAndStrictFields) {
    Console::Capture quiet;
    struct Case {
        Json in;
        int writer;
        bool pdp;
        int busAdmin;
    };
    // Each flag has its own rule: the number 1 sets is_news_writer and pdp but not BusAdmin, which
    // needs the string "1". Unrecognised text such as "yes" gives 0 instead of throwing.
    const Case cases[] = {
        {{{"is_news_writer", "1"}, {"pdp", true}, {"BusAdmin", "1"}}, 1, true, 1},
        {{{"is_news_writer", 1}, {"pdp", 1}, {"BusAdmin", 1}}, 1, true, 0},
        {{{"is_news_writer", "yes"}, {"pdp", "1"}}, 0, true, 0},
        {{{"pdp", "true"}}, 0, false, 0},
        {{{"pdp", 0}}, 0, false, 0},
    };
    for (const Case &c : cases) {
        const TeachersModel t = TeachersModel::fromJson(c.in);
        EXPECT_EQ(t.isNewsWriter, c.writer);
        EXPECT_EQ(t.pdp, c.pdp);
        EXPECT_EQ(t.busAdmin, c.busAdmin);
    }
    // Unlike the flags, these fields reject a value of the wrong JSON type.
    EXPECT_THROW(TeachersModel::fromJson(Json{{"Department", 5}}), std::runtime_error);
    EXPECT_THROW(TeachersModel::fromJson(Json{{"BooksAllocated", "3"}}), std::runtime_error);
    const TeachersModel empty = TeachersModel::fromJson(Json::object());
    EXPECT_TRUE(empty.id.isNull());
    EXPECT_EQ(empty.booksAllocated, 0);
}

TEST(KitCTeachersModel, RoundTripKeepsEveryField) {
    Console::Capture quiet;
    const TeachersModel t = TeachersModel::fromJson(Json{{"ID", 9}, {"Title", "Ms"}, {"Name", "Lindi"}, {"Surname", "Dube"},
        {"Email", "l@school.test"}, {"Afkorting", "LD"}, {"RegKlas", "5A"}, {"is_news_editor", "1"}, {"pdp", "1"},
        {"pdpExpiry", "2026-01-31"}, {"Department", "Maths"}, {"BooksAllocated", 3}, {"BusAdmin", "1"}});
    const Json out = t.toJson();
    EXPECT_EQ(out.size(), 19u);
    // FullName sorts before ID, so this holds only if the output keeps insertion order, not
    // alphabetical order.
    EXPECT_EQ(out.begin().key(), "ID");
    EXPECT_EQ(out["FullName"], "Ms Lindi Dube");
    EXPECT_EQ(TeachersModel::fromJson(out), t);
    EXPECT_TRUE(TeachersModel().toJson()["ID"].is_null());
}
