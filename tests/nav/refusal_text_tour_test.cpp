// Every page, for an administrator, a teacher, a parent and a learner, while the backend turns every
// read down (with a reason and without) or fails on the way (a server error with an HTML page, a
// body that is no JSON, a broken transfer, a connection closed before any answer): what the page
// and its messages say is plain words, never the failure's raw form (an exception's text, a lead
// said twice, the reply's JSON or body, "null", the network layer's words, a reader's message).
#include <gtest/gtest.h>

#include <QLabel>
#include <QAbstractButton>
#include <QPointer>

#include "answers_util.h"
#include "page_tour.h"

namespace refusal_text_tour_test {
struct FailureForm {
    const char *name;
    StandInReply reply;
};

StandInReply refusal(const Json &body) { return StandInReply::json(body); }

StandInReply raw(int status, const QByteArray &body, const QByteArray &type) {
    StandInReply r;
    r.status = status;
    r.body = body;
    r.contentType = type;
    return r;
}

StandInReply broken() {
    StandInReply r = StandInReply::json(Json{{"success", true}, {"data", Json::array()}});
    r.truncate = true;
    return r;
}

StandInReply dropped() {
    StandInReply r;
    r.dropConnection = true;
    return r;
}

FailureForm form(int i) {
    switch (i) {
    case 0: return {"refusal with a message", refusal(Json{{"success", false}, {"message", "Closed for the holidays."}})};
    case 1: return {"refusal without a message", refusal(Json{{"success", false}})};
    case 2: return {"server error with an HTML body", raw(500, "<html><body><h1>500 Internal Server Error</h1></body></html>", "text/html")};
    case 3: return {"a body that is not JSON", raw(200, "Fatal error: out of memory in /srv/api.php on line 3", "text/plain")};
    case 4: return {"a broken transfer", broken()};
    default: return {"a connection closed before any answer", dropped()};
    }
}

// The visible texts of a page: its labels and buttons.
QStringList shownTexts(QWidget *page) {
    QStringList out;
    for (QLabel *l : page->findChildren<QLabel *>())
        if (l->isVisibleTo(page) && !l->text().trimmed().isEmpty())
            out << l->text();
    for (QAbstractButton *b : page->findChildren<QAbstractButton *>())
        if (b->isVisibleTo(page) && !b->text().trimmed().isEmpty())
            out << b->text();
    return out;
}

// What in a text is the failure's raw form rather than words for a person, empty when none.
QString rawForm(const QString &text) {
    static const QRegularExpression doubled(
        QStringLiteral("(failed to load|error loading|could not load)[^:]*:.*(failed to load|error loading|could not load|error:)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression word(QStringLiteral("\\b(null|Exception|undefined)\\b"));
    if (doubled.match(text).hasMatch())
        return QStringLiteral("a failure's lead said twice");
    if (const QRegularExpressionMatch m = word.match(text); m.hasMatch())
        return QStringLiteral("\"") + m.captured(1) + QLatin1Char('"');
    if (text.contains(QLatin1String("{\"")) || text.contains(QLatin1String("\"success\"")))
        return QStringLiteral("the reply's JSON");
    if (text.contains(QLatin1String("Internal Server Error")) || text.contains(QLatin1String("<html")) ||
        text.contains(QLatin1String("/srv/api.php")))
        return QStringLiteral("the reply's body as sent");
    if (text.contains(QLatin1String("127.0.0.1")))
        return QStringLiteral("the backend's address");
    // The network layer's own words (QNetworkReply::errorString) and a reader's message about the
    // reply's JSON or a record's field: for the console, never for a school user.
    static const QRegularExpression network(QStringLiteral("Connection refused|Remote host closed|Host \\S+ not found|Error transferring|"
                                                           "server replied:|Network unreachable|Socket operation timed out|Operation canceled"),
                                            QRegularExpression::CaseInsensitiveOption);
    if (network.match(text).hasMatch())
        return QStringLiteral("the network layer's words");
    static const QRegularExpression reader(QStringLiteral("json\\.exception|parse error at|\\w: not a (map|list)\\b|: an item is not a map|"
                                                          "\" is not (a|an) (text|number|whole number|truth value|map|list|date)"));
    if (reader.match(text).hasMatch())
        return QStringLiteral("a reader's message");
    return {};
}

constexpr int kForms = 6;

// Who tours: the pages a parent or learner is let into show their own states.
struct Role {
    const char *id, *desc, *userId, *linkToUser;
};
const Role kRoles[] = {
    {"1", "Administrator", "1001", "2001"}, {"2", "Teacher", "1001", "3001"}, {"3", "Parent", "1003", "4002"}, {"4", "Learner", "1004", "7003"}};

class RefusalTextTourTest : public page_tour::PageTourTest, public ::testing::WithParamInterface<std::tuple<int, int>> {
protected:
    void SetUp() override {
        const Role &r = kRoles[std::get<0>(GetParam())];
        person.roleId = QString::fromLatin1(r.id);
        person.roleDesc = QString::fromLatin1(r.desc);
        person.userId = QString::fromLatin1(r.userId);
        person.linkToUser = QString::fromLatin1(r.linkToUser);
        PageTourTest::SetUp();
        backend.setDefaultReply(form(std::get<1>(GetParam())).reply);
    }
};
} // namespace refusal_text_tour_test

using namespace refusal_text_tour_test;

TEST_P(RefusalTextTourTest, EveryPageSaysAFailureInWords) {
    QStringList raw;
    qsizetype toastsSeen = 0;
    const Tour tour = visitEveryPage([&](const QString &label, QWidget *page) {
        // A page may leave once its reads fail (on a busy machine after the tour's own settle):
        // it is gone then, and only what it told is left to read.
        const QPointer<QWidget> alive(page);
        testutil::waitForAnswers(testutil::scaledWaitMs(3000)); // a second read, begun by the first, fails too
        page_tour::dropDeleted();
        QStringList texts = alive ? shownTexts(page) : QStringList();
        const QStringList toasts = toastTexts();
        texts += toasts.mid(toastsSeen);
        toastsSeen = toasts.size();
        for (const QString &t : std::as_const(texts))
            if (const QString why = rawForm(t); !why.isEmpty())
                raw << label + QStringLiteral(": ") + why + QStringLiteral(": ") + t.left(120);
    });
    EXPECT_GT(tour.visited, 100);
    EXPECT_EQ(raw.join(QLatin1Char('\n')).toStdString(), "") << kRoles[std::get<0>(GetParam())].desc << ", " << form(std::get<1>(GetParam())).name;
}

// One suite per role, so that each runs as a test of its own.
INSTANTIATE_TEST_SUITE_P(AdministratorFailures, RefusalTextTourTest, ::testing::Combine(::testing::Values(0), ::testing::Range(0, kForms)));
INSTANTIATE_TEST_SUITE_P(TeacherFailures, RefusalTextTourTest, ::testing::Combine(::testing::Values(1), ::testing::Range(0, kForms)));
INSTANTIATE_TEST_SUITE_P(ParentFailures, RefusalTextTourTest, ::testing::Combine(::testing::Values(2), ::testing::Range(0, kForms)));
INSTANTIATE_TEST_SUITE_P(LearnerFailures, RefusalTextTourTest, ::testing::Combine(::testing::Values(3), ::testing::Range(0, kForms)));
