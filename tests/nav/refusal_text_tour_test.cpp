// Every page while the backend turns every read down or fails on the way: what the page says is
// plain words, never the failure's raw form (an exception's text, a reply's JSON or HTML, "null").
#include <gtest/gtest.h>

#include <QLabel>
#include <QAbstractButton>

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

FailureForm form(int i) {
    switch (i) {
    case 0: return {"refusal with a message", refusal(Json{{"success", false}, {"message", "Closed for the holidays."}})};
    case 1: return {"refusal without a message", refusal(Json{{"success", false}})};
    case 2: return {"server error with an HTML body", raw(500, "<html><body><h1>500 Internal Server Error</h1></body></html>", "text/html")};
    case 3: return {"a body that is not JSON", raw(200, "Fatal error: out of memory in /srv/api.php on line 3", "text/plain")};
    default: return {"a broken transfer", broken()};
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
        QStringLiteral("(failed to load|error loading|could not load)[^:]*:.*(failed to load|error loading|could not load)"),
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
    return {};
}

// Fee and payment pages, looked at in a sweep of their own, and what they still show.
bool feePage(const QString &label) {
    return label.contains(QLatin1String("fee"), Qt::CaseInsensitive) || label.contains(QLatin1String("Payment"));
}

class RefusalTextTourTest : public page_tour::PageTourTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        PageTourTest::SetUp();
        backend.setDefaultReply(form(GetParam()).reply);
    }
};
} // namespace refusal_text_tour_test

using namespace refusal_text_tour_test;

TEST_P(RefusalTextTourTest, EveryPageSaysAFailureInWords) {
    QStringList raw;
    qsizetype toastsSeen = 0;
    const Tour tour = visitEveryPage([&](const QString &label, QWidget *page) {
        testutil::waitUntil([] { return false; }, 100); // a second read, begun by the first, fails too
        page_tour::dropDeleted();
        QStringList texts = shownTexts(page);
        const QStringList toasts = toastTexts();
        texts += toasts.mid(toastsSeen);
        toastsSeen = toasts.size();
        if (feePage(label))
            return;
        for (const QString &t : std::as_const(texts))
            if (const QString why = rawForm(t); !why.isEmpty())
                raw << label + QStringLiteral(": ") + why + QStringLiteral(": ") + t.left(120);
    });
    EXPECT_GT(tour.visited, 100);
    EXPECT_EQ(raw.join(QLatin1Char('\n')).toStdString(), "") << form(GetParam()).name;
}

INSTANTIATE_TEST_SUITE_P(FailureForms, RefusalTextTourTest, ::testing::Range(0, 5));
