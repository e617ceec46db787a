// A feed of 500 articles (about 2 KB of rich text each, a third with media): the stand-in reply
// fetched through the gateway by the news controller ("getNewsV5"), read into records and shown
// in the feed, beside parsing the same bytes with the JSON parser alone. A 5 ms timer on the
// window's thread measures the longest stretch it was blocked. The stand-in server runs on a thread
// of its own.
// The first view counts until the cards of the first screen are built and drawn; it starts once
// the warm-up's offline copy has been written, and the measured load's copy is waited for (with
// the longest stall meanwhile) before scrolling.
// "transport" compares, in alternate rounds, the same request sent by a bare QNetworkAccessManager
// (transfer, read, parse) with the gateway's send → reply and with the whole read into records.
// "Opened again": the feed closed and a new one opened with the same load, as the home tab is left and
// shown again; the one-off costs of a process's first view (fonts, icon names, painter threads) are paid.
// Usage: bench_news [articles=500] [first|transport|refresh|full] [hosted] ("first": stop after the first view
// and its opening again, for profiling; "refresh": the feed opened and drawn empty first, then refreshed three times
// (F5), each timed until its first cards are drawn; "hosted": the feed is shown inside a window already on screen,
// as the home screen holds it, rather than as a new window that first has to fill its own new picture memory)
#include <QApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

#include "bare_client.h"
#include "bench_support.h"
#include "controllers/news/news_controller.h"
#include "core/console.h"
#include "core/di.h"
#include "stand_in_thread.h"
#include "services/news/news_service.h"
#include "stores/kv_store.h"
#include "utils/http_service.h"
#include "utils/urls.h"
#include "views/news/news_card.h"
#include "views/news/news_details_improved.h"

namespace news_bench_detail {
Json article(int i) {
    Json ops = Json::array();
    int chars = 0;
    for (int p = 0; chars < 2000; ++p) {
        const std::string line = "Paragraph " + std::to_string(p) + " of article " + std::to_string(i) +
                                 ": the school notice with details for parents and learners, see https://sample.school/n/" +
                                 std::to_string(i) + " for more.";
        ops.push_back(Json{{"insert", line}});
        ops.push_back(Json{{"insert", "\\n"}});
        chars += int(line.size()) + 2;
    }
    Json a{{"id", std::to_string(i)},
           {"title", "Article " + std::to_string(i)},
           {"message", dumpJsonText(ops).toStdString()},
           {"date", "2099-12-31"},
           {"expire_date", "2099-12-31"},
           {"publishingDate", "2026-12-01T08:00:00"},
           {"category", "3"},
           {"SID", "501"},
           {"status", i % 2 ? "Done" : "Editor"}};
    if (i % 3 == 0) {
        a["image"] = "pic" + std::to_string(i) + ".jpg,doc" + std::to_string(i) + ".pdf";
        a["images"] = Json::array({"pic" + std::to_string(i) + ".jpg"});
        a["pdfs"] = Json::array({"doc" + std::to_string(i) + ".pdf"});
    }
    return a;
}

QByteArray body(int n) {
    Json list = Json::array();
    for (int i = 0; i < n; ++i)
        list.push_back(article(i));
    return dumpJson(Json{{"success", true}, {"data", list}});
}

// `Json::parse` of the bytes, the goal's yardstick; `engine`: the program's own parse instead.
double parseAlone(const QByteArray &bytes, bool engine = false) {
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < 3; ++i) {
        if (engine)
            (void)tryParseJson(bytes);
        else
            bench_support::libraryParse(bytes);
    }
    return double(t.nsecsElapsed()) / 3e6;
}

double msSince(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

double median(QList<double> v) {
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[v.size() / 2];
}

// The gateway's request sent by a bare client: until finished, the body read, the body parsed.
struct BareTimes {
    double finished = 0, read = 0, parsed = 0;
};
BareTimes bareRound(QNetworkAccessManager &nam, const QList<QPair<QString, QString>> &fields) {
    BareTimes out;
    QElapsedTimer t;
    t.start();
    QNetworkReply *reply = bench_support::barePost(nam, QNetworkRequest(QUrl(URLS::keyControllerUrl())), fields);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    out.finished = msSince(t);
    const QByteArray bytes = reply->readAll();
    out.read = msSince(t);
    if (!tryParseJson(bytes))
        std::fprintf(stderr, "bare reply not JSON\n");
    out.parsed = msSince(t);
    reply->deleteLater();
    return out;
}

int transport(const QByteArray &bytes, int rounds) {
    using bench_support::runSync;
    Json params = {{"SID", 501}, {"category", "3"}, {"addPublishingDate", true}, {"is_publisher", "0"},
                   {"path", "getNewsV5"}, {"fromWeb", "0"}, {"platform", "android"}, {"token", "bench"},
                   {"school_logo", ""}, {"school_id", "501"}};
    const auto fields = HttpService::flattenFields(params);
    QNetworkAccessManager nam;
    bareRound(nam, fields);
    QList<double> bareDone, bareRead, bareParsed, gateway, records, parse, engineParse;
    for (int i = 0; i < rounds; ++i) {
        const BareTimes b = bareRound(nam, fields);
        bareDone << b.finished;
        bareRead << b.read;
        bareParsed << b.parsed;
        QElapsedTimer t;
        t.start();
        const GatewayReply r = runSync(HttpService::instance().send(
            Json{{"SID", 501}, {"category", "3"}, {"addPublishingDate", true}, {"is_publisher", "0"}}, QStringLiteral("getNewsV5")));
        gateway << msSince(t);
        if (!r.confirmed())
            std::fprintf(stderr, "gateway reply not confirmed: %s\n", qPrintable(r.error));
        t.restart();
        const auto list = runSync(NewsService::fetchNews(QStringLiteral("501"), QStringLiteral("3"), true, false));
        records << msSince(t);
        if (!list || list->size() != 500)
            std::fprintf(stderr, "records: %d\n", list ? int(list->size()) : -1);
        parse << parseAlone(bytes);
        engineParse << parseAlone(bytes, true);
    }
    std::printf("news transport, %d rounds, medians (min-max): reply %.2f MB\n", rounds, bytes.size() / 1048576.0);
    auto line = [](const char *what, const QList<double> &v) {
        std::printf("  %-44s %6.1f ms (%.1f-%.1f)\n", what, median(v), *std::min_element(v.begin(), v.end()),
                    *std::max_element(v.begin(), v.end()));
    };
    line("Json::parse alone", parse);
    line("the engine's parse alone (parseJson)", engineParse);
    line("bare client: send -> finished", bareDone);
    line("bare client: + readAll", bareRead);
    line("bare client: + parse", bareParsed);
    line("gateway send -> reply (parsed, judged)", gateway);
    line("gateway + records (NewsService::fetchNews)", records);
    return 0;
}
} // namespace news_bench_detail

int main(int argc, char **argv) {
    using namespace news_bench_detail;
    using bench_support::runSync;
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 500;
    QTemporaryDir dir;
    KvStore::setFolder(dir.path());
    const QByteArray bytes = body(count);
    bench_support::StandInThread backend([bytes](StandInBackend &b) {
        // Pictures and documents are not fetched in this measure.
        b.setDefaultReply(StandInReply{404, "none", "text/plain"});
        b.replyRaw("getNewsV5", 200, bytes);
    });
    if (!backend.listening())
        return 1;
    bench_support::useStandIn(backend.origin());
    auto &news = Di::putPermanent<NewsController>();
    news.newsCategories.set({NewsCategory{3, QStringLiteral("Sport")}});
    // Warm-up. Its offline copy is written after the list is shown (a worker prints it, the
    // window's thread stores it): that is waited for, so it does not land inside the measure.
    const QString copyKey = NewsController::categoryCacheKey(QStringLiteral("501"), QStringLiteral("3"));
    // Runs `start` and serves events until the feed's offline copy is stored (at most 5 s).
    const auto untilCopyStored = [&copyKey](const std::function<void()> &start, const char *what) {
        bool copied = false;
        const auto storing = QObject::connect(&KvStore::instance(), &KvStore::changed, [&](const QString &key) { copied |= key == copyKey; });
        if (start)
            start();
        for (QElapsedTimer waited; !waited.isValid() || (!copied && waited.elapsed() < 5000);) {
            if (!waited.isValid())
                waited.start();
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        }
        QObject::disconnect(storing);
        if (!copied)
            std::fprintf(stderr, "%s was not written\n", what);
    };
    untilCopyStored([&] { runSync(news.fetchNews(QStringLiteral("501"), NewsCategory{3, QStringLiteral("Sport")}, true)); },
                    "the warm-up's offline copy");
    bench_support::warmUpFirstList();
    news.gNewsChannels.set({});

    if (argc > 2 && QByteArray(argv[2]) == "transport")
        return transport(bytes, 9);

    // "hosted": the feed is shown inside a window already on screen (as the home screen holds it)
    // instead of as a window of its own.
    const bool hosted = argc > 3 && QByteArray(argv[3]) == "hosted";
    std::unique_ptr<QWidget> host;
    if (hosted) {
        host = std::make_unique<QWidget>();
        host->resize(1100, 800);
        host->show();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    const double parseMs = parseAlone(bytes);
    std::printf("news: Json::parse of the reply %.1f ms; the engine's parse %.1f ms\n", parseMs, parseAlone(bytes, true));
    bench_support::StallMeter meter;
    if (argc > 2 && QByteArray(argv[2]) == "refresh") {
        // The reply's cost alone: the page's own construction and first paint are outside the measure.
        std::unique_ptr<NewsDetailsImproved> open(hosted ? new NewsDetailsImproved(std::nullopt, host.get()) : new NewsDetailsImproved());
        if (hosted)
            open->setGeometry(host->rect());
        else
            open->resize(1100, 800);
        open->show();
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
        std::printf("news refreshed in an open feed (parse %.1f ms):", parseMs);
        for (int round = 0; round < 3; ++round) {
            meter.start();
            QElapsedTimer t;
            t.start();
            runSync(open->refreshNews());
            for (QElapsedTimer waited; !waited.isValid() || (open->builtCards().isEmpty() && waited.elapsed() < 5000);) {
                if (!waited.isValid())
                    waited.start();
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            }
            QCoreApplication::processEvents(); // the first paint of the cards
            const double ms = msSince(t);
            std::printf(" %.1f ms (ratio %.2f, stall %.1f ms)%s", ms, ms / parseMs, meter.stop(), round < 2 ? ";" : "\n");
            untilCopyStored({}, "the offline copy");
        }
        return 0;
    }
    // Opens the feed and loads it: the time until the cards of the first screen are built and drawn.
    const auto openFeed = [&]() {
        meter.start();
        QElapsedTimer t;
        t.start();
        NewsDetailsImproved *shown = nullptr;
        if (hosted) {
            shown = new NewsDetailsImproved(std::nullopt, host.get());
            shown->setGeometry(host->rect());
        } else {
            shown = new NewsDetailsImproved();
            shown->resize(1100, 800);
        }
        shown->show();
        runSync(news.fetchNews(QStringLiteral("501"), NewsCategory{3, QStringLiteral("Sport")}, true));
        QElapsedTimer waited;
        waited.start();
        while (shown->builtCards().isEmpty() && waited.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        QCoreApplication::processEvents(); // the first paint of the cards
        return std::make_pair(shown, t);
    };
    auto opened = openFeed();
    NewsDetailsImproved *feed = opened.first;
    const QElapsedTimer t = opened.second;
    const double shownMs = double(t.nsecsElapsed()) / 1e6;
    const int built = int(feed->builtCards().size());
    const double worstShown = meter.stop();
    // The load's offline copy is printed on a worker and stored on the window's thread: the
    // longest stall until it is stored.
    const auto waitForCopy = [&] { untilCopyStored({}, "the offline copy"); };
    meter.start();
    waitForCopy();
    const double storedMs = double(t.nsecsElapsed()) / 1e6;
    const double worstStoring = meter.stop();
    // The feed closed and opened again in the same process, as the home tab is left and shown again:
    // the fonts, icon names and painter threads a first view starts are there already.
    const auto openAgain = [&] {
        delete feed;
        feed = nullptr;
        news.gNewsChannels.set({});
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        const auto reopened = openFeed();
        const double againMs = double(reopened.second.nsecsElapsed()) / 1e6;
        const double worstAgain = meter.stop();
        feed = reopened.first;
        if (feed->builtCards().isEmpty())
            std::fprintf(stderr, "the feed opened again shows no card\n");
        waitForCopy();
        return std::make_pair(againMs, worstAgain);
    };
    if (argc > 2 && QByteArray(argv[2]) == "first") {
        const auto [againMs, worstAgain] = openAgain();
        std::printf("news first view: %.1f ms, parse %.1f ms (ratio %.2f), %d cards, longest stall %.1f ms; offline copy stored at "
                    "%.1f ms, longest stall meanwhile %.1f ms; opened again: %.1f ms (ratio %.2f), longest stall %.1f ms\n",
                    shownMs, parseMs, shownMs / parseMs, built, worstShown, storedMs, worstStoring, againMs, againMs / parseMs,
                    worstAgain);
        delete feed;
        return 0;
    }
    meter.start();
    // Scrolling through the whole feed: cards are built as they come into view.
    QElapsedTimer scroll;
    scroll.start();
    QScrollBar *bar = feed->list()->verticalScrollBar();
    while (bar->value() < bar->maximum()) {
        bar->setValue(bar->value() + 600);
        QCoreApplication::processEvents();
    }
    const double scrollMs = double(scroll.nsecsElapsed()) / 1e6;
    const double worst = meter.stop();
    const int scrolledCards = int(feed->builtCards().size());
    const auto [againMs, worstAgain] = openAgain();
    Console::setSink({});
    const double ratio = shownMs / parseMs;
    std::printf("news feed: %d articles, reply %.2f MB; Json::parse alone %.1f ms; gateway + records + shown feed %.1f ms "
                "(ratio %.2f, goal < 3: %s); opened again %.1f ms (ratio %.2f); %d cards built for the first view; scrolled to the end in %.0f ms with %d cards; "
                "longest window-thread stall %.1f ms while showing, %.1f ms while the offline copy was stored, %.1f ms while scrolling "
                "(goal < 100: %s)\n",
                int(news.gNewsChannels.get().size()), bytes.size() / 1048576.0, parseMs, shownMs, ratio,
                ratio < 3 ? "met" : "NOT met", againMs, againMs / parseMs, built, scrollMs, scrolledCards, worstShown, worstStoring,
                worst, std::max({worstShown, worstStoring, worst, worstAgain}) < 100 ? "met" : "NOT met");
    delete feed;
    return 0;
}
