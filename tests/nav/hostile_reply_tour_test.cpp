// Every page while the backend says yes to everything with records of the wrong shape: every key
// a recorded reply holds, given a value of the wrong kind (a negative count, a number past any
// range, markup, a list or map where a value belongs, a date that is none, "NaN"). No page may
// crash, and no page may show the markup as formatting.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QTextDocument>

#include "page_tour.h"

namespace hostile_reply_tour_test {
constexpr const char *kMarkup = "<b>Hostile</b> &amp; <i>x</i>";

// Every key of every recorded reply among the test fixtures, sorted.
QStringList fixtureKeys() {
    QSet<QString> keys;
    const std::function<void(const Json &)> walk = [&](const Json &v) {
        if (v.is_object())
            for (auto it = v.begin(); it != v.end(); ++it) {
                keys.insert(QString::fromStdString(it.key()));
                walk(it.value());
            }
        else if (v.is_array())
            for (const Json &item : v)
                walk(item);
    };
    QDirIterator files(QStringLiteral(QUORVALE_FIXTURES_DIR), {QStringLiteral("*.json")}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile f(files.next());
        if (f.open(QIODevice::ReadOnly))
            if (const std::optional<Json> j = tryParseJson(f.readAll()))
                walk(*j);
    }
    QStringList out(keys.begin(), keys.end());
    out.sort();
    return out;
}

Json hostileValue(int kind) {
    switch (kind % 8) {
    case 0: return -1;
    case 1: return 1e300;
    case 2: return kMarkup;
    case 3: return Json::array({nullptr});
    case 4: return Json{{"x", Json::object()}};
    case 5: return "9999-99-99 99:99:99";
    case 6: return "-5";
    default: return "NaN";
    }
}

// A record holding every key, each with a wrong value; `shift` turns which key gets which.
Json hostileRecord(const QStringList &keys, int shift) {
    Json r = Json::object();
    for (qsizetype i = 0; i < keys.size(); ++i)
        r[keys[i].toStdString()] = hostileValue(int(i) + shift);
    return r;
}

// The gateway's own words in a reply, which stay as a success states them.
bool gatewayKey(const std::string &k) {
    return k == "success" || k == "desc" || k == "mess" || k == "message" || k == "code" || k == "data" || k == "status";
}

class HostileReplyTourTest : public page_tour::PageTourTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        PageTourTest::SetUp();
        const QStringList keys = fixtureKeys();
        const Json first = hostileRecord(keys, 2 * GetParam());
        const Json second = hostileRecord(keys, 2 * GetParam() + 1);
        Json data = Json::array({first, second});
        if (GetParam() == 4)
            data = first;
        else if (GetParam() == 5)
            data = kMarkup;
        else if (GetParam() == 6)
            data = -1;
        Json reply{{"success", true}, {"desc", ""}, {"data", data}};
        for (auto it = first.begin(); it != first.end(); ++it)
            if (!gatewayKey(it.key()))
                reply[it.key()] = it.value();
        backend.setDefaultReply(StandInReply::json(reply));
    }
};

// Labels that show the reply's markup as formatting rather than as its text.
QStringList formattedMarkup(QWidget *page) {
    QStringList out;
    for (QLabel *l : page->findChildren<QLabel *>()) {
        const QString text = l->text();
        if (!text.contains(QLatin1String("Hostile")))
            continue;
        const bool rich = l->textFormat() == Qt::RichText || (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
        QString shown = text;
        if (rich) {
            QTextDocument d;
            d.setHtml(text);
            shown = d.toPlainText();
        }
        if (!shown.contains(QLatin1String("<b>Hostile</b>")))
            out << page_tour::describe(l) + QStringLiteral(": ") + shown.left(80);
    }
    return out;
}
} // namespace hostile_reply_tour_test

using namespace hostile_reply_tour_test;

TEST_P(HostileReplyTourTest, EveryPageOpensWithoutCrashingOrFormattingRepliedMarkup) {
    QStringList formatted;
    const Tour tour = visitEveryPage([&](const QString &label, QWidget *page) {
        for (const QString &o : formattedMarkup(page))
            formatted << label + QStringLiteral(": ") + o;
    });
    EXPECT_GT(tour.visited, 100);
    EXPECT_EQ(formatted.join(QLatin1Char('\n')).toStdString(), "");
}

INSTANTIATE_TEST_SUITE_P(HostileShapes, HostileReplyTourTest, ::testing::Range(0, 7));
