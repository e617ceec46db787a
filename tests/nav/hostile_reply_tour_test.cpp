// Every page while the backend says yes to everything with records of the wrong shape: every key
// a recorded reply holds, given a value of the wrong kind (a negative count, a number past any
// range, markup, a list or map where a value belongs, a date that is none, "NaN"). No page may
// crash, and no page may show the markup as formatting, in a label or a tool tip.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QLabel>
#include <QTextDocument>

#include "page_tour.h"

namespace hostile_reply_tour_test {
constexpr const char *kMarkup = "<b>Hostile</b> &amp; <i>x</i>";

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

class HostileReplyTourTest : public page_tour::PageTourTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        PageTourTest::SetUp();
        const QStringList keys = page_tour::fixtureKeys();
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
            if (!page_tour::gatewayKey(it.key()))
                reply[it.key()] = it.value();
        backend.setDefaultReply(StandInReply::json(reply));
    }
};

// The text a reader sees of a label or tool tip: markup read as formatting when Qt takes it as rich text.
QString shownText(const QString &text, bool rich) {
    if (!rich)
        return text;
    QTextDocument d;
    d.setHtml(text);
    return d.toPlainText();
}

// Labels and tool tips (of widgets and of the rows of item views) that show the reply's markup as
// formatting rather than as its text. A tool tip is read as rich text whenever it looks like markup.
QStringList formattedMarkup(QWidget *page) {
    QStringList out;
    const auto check = [&](const QString &where, const QString &text, bool rich) {
        if (text.contains(QLatin1String("Hostile")) && !shownText(text, rich).contains(QLatin1String("<b>Hostile</b>")))
            out << where + QStringLiteral(": ") + shownText(text, rich).left(80);
    };
    for (QLabel *l : page->findChildren<QLabel *>())
        check(page_tour::describe(l), l->text(),
              l->textFormat() == Qt::RichText || (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(l->text())));
    QList<QWidget *> widgets = page->findChildren<QWidget *>();
    widgets.prepend(page);
    for (QWidget *w : widgets)
        check(page_tour::describe(w) + QStringLiteral(" tool tip"), w->toolTip(), Qt::mightBeRichText(w->toolTip()));
    for (QAbstractItemView *v : page->findChildren<QAbstractItemView *>()) {
        const QAbstractItemModel *m = v->model();
        if (!m)
            continue;
        for (int r = 0; r < std::min(m->rowCount(), 20); ++r)
            for (int c = 0; c < std::min(m->columnCount(), 20); ++c) {
                const QString tip = m->data(m->index(r, c), Qt::ToolTipRole).toString();
                check(page_tour::describe(v) + QStringLiteral(" row tool tip"), tip, Qt::mightBeRichText(tip));
            }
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
