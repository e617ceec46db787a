// Every page while the backend answers every key of the recorded replies with one word of 200
// letters (a pasted link, a reference, a name run together), alone or in a sentence: in an 800×600
// window no page may need a wider window, scroll its page sideways or cut a text. With
// QUORVALE_LONG_WORD_SHOTS set, a picture of every page goes to /tmp/long_word_shots (or to the
// absolute folder the variable names).
#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

#include "answers_util.h"
#include "page_tour.h"

namespace long_word_tour_test {
// The scroll areas of the page that scroll sideways (a list's or a table's rows may, a page's may not).
// A strip that never scrolls up and down (a row of filter chips) is such a row.
QStringList sidewaysScrolls(QWidget *page) {
    QStringList out;
    for (QScrollArea *a : page->findChildren<QScrollArea *>())
        if (a->isVisible() && a->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff &&
            a->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff && a->horizontalScrollBar()->maximum() > 0)
            out << page_tour::describe(a) + QStringLiteral(" scrolls sideways by ") + QString::number(a->horizontalScrollBar()->maximum());
    return out;
}

class LongWordTourTest : public page_tour::PageTourTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        hostSize = QSize(800, 600);
        PageTourTest::SetUp();
        const QString word = QStringLiteral("Ab1").repeated(66) + QStringLiteral("Zz");
        const QString text = GetParam() == 0 ? word : QStringLiteral("See ") + word + QStringLiteral(" for the details");
        Json record = Json::object();
        for (const QString &k : page_tour::fixtureKeys())
            if (!page_tour::gatewayKey(k.toStdString()))
                record[k.toStdString()] = text;
        Json reply{{"success", true}, {"desc", ""}, {"data", Json::array({record, record})}};
        backend.setDefaultReply(StandInReply::json(reply));
    }
};
} // namespace long_word_tour_test

using namespace long_word_tour_test;

TEST_P(LongWordTourTest, EveryPageFitsAWordLongerThanTheWindow) {
    const QString shots = page_tour::shotsFolderOf("QUORVALE_LONG_WORD_SHOTS", QStringLiteral("/tmp/long_word_shots"));
    QStringList offenders;
    const Tour tour = visitEveryPage([&](const QString &label, QWidget *page) {
        // Looked at once more a moment later when something is wrong: a reply may be rebuilding the page.
        const QPointer<QWidget> alive(page);
        // settledLayoutProblems waits a moment, in which a reply may send the page away.
        const auto problemsNow = [&] {
            QStringList found = page_tour::settledLayoutProblems(page);
            return alive ? found + sidewaysScrolls(page) : QStringList();
        };
        QStringList problems = problemsNow();
        if (!problems.isEmpty()) {
            testutil::waitForAnswers(testutil::scaledWaitMs(3000));
            page_tour::dropDeleted();
            problems = alive ? problemsNow() : QStringList();
        }
        for (const QString &o : std::as_const(problems))
            offenders << label + QStringLiteral(": ") + o;
        if (!shots.isEmpty()) {
            QString stem = label;
            stem.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("_"));
            host.grab().save(shots + QLatin1Char('/') + stem + QLatin1Char('-') + QString::number(GetParam()) + QStringLiteral(".png"));
        }
    });
    EXPECT_GT(tour.visited, 100);
    EXPECT_EQ(offenders.join(QLatin1Char('\n')).toStdString(), "");
}

INSTANTIATE_TEST_SUITE_P(WordAndSentence, LongWordTourTest, ::testing::Range(0, 2));
