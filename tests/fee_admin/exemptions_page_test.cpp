// The fee exemptions page: filters and counts, the details dialog's approve and reject with the
// in-flight guard, and the certificate written as a PDF in the documents folder and handed to the
// viewer; the means test and the report with their results and errors; the consent page.
#include "answers_util.h"
#include "fee_admin_world.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <QBuffer>
#include <QComboBox>
#include <QFile>
#include <QHash>
#include <QLabel>
#include <QPdfDocument>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QStandardPaths>
#include <QToolButton>
#include <algorithm>
#include <functional>

#include "accessibility_audit.h"
#include "scroll_util.h"
#include "controllers/forms/k_text_controller.h"
#include "core/clock.h"
#include "plugins/i_pdf_viewer.h"
#include "plugins/plugins.h"
#include "ui/navigator.h"
#include "views/fee_admin/doe_reports_section.h"
#include "views/fee_admin/exemption_certificate.h"
#include "views/fee_admin/exemption_details_dialog.h"
#include "views/fee_admin/fee_admin_replies.h"
#include "views/fee_admin/fees_admin_exemptions.h"
#include "views/fee_admin/fees_popi_consent_page.h"
#include "views/fee_admin/means_test_calculator.h"
#include "widgets/buttons/button_ring.h"
#include "widgets/input/k_text_field.h"
#include "widgets/builders/k_tab_controller.h"
#include "widgets/input/k_switch.h"
#include "widgets/style/app_style.h"
#include "page_column.h"
#include "turn_watch.h"

namespace exemptions_page_test_detail {
Json exemption(int id, const char *status, const char *category, Json name, Json endDate = nullptr) {
    Json e{{"exemption_id", id}, {"learner_id", 3100 + id}, {"exemption_type", "partial"}, {"category", category},
           {"exemption_percentage", 40}, {"status", status}, {"start_date", "2025-01-15"}};
    if (!name.is_null())
        e["learner_name"] = name;
    if (!endDate.is_null())
        e["end_date"] = endDate;
    return e;
}

class FakeViewer : public IPdfViewer {
public:
    bool canEmbed() const override { return false; }
    QCoro::Task<bool> openDocument(QString filePath) override {
        opened << filePath;
        co_return true;
    }
    QStringList opened;
};

QString pdfText(const QString &path) {
    QPdfDocument doc;
    if (doc.load(path) != QPdfDocument::Error::None)
        return QStringLiteral("<unreadable>");
    QString all;
    for (int i = 0; i < doc.pageCount(); ++i)
        all += doc.getAllText(i).text();
    return all;
}
} // namespace exemptions_page_test_detail


class ExemptionsPageTest : public FeeAdminTest {
protected:
    void SetUp() override {
        FeeAdminTest::SetUp();
        Clock::setManual(QDateTime(QDate(2026, 3, 1), QTime(9, 0)));
        viewer = std::make_shared<exemptions_page_test_detail::FakeViewer>();
        Plugins::registerPlugin<IPdfViewer>(viewer);
    }
    void TearDown() override {
        Clock::reset();
        FeeAdminTest::TearDown();
    }
    std::shared_ptr<exemptions_page_test_detail::FakeViewer> viewer;
};

// A large school's exemptions were drawn a card each before the list showed, on every load (each
// filter, each approval): two thousand took seconds with the window stopped. The cards come a
// batch at a time as the list is scrolled; the counts are the whole list's from the start.
TEST_F(ExemptionsPageTest, ALongListComesABatchAtATimeAsItIsScrolled) {
    const int count = 150;
    Json list = Json::array();
    for (int i = 1; i <= count; ++i)
        list.push_back(exemptions_page_test_detail::exemption(i, i % 3 ? "approved" : "pending", "quintile", "Lerato", "2027-12-31"));
    backend.reply("fees_getFeeExemptions", ok(list));
    auto page = open<FeesAdminExemptions>();
    EXPECT_EQ(page->counts(), (QList<int>{50, 100, 100}));
    EXPECT_GT(page->cards().size(), 0);
    EXPECT_LT(page->cards().size(), 100);
    QScrollArea *scroll = testutil::scrollAreaOf(page->cards().value(0));
    ASSERT_TRUE(scroll);
    testutil::scrollToEndUntil(scroll, [&] { return page->cards().size() >= count; });
    ASSERT_EQ(page->cards().size(), count);
    EXPECT_EQ(page->cards().last()->property("exemptionId").toLongLong(), count);
    // Read again (a filter, an approval), the list keeps the cards shown, so it stays where it was.
    page->findChild<QPushButton *>("exemptionsRefresh")->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_getFeeExemptions") == 2 && !page->isLoading(); }));
    EXPECT_EQ(page->cards().size(), count);
}

// The next batch came only on a scroll near the list's end: where the first batch did not fill
// the view (a tall window, or one made tall after the list was shown) there was no scroll bar and
// the rest of the list could never be reached with the mouse. Batches come, one a turn of the
// event loop, until the cards fill the view and a scroll bar shows; they stand in the list's order
// and Tab goes on from one batch into the next.
TEST_F(ExemptionsPageTest, ATallViewFillsWithBatchesOneATurn) {
    const int count = 400;
    Json list = Json::array();
    for (int i = 1; i <= count; ++i)
        list.push_back(exemptions_page_test_detail::exemption(i, i % 3 ? "approved" : "pending", "quintile", "Lerato", "2027-12-31"));
    const struct {
        const char *what;
        bool tallAtFirst;
    } cases[] = {{"read into a tall window", true}, {"the window made tall after", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        backend.reply("fees_getFeeExemptions", ok(c.tallAtFirst ? Json::array() : list));
        auto page = open<FeesAdminExemptions>();
        QScrollArea *scroll = nullptr; // the list's, once it has cards
        const auto below = [&](QWidget *card) {
            return card->mapTo(scroll->viewport(), QPoint(0, card->height())).y() > scroll->viewport()->height();
        };
        const QSize tall(1000, 16000);
        if (c.tallAtFirst) {
            page->resize(tall);
            testutil::drainEvents();
            backend.reply("fees_getFeeExemptions", ok(list));
            page->findChild<QPushButton *>("exemptionsRefresh")->click();
            ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_getFeeExemptions") == 2 && !page->isLoading(); }));
        }
        scroll = testutil::scrollAreaOf(page->cards().value(0));
        ASSERT_TRUE(scroll);
        if (!c.tallAtFirst) {
            testutil::drainEvents();
            ASSERT_EQ(page->cards().size(), 40) << "the first batch fills 1000 by 800";
            ASSERT_TRUE(below(page->cards().last()));
            page->resize(tall);
        }
        ASSERT_LT(2 * 40 * page->cards().value(0)->height(), tall.height()) << "a batch fills less than half the view";
        for (int turn = 0; turn < 100 && !below(page->cards().last()); ++turn) {
            const auto before = page->cards().size();
            QCoreApplication::processEvents(); // one turn
            ASSERT_LE(page->cards().size() - before, 40) << "turn " << turn << " built more than a batch";
        }
        testutil::drainEvents();
        const QList<QWidget *> cards = page->cards();
        ASSERT_TRUE(below(cards.last())) << cards.size() << " cards do not fill the view";
        EXPECT_FALSE(below(cards[cards.size() - 41])) << cards.size() << " cards, a batch more than fills the view";
        EXPECT_GE(cards.size(), 80);
        EXPECT_LT(cards.size(), count);
        EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
        for (int row = 0; row < cards.size(); ++row) {
            ASSERT_EQ(cards[row]->property("exemptionId").toLongLong(), row + 1);
        }
        // Tab goes through a card's own buttons, then on to the next card.
        for (int row : {39, 79}) {
            ASSERT_TRUE(testutil::giveKeyboard(cards[row]));
            for (int i = 0; i < 5 && (cards[row]->hasFocus() || cards[row]->isAncestorOf(QApplication::focusWidget())); ++i)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            EXPECT_TRUE(cards[row + 1]->hasFocus()) << "Tab from card " << row;
        }
    }
}

// Cards built while the list is scrolled took longer with every batch (each new card laid out
// every card built before it): a batch near the end of a long list is not much slower than the first.
TEST_F(ExemptionsPageTest, ABatchBuiltFarDownALongListTakesAboutAsLongAsTheFirst) {
    const int count = 720;
    Json list = Json::array();
    for (int i = 1; i <= count; ++i)
        list.push_back(exemptions_page_test_detail::exemption(i, i % 3 ? "approved" : "pending", "quintile", "Lerato", "2027-12-31"));
    backend.reply("fees_getFeeExemptions", ok(list));
    auto page = open<FeesAdminExemptions>();
    QScrollArea *scroll = testutil::scrollAreaOf(page->cards().value(0));
    ASSERT_TRUE(scroll);
    QList<qint64> took; // each batch's time, in order
    for (int i = 0; i < 100 && page->cards().size() < count; ++i) {
        const auto had = page->cards().size();
        testutil::CpuStopwatch t; // the thread's own work: other programs' turns do not count
        t.start();
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        QApplication::processEvents();
        QApplication::processEvents();
        if (page->cards().size() > had)
            took << t.elapsedMs();
    }
    ASSERT_EQ(page->cards().size(), count);
    ASSERT_GE(took.size(), 8);
    // The quickest of the last three against the slowest of the first three: a list that grows
    // slower lengthens all the late ones.
    const qint64 first = std::max({took[0], took[1], took[2]});
    const qint64 last = std::min({took[took.size() - 1], took[took.size() - 2], took[took.size() - 3]});
    EXPECT_LT(last, 3 * first + 20) << "first batches " << first << " ms, last " << last << " ms";
}

// A reload of a long list scrolled through (a save, a delete, Refresh) built every card shown again
// at once, holding the window for seconds. The cards of exemptions that read as before stay, the
// others come a batch at a time with the window free between batches, in the list's order and
// the Tab order, and the keyboard stays on the exemption it was on.
TEST_F(ExemptionsPageTest, AReloadKeepsTheCardsThatReadAsBeforeAndBuildsTheRestInSteps) {
    using exemptions_page_test_detail::exemption;
    const int count = 400;
    const auto listOf = [](const std::function<const char *(int)> &statusOf, int skipped) {
        Json list = Json::array();
        for (int i = 1; i <= count; ++i)
            if (i != skipped)
                list.push_back(exemption(i, statusOf(i), "quintile", QStringLiteral("Learner %1").arg(i), "2027-12-31"));
        return list;
    };
    const auto pendingFrom = [](int from, int to) {
        return [from, to](int i) { return i >= from && i <= to ? "pending" : "approved"; };
    };
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    struct Case {
        const char *what;
        int focused;       // the exemption whose card has the keyboard
        int firstChanged;  // the exemptions now pending
        int lastChanged;
        int removed;       // an exemption no longer listed; 0 for none
    };
    const Case cases[] = {
        {"the keyboard on a card that stays", 300, 100, 220, 5},
        {"the keyboard on a card that changed", 150, 100, 220, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        backend.reply("fees_getFeeExemptions", ok(listOf([](int) { return "approved"; }, 0)));
        FeesAdminExemptions *page = nullptr;
        Navigator::instance().push([&page] { return page = new FeesAdminExemptions; });
        ASSERT_TRUE(testutil::waitUntil([&] { return page && !page->isLoading() && !page->cards().isEmpty(); }));
        QScrollArea *scroll = testutil::scrollAreaOf(page->cards().value(0));
        ASSERT_TRUE(scroll);
        testutil::scrollToEndUntil(scroll, [&] { return page->cards().size() >= count; });
        ASSERT_EQ(page->cards().size(), count);
        // Held by QPointer: a card built after a dropped one was deleted may take its address.
        QList<QPointer<QWidget>> before;
        for (QWidget *w : page->cards())
            before << w;
        QWidget *card = before[c.focused - 1];
        ASSERT_TRUE(testutil::giveKeyboard(card));

        // The cards built between two turns of the event loop.
        QHash<QObject *, QPointer<QObject>> seen;
        for (QWidget *w : std::as_const(before))
            seen.insert(w, w);
        int mostAtOnce = 0;
        QTimer tick;
        tick.setInterval(0);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            int fresh = 0;
            for (QObject *w : page->findChildren<QAbstractButton *>("exemptionCard"))
                if (!seen.value(w)) {
                    seen.insert(w, w);
                    ++fresh;
                }
            mostAtOnce = std::max(mostAtOnce, fresh);
        });
        tick.start();
        backend.reply("fees_getFeeExemptions", ok(listOf(pendingFrom(c.firstChanged, c.lastChanged), c.removed)));
        page->findChild<QPushButton *>("exemptionsRefresh")->click();
        const int shown = c.removed ? count - 1 : count;
        ASSERT_TRUE(testutil::waitUntil([&] {
            const QList<QWidget *> cards = page->cards();
            return !page->isLoading() && cards.size() == shown &&
                   std::none_of(cards.begin(), cards.end(), [](QWidget *w) { return w->accessibleName().isEmpty(); });
        }, testutil::scaledWaitMs(20000)));
        QApplication::processEvents();
        tick.stop();
        EXPECT_LE(mostAtOnce, 41);

        // The same cards, in the list's order, reading as the list does; the unchanged ones kept.
        const QList<QWidget *> now = page->cards();
        QStringList expected, read;
        int kept = 0;
        for (int i = 1, row = 0; i <= count; ++i) {
            if (i == c.removed)
                continue;
            const bool pending = i >= c.firstChanged && i <= c.lastChanged;
            expected << QStringLiteral("%1 Learner %2, %3, valid until Dec 31, 2027").arg(i).arg(i).arg(pending ? "Pending Approval" : "Approved, Active");
            read << QString::number(now[row]->property("exemptionId").toLongLong()) + " " + now[row]->accessibleName();
            kept += before.contains(QPointer<QWidget>(now[row])) ? 1 : 0;
            ++row;
        }
        EXPECT_EQ(read, expected);
        EXPECT_EQ(kept, shown - (c.lastChanged - c.firstChanged + 1));

        // The keyboard on the exemption it was on; Tab goes through the cards in the list's order.
        QWidget *has = QApplication::focusWidget();
        ASSERT_TRUE(has);
        EXPECT_EQ(has->property("exemptionId").toLongLong(), c.focused);
        QList<QWidget *> tabbed;
        for (QWidget *w = now.first(); tabbed.size() < now.size(); w = w->nextInFocusChain()) {
            if (w->objectName() == "exemptionCard" && w->isVisible())
                tabbed << w;
            if (w->nextInFocusChain() == now.first())
                break;
        }
        EXPECT_EQ(tabbed, now);
        Navigator::instance().back();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A family's exemption renewed for the coming year stands beside the one it renews: each card and
// its certificate button are said with the day it runs until (both cards were "Lerato, Approved,
// Active", both buttons "Download Certificate for Lerato"); one without an end says the learner alone.
TEST_F(ExemptionsPageTest, EachYearsCertificateButtonIsSaidApart) {
    using exemptions_page_test_detail::exemption;
    backend.reply("fees_getFeeExemptions", ok(Json::array({exemption(1, "approved", "quintile", "Lerato", "2026-12-31"),
                                                            exemption(6, "approved", "quintile", "Lerato", "2027-12-31"),
                                                            exemption(7, "approved", "sibling", "Ayanda")})));
    auto page = open<FeesAdminExemptions>();
    ASSERT_EQ(page->cards().size(), 3);
    QStringList said;
    for (QWidget *card : page->cards())
        said << card->findChild<QPushButton *>("exemptionDownload")->accessibleName();
    EXPECT_EQ(said, (QStringList{"Download Certificate for Lerato, valid until Dec 31, 2026", "Download Certificate for Lerato, valid until Dec 31, 2027",
                                 "Download Certificate for Ayanda"}));
    EXPECT_EQ(testutil::alikeNamedControls(page.get()), QStringList());
}

TEST_F(ExemptionsPageTest, FiltersSendTheirValuesAndCountsFollowTheList) {
    backend.reply("fees_getFeeExemptions",
                  ok(Json::array({exemptions_page_test_detail::exemption(1, "approved", "quintile", "Lerato", "2027-12-31"), exemptions_page_test_detail::exemption(2, "pending", "section_40", nullptr),
                                  exemptions_page_test_detail::exemption(3, "approved", "sibling", "Ayanda", "2025-12-31"), exemptions_page_test_detail::exemption(4, "expired", "other", "Sam")})));
    auto page = open<FeesAdminExemptions>();
    EXPECT_FALSE(backend.last("fees_getFeeExemptions")->hasField("status"));
    EXPECT_EQ(page->counts(), (QList<int>{1, 2, 1})); // the expired approval counts as approved, not active
    ASSERT_EQ(page->cards().size(), 4);
    EXPECT_EQ(page->cards()[1]->findChild<QLabel *>("exemptionName")->text(), "Learner #3102");
    EXPECT_EQ(page->cards()[0]->findChild<QLabel *>("exemptionValidUntil")->text(), "Dec 31, 2027");
    EXPECT_TRUE(page->cards()[0]->findChild<QLabel *>("exemptionActive"));
    EXPECT_FALSE(page->cards()[2]->findChild<QLabel *>("exemptionActive"));
    EXPECT_TRUE(page->cards()[2]->findChild<QPushButton *>("exemptionDownload"));
    EXPECT_FALSE(page->cards()[3]->findChild<QPushButton *>("exemptionDownload"));

    backend.reply("fees_getFeeExemptions", ok(Json::array({exemptions_page_test_detail::exemption(5, "rejected", "indigent", "Jo")})));
    page->findChild<QPushButton *>("statusFilter_rejected")->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_getFeeExemptions") == 2 && !page->isLoading(); }));
    page->findChild<QPushButton *>("categoryFilter_indigent")->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_getFeeExemptions") == 3 && !page->isLoading(); }));
    EXPECT_EQ(ownFields("fees_getFeeExemptions"),
              (Fields{{"SID", "77"}, {"school_id", "77"}, {"status", "rejected"}, {"category", "indigent"}}));
    EXPECT_EQ(page->counts(), (QList<int>{0, 0, 0}));
    page->findChild<QPushButton *>("categoryFilter_indigent")->click(); // the selected chip again: no reload
    ASSERT_TRUE(testutil::settle());
    EXPECT_EQ(backend.count("fees_getFeeExemptions"), 3);
    EXPECT_TRUE(page->findChild<QPushButton *>("categoryFilter_indigent")->isChecked());

    backend.reply("fees_getFeeExemptions", ok(Json::array()));
    await(page->loadExemptions());
    EXPECT_TRUE(page->isShowingEmpty());
    backend.reply("fees_getFeeExemptions", Json{{"success", true}, {"data", Json::array({Json{{"exemption_id", "x"}, {"learner_name", 5}}})}});
    await(page->loadExemptions());
    EXPECT_EQ(lastToast(), "Error: Failed to load exemptions");
}

// A screen reader reaches an exemption's card alone, none of its labels: it is said with its
// status, whether it is active (a badge), its category, value and end date. A means-test
// exemption's category is said as the page's filter names it, not as the backend's key.
TEST_F(ExemptionsPageTest, ACardIsSaidWithWhatItShows) {
    namespace d = exemptions_page_test_detail;
    backend.reply("fees_getFeeExemptions", ok(Json::array({d::exemption(1, "approved", "quintile", "Lerato", "2027-12-31"),
                                                           d::exemption(2, "pending", "section_40", nullptr),
                                                           d::exemption(3, "approved", "sibling", "Ayanda", "2025-12-31")})));
    auto page = open<FeesAdminExemptions>();
    const QStringList names{"Lerato, Approved, Active, valid until Dec 31, 2027", "Learner #3102, Pending Approval",
                            "Ayanda, Approved, valid until Dec 31, 2025"};
    const QStringList descriptions{"Quintile 1-3 (DoE), 40% Exemption", "Section 40, 40% Exemption", "Sibling Discount, 40% Exemption"};
    ASSERT_EQ(page->cards().size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(page->cards()[i]->accessibleName(), names[i]);
        EXPECT_EQ(page->cards()[i]->accessibleDescription(), descriptions[i]);
    }
}

TEST_F(ExemptionsPageTest, ExemptionsThatCouldNotBeReadAreNotNoneFound) {
    // "No exemptions found" and counts of 0 over a failed read read as no applications waiting.
    namespace d = exemptions_page_test_detail;
    backend.reply("fees_getFeeExemptions", refusal("Session expired for this school"));
    auto page = open<FeesAdminExemptions>();
    auto *failed = page->findChild<QWidget *>("exemptionsLoadFailed");
    ASSERT_TRUE(failed);
    EXPECT_TRUE(failed->isVisible());
    EXPECT_FALSE(page->isShowingEmpty());
    EXPECT_EQ(testutil::accessibilityProblems(page.get()).join("\n").toStdString(), "");

    backend.reply("fees_getFeeExemptions", ok(Json::array({d::exemption(2, "pending", "section_40", nullptr)})));
    page->findChild<QAbstractButton *>("exemptionsRetry")->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->isLoading() && page->cards().size() == 1; }));
    EXPECT_FALSE(failed->isVisible());
    EXPECT_EQ(page->counts(), (QList<int>{1, 0, 0}));

    // The same list read again and refused keeps its cards; another filter's failure does not show them.
    backend.replyRaw("fees_getFeeExemptions", 500, "down", "text/plain");
    await(page->loadExemptions());
    EXPECT_EQ(page->cards().size(), 1);
    EXPECT_FALSE(failed->isVisible());
    page->findChild<QPushButton *>("statusFilter_rejected")->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_getFeeExemptions") == 4 && !page->isLoading(); }));
    EXPECT_TRUE(failed->isVisible());
    EXPECT_TRUE(page->cards().isEmpty());
    EXPECT_TRUE(page->exemptions().isEmpty());
}

TEST_F(ExemptionsPageTest, ApproveSendsOneStatusChangeThenClosesAndReloads) {
    backend.reply("fees_getFeeExemptions", ok(Json::array({exemptions_page_test_detail::exemption(2, "pending", "section_40", "Pieter")})));
    backend.reply("fees_updateExemptionStatus", ok(Json{{"exemption_id", 2}}));
    backend.hold("fees_updateExemptionStatus"); // answered only after the presses and Escape
    auto page = open<FeesAdminExemptions>();
    page->showExemptionDetails(page->exemptions().first());
    ASSERT_TRUE(testutil::waitUntil([] { return KitModal::top<ExemptionDetailsDialog>() != nullptr; }));
    auto *dialog = KitModal::top<ExemptionDetailsDialog>();
    EXPECT_EQ(dialog->actionTexts(), (QStringList{"Reject", "Approve"}));
    EXPECT_TRUE(dialog->rowTexts().contains("Start Date: Jan 15, 2025"));
    auto *approve = dialog->findChild<QPushButton *>("exemptionApprove");
    approve->click();
    approve->click();
    EXPECT_FALSE(approve->isEnabled());
    EXPECT_FALSE(dialog->findChild<QPushButton *>("exemptionReject")->isEnabled());
    QTest::keyClick(dialog, Qt::Key_Escape); // it stays to hear the answer
    QCoreApplication::processEvents();
    EXPECT_EQ(KitModal::top<ExemptionDetailsDialog>(), dialog);
    backend.release("fees_updateExemptionStatus");
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_getFeeExemptions") == 2; }));
    EXPECT_EQ(backend.count("fees_updateExemptionStatus"), 1);
    EXPECT_EQ(ownFields("fees_updateExemptionStatus"),
              (Fields{{"SID", "77"}, {"school_id", "77"}, {"exemption_id", "2"}, {"status", "approved"}}));
    EXPECT_TRUE(toastTexts().contains("Success: Exemption approved"));
    EXPECT_TRUE(testutil::waitUntil([] { return KitModal::top<ExemptionDetailsDialog>() == nullptr; }));
}

// Approve or Reject pressed from the keyboard and refused leaves the keyboard on that button: it
// goes off while the change is out, and the keyboard went to the dialog's frame, so the next Space
// did nothing.
TEST_F(ExemptionsPageTest, ARefusedChangeFromTheKeyboardLeavesTheKeyboardOnItsButton) {
    backend.reply("fees_getFeeExemptions", ok(Json::array({exemptions_page_test_detail::exemption(2, "pending", "indigent", "Pieter")})));
    backend.reply("fees_updateExemptionStatus", refusal("Locked"));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    FeesAdminExemptions *page = nullptr;
    Navigator::instance().push([&page] { return page = new FeesAdminExemptions; });
    ASSERT_TRUE(testutil::waitUntil([&] { return page && !page->isLoading() && !page->exemptions().isEmpty(); }));
    page->showExemptionDetails(page->exemptions().first());
    ASSERT_TRUE(testutil::waitUntil([] { return KitModal::top<ExemptionDetailsDialog>() != nullptr; }));
    auto *dialog = KitModal::top<ExemptionDetailsDialog>();
    int sent = 0;
    for (const char *name : {"exemptionApprove", "exemptionReject"}) {
        auto *button = dialog->findChild<QPushButton *>(name);
        ASSERT_TRUE(testutil::waitUntil([&] { return button->isVisible(); }));
        button->setFocus();
        ASSERT_TRUE(testutil::waitUntil([&] { return QApplication::focusWidget() == button; }));
        QTest::keyClick(button, Qt::Key_Space);
        ++sent;
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_updateExemptionStatus") == sent && !dialog->isBusy(); }));
        QCoreApplication::processEvents();
        EXPECT_EQ(QApplication::focusWidget(), button) << name;
    }
    EXPECT_EQ(KitModal::top<ExemptionDetailsDialog>(), dialog);
}

// A card opened from the keyboard and approved has the list read again and its cards built anew;
// the keyboard comes back to that exemption's new card, to the card in its place once it has
// left the selection, or to Refresh once none is left.
TEST_F(ExemptionsPageTest, AnApprovalFromTheKeyboardLeavesTheKeyboardOnItsCard) {
    using exemptions_page_test_detail::exemption;
    const Json before = Json::array({exemption(2, "pending", "indigent", "Pieter"), exemption(3, "pending", "indigent", "Lerato"),
                                     exemption(4, "pending", "indigent", "Sipho")});
    struct Case {
        const char *what;
        Json after;
        const char *expected; // the learner whose card has the keyboard; nullptr for Refresh
    };
    const Case cases[] = {
        {"still listed", Json::array({exemption(2, "pending", "indigent", "Pieter"), exemption(3, "approved", "indigent", "Lerato"),
                                      exemption(4, "pending", "indigent", "Sipho")}),
         "Lerato"},
        {"left the selection", Json::array({exemption(2, "pending", "indigent", "Pieter"), exemption(4, "pending", "indigent", "Sipho")}), "Sipho"},
        {"none left", Json::array(), nullptr},
    };
    backend.reply("fees_updateExemptionStatus", ok(Json{{"exemption_id", 3}}));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    for (const Case &c : cases) {
        backend.reply("fees_getFeeExemptions", ok(before));
        const int reads = backend.count("fees_getFeeExemptions");
        FeesAdminExemptions *page = nullptr;
        Navigator::instance().push([&page] { return page = new FeesAdminExemptions; });
        ASSERT_TRUE(testutil::waitUntil([&] { return page && !page->isLoading() && page->exemptions().size() == 3; })) << c.what;
        QWidget *card = nullptr;
        for (auto *b : page->findChildren<QAbstractButton *>("exemptionCard"))
            if (b->accessibleName().startsWith("Lerato,"))
                card = b;
        ASSERT_TRUE(card) << c.what;
        ASSERT_TRUE(testutil::waitUntil([&] { return card->isVisible(); }));
        card->setFocus();
        ASSERT_TRUE(testutil::waitUntil([&] { return QApplication::focusWidget() == card; })) << c.what;
        QTest::keyClick(card, Qt::Key_Return);
        ASSERT_TRUE(testutil::waitUntil([] { return KitModal::top<ExemptionDetailsDialog>() != nullptr; })) << c.what;
        backend.reply("fees_getFeeExemptions", ok(c.after));
        auto *approve = KitModal::top<ExemptionDetailsDialog>()->findChild<QPushButton *>("exemptionApprove");
        ASSERT_TRUE(testutil::waitUntil([&] { return approve->isVisible(); }));
        approve->setFocus();
        ASSERT_TRUE(testutil::waitUntil([&] { return QApplication::focusWidget() == approve; })) << c.what;
        QTest::keyClick(approve, Qt::Key_Space);
        ASSERT_TRUE(testutil::waitUntil([&] {
            return KitModal::top<ExemptionDetailsDialog>() == nullptr && backend.count("fees_getFeeExemptions") == reads + 2 &&
                   !page->isLoading();
        })) << c.what;
        QCoreApplication::processEvents();
        QWidget *now = QApplication::focusWidget();
        ASSERT_TRUE(now) << c.what;
        if (c.expected)
            EXPECT_TRUE(now->objectName() == "exemptionCard" && now->accessibleName().startsWith(QString::fromLatin1(c.expected) + ","))
                << c.what << " " << now->objectName().toStdString() << " " << now->accessibleName().toStdString();
        else
            EXPECT_EQ(now->objectName(), "exemptionsRefresh") << c.what;
    }
}

TEST_F(ExemptionsPageTest, FailedRejectKeepsTheDialogOpenAndEnabled) {
    backend.reply("fees_getFeeExemptions", ok(Json::array({exemptions_page_test_detail::exemption(2, "pending", "indigent", "Pieter")})));
    backend.reply("fees_updateExemptionStatus", refusal("Locked"));
    auto page = open<FeesAdminExemptions>();
    page->showExemptionDetails(page->exemptions().first());
    ASSERT_TRUE(testutil::waitUntil([] { return KitModal::top<ExemptionDetailsDialog>() != nullptr; }));
    auto *dialog = KitModal::top<ExemptionDetailsDialog>();
    await(dialog->changeStatus("rejected"));
    EXPECT_EQ(lastToast(), "Error: Failed to reject exemption");
    EXPECT_EQ(KitModal::top<ExemptionDetailsDialog>(), dialog);
    EXPECT_TRUE(dialog->findChild<QPushButton *>("exemptionReject")->isEnabled());
    EXPECT_EQ(backend.count("fees_getFeeExemptions"), 1);

    // No reply in time is no "Failed": the status may have changed, so the list is read again
    // and the dialog, offering the old choices, closes.
    HttpService::instance().options().receiveTimeoutMs = 300;
    backend.reply("fees_updateExemptionStatus", ok(Json{{"exemption_id", 2}}));
    backend.delay("fees_updateExemptionStatus", 900);
    await(dialog->changeStatus("rejected"));
    EXPECT_EQ(lastToast(), "Error: No reply came in time: rejecting the exemption may still be running. Please check whether it "
                           "finished before running it again.");
    EXPECT_TRUE(testutil::waitUntil([] { return KitModal::top<ExemptionDetailsDialog>() == nullptr; }));
    EXPECT_TRUE(testutil::waitUntil([&] { return backend.count("fees_getFeeExemptions") == 2; }));
}

// An approval or rejection answered after a sign-out, or once another school was chosen, was told
// to whoever was there then ('Exemption approved', 'Failed to approve exemption') and, when made,
// had the list read again under them; such an answer now says nothing and the dialog goes.
TEST_F(ExemptionsPageTest, AStatusChangeAnsweredAfterTheSchoolOrUserChangedIsToldToNoOne) {
    struct Case {
        const char *what;
        Json reply;
        Then then;
        const char *told; // nullptr: nothing of it is said
    } cases[] = {
        {"refused", refusal("Locked"), Stays, "Error: Failed to approve exemption"},
        {"refused, signed out", refusal("Locked"), SignedOut, nullptr},
        {"refused, another school", refusal("Locked"), OtherSchool, nullptr},
        {"made, another school", ok(Json{{"exemption_id", 2}}), OtherSchool, nullptr},
        {"made, signed out", ok(Json{{"exemption_id", 2}}), SignedOut, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        signIn(QString::fromLatin1(kToken), QStringLiteral("77"));
        backend.reply("fees_getFeeExemptions", ok(Json::array({exemptions_page_test_detail::exemption(2, "pending", "indigent", "Pieter")})));
        backend.reply("fees_updateExemptionStatus", c.reply);
        backend.hold("fees_updateExemptionStatus"); // answered only after the change, where there is one
        auto page = open<FeesAdminExemptions>();
        page->showExemptionDetails(page->exemptions().first());
        ASSERT_TRUE(testutil::waitUntil([] { return KitModal::top<ExemptionDetailsDialog>() != nullptr; }));
        const int reads = backend.count("fees_getFeeExemptions");
        KitModal::top<ExemptionDetailsDialog>()->findChild<QPushButton *>("exemptionApprove")->click();
        toaster.shown.clear();
        expectToldAfterLeaving(c.then, c.told, {"Exemption approved", "Failed to approve exemption"}, "fees_updateExemptionStatus");
        if (c.then != Stays) {
            EXPECT_EQ(backend.count("fees_getFeeExemptions"), reads);
            EXPECT_TRUE(testutil::waitUntil([] { return KitModal::top<ExemptionDetailsDialog>() == nullptr; }));
        }
        for (QWidget *w : KitModal::openContents())
            KitModal::close(w);
        backend.delay("fees_updateExemptionStatus", 0);
    }
}

// A date-time sent with its time zone was shown by its UTC clock: a consent given or an exemption
// approved at 00:30 on 6 March here ('2024-03-05T22:30:00Z') read 5 March. Dates are shown as
// they fall here; a bare date, or a text that is not a date, as sent.
TEST_F(ExemptionsPageTest, DatesSentWithTheirTimeZoneAreTheDayTheyFallHere) {
    const testutil::LocalZone zone("Africa/Johannesburg");
    const struct {
        const char *sent;
        const char *consent;  // "Consented on: " ...
        const char *approved; // "Approval Date: " ...
    } cases[] = {
        {"2024-03-05T22:30:00Z", "6/3/2024", "Mar 06, 2024"},
        {"2024-03-06T00:30:00+02:00", "6/3/2024", "Mar 06, 2024"},
        {"2024-03-05 23:59:00", "5/3/2024", "Mar 05, 2024"},
        {"2024-03-05", "5/3/2024", "Mar 05, 2024"},
        {"last week", "last week", "last week"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sent);
        backend.reply("fees_getDataConsentStatus",
                      Json{{"success", true},
                           {"data", {{"consents", Json::array({Json{{"type", "fees"}, {"consent_given", true}, {"consent_date", c.sent}}})}}}});
        FeesPopiConsentPage consent;
        ASSERT_TRUE(testutil::waitUntil([&] { return !consent.isLoading(); }));
        EXPECT_TRUE(consent.visibleTexts().contains(QStringLiteral("Consented on: ") + QString::fromLatin1(c.consent)))
            << consent.visibleTexts().join(" | ").toStdString();

        Json e = exemptions_page_test_detail::exemption(2, "approved", "indigent", "Pieter");
        e["approval_date"] = c.sent;
        ExemptionDetailsDialog dialog(FeeExemption::fromJson(e), {}, {});
        EXPECT_TRUE(dialog.rowTexts().contains(QStringLiteral("Approval Date: ") + QString::fromLatin1(c.approved)))
            << dialog.rowTexts().join(" | ").toStdString();
    }
}

TEST_F(ExemptionsPageTest, CertificateIsAPdfInTheDocumentsFolderHandedToTheViewer) {
    backend.reply("fees_getFeeExemptions", ok(Json::array({exemptions_page_test_detail::exemption(1, "approved", "quintile", "Lerato")})));
    backend.reply("fees_generateExemptionCertificate",
                  Json{{"success", true},
                       {"certificate_html", "<html><body><h1>Certificate of Fee Exemption</h1><p>Reference EXM-2025-0001</p>"
                                            "<img src='http://example.invalid/logo.png'><script>alert(1)</script></body></html>"},
                       {"certificate_reference", "../../EXM-2025-0001"}});
    auto page = open<FeesAdminExemptions>();
    await(page->generateCertificate(page->exemptions().first()));
    EXPECT_EQ(sent("fees_generateExemptionCertificate", "exemption_id"), "1");
    ASSERT_EQ(viewer->opened.size(), 1);
    const QString path = viewer->opened.first();
    EXPECT_EQ(QFileInfo(path).absolutePath(), QDir(ExemptionCertificate::documentsFolder()).absolutePath());
    EXPECT_EQ(QFileInfo(path).fileName(), "EXM-2025-0001.pdf");
    EXPECT_TRUE(exemptions_page_test_detail::pdfText(path).contains("EXM-2025-0001"));
    const QStringList toasts = toastTexts();
    const int generating = toasts.indexOf("Success: Generating certificate...");
    const int generated = toasts.indexOf("Success: Certificate generated - Reference: ../../EXM-2025-0001");
    EXPECT_GE(generating, 0);
    EXPECT_GT(generated, generating);
}

TEST_F(ExemptionsPageTest, CertificatesWithoutAUsableReferenceAreNotWrittenOverEachOther) {
    // Every certificate whose reference left nothing was written to the same file, so a second
    // learner's certificate replaced the first learner's.
    backend.reply("fees_getFeeExemptions", ok(Json::array({exemptions_page_test_detail::exemption(4, "approved", "quintile", "Lerato"),
                                                           exemptions_page_test_detail::exemption(5, "approved", "indigent", "Sipho")})));
    auto page = open<FeesAdminExemptions>();
    ASSERT_EQ(page->exemptions().size(), 2);
    const struct {
        const char *learner;
        Json reference;
    } cases[] = {{"Lerato", nullptr}, {"Sipho", "../"}};
    for (int i = 0; i < 2; ++i) {
        Json reply{{"success", true}, {"certificate_html", std::string("<p>Certificate for ") + cases[i].learner + "</p>"}};
        if (!cases[i].reference.is_null())
            reply["certificate_reference"] = cases[i].reference;
        backend.reply("fees_generateExemptionCertificate", reply);
        await(page->generateCertificate(page->exemptions().at(i)));
    }
    ASSERT_EQ(viewer->opened.size(), 2);
    EXPECT_EQ(QFileInfo(viewer->opened[0]).fileName(), "certificate-4.pdf");
    EXPECT_EQ(QFileInfo(viewer->opened[1]).fileName(), "certificate-5.pdf");
    EXPECT_TRUE(exemptions_page_test_detail::pdfText(viewer->opened[0]).contains("Lerato"));
    EXPECT_TRUE(exemptions_page_test_detail::pdfText(viewer->opened[1]).contains("Sipho"));
}

// Certificates were kept in one folder for every school, so the same reference at two schools
// wrote one school's certificate over the other's (and opened it there). Each school has its own
// folder; the file keeps its reference as its name.
TEST_F(ExemptionsPageTest, TheSameReferenceAtTwoSchoolsKeepsTwoCertificates) {
    backend.reply("fees_getFeeExemptions", ok(Json::array({exemptions_page_test_detail::exemption(1, "approved", "quintile", "Lerato")})));
    auto page = open<FeesAdminExemptions>();
    const char *schools[] = {"77", "78"};
    for (const char *school : schools) {
        signIn(QString::fromLatin1(kToken), QString::fromLatin1(school));
        await(page->loadExemptions());
        backend.reply("fees_generateExemptionCertificate",
                      Json{{"success", true},
                           {"certificate_html", std::string("<p>Certificate of school ") + school + "</p>"},
                           {"certificate_reference", "EXM-2025-0001"}});
        await(page->generateCertificate(page->exemptions().first()));
        EXPECT_EQ(sent("fees_generateExemptionCertificate", "SID"), school);
    }
    ASSERT_EQ(viewer->opened.size(), 2);
    EXPECT_NE(viewer->opened[0], viewer->opened[1]);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(schools[i]);
        EXPECT_EQ(QFileInfo(viewer->opened[i]).fileName(), "EXM-2025-0001.pdf");
        EXPECT_EQ(QFileInfo(viewer->opened[i]).absolutePath(),
                  QDir(ExemptionCertificate::documentsFolder(QString::fromLatin1(schools[i]))).absolutePath());
        EXPECT_TRUE(exemptions_page_test_detail::pdfText(viewer->opened[i]).contains(QStringLiteral("school ") + schools[i]));
    }
    // A school id is no path: it stays one folder inside the documents folder.
    const QDir root(QFileInfo(ExemptionCertificate::documentsFolder(QStringLiteral("77"))).absolutePath());
    EXPECT_EQ(QFileInfo(ExemptionCertificate::documentsFolder(QStringLiteral("../../x"))).absolutePath(), root.absolutePath());
}

// A certificate answered after another school was chosen or someone else signed in was written
// and opened there; nothing of it is written, shown or said now.
TEST_F(ExemptionsPageTest, ACertificateAnsweredAfterTheSchoolOrUserChangedIsNeitherKeptNorShown) {
    backend.reply("fees_getFeeExemptions", ok(Json::array({exemptions_page_test_detail::exemption(1, "approved", "quintile", "Lerato")})));
    backend.reply("fees_generateExemptionCertificate",
                  Json{{"success", true}, {"certificate_html", "<p>Certificate</p>"}, {"certificate_reference", "EXM-2025-0001"}});
    auto page = open<FeesAdminExemptions>();
    const struct {
        const char *what;
        const char *token;
        const char *school;
    } cases[] = {{"another school", kToken, "78"}, {"another user", "other-session-token", "77"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        signIn(QString::fromLatin1(kToken), QStringLiteral("77"));
        toaster.shown.clear();
        const int before = backend.count("fees_generateExemptionCertificate");
        backend.hold("fees_generateExemptionCertificate"); // answered only after the change
        fireAndForget(page->generateCertificate(page->exemptions().first()), "certificate");
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_generateExemptionCertificate") == before + 1; }));
        signIn(QString::fromLatin1(c.token), QString::fromLatin1(c.school));
        backend.release("fees_generateExemptionCertificate");
        ASSERT_TRUE(testutil::settle());
        EXPECT_TRUE(viewer->opened.isEmpty());
        EXPECT_TRUE(toastTexts().filter("Certificate generated").isEmpty()) << toastTexts().join(" | ").toStdString();
        for (const char *school : {"77", "78"})
            EXPECT_TRUE(QDir(ExemptionCertificate::documentsFolder(QString::fromLatin1(school))).entryList(QDir::Files).isEmpty());
    }
}

// Another school chosen (or another session signed in) with the exemptions still shown: the last
// school's cards stayed, and their details, Approve, Reject and Download Certificate sent their
// ids under the new school; a list answered after the change was listed there. Nothing is sent
// or listed now; the page says the exemptions could not be read, and Retry reads the school
// selected now.
TEST_F(ExemptionsPageTest, ExemptionsOfAnotherSchoolAreNeitherListedNorSent) {
    enum Then { Details, DialogLeftOpen, Certificate, ListAnsweredLate };
    const std::pair<Then, const char *> steps[] = {
        {Details, "details"}, {DialogLeftOpen, "approve in a dialog left open"}, {Certificate, "certificate"}, {ListAnsweredLate, "list answered late"}};
    for (const auto &[then, what] : steps) {
        SCOPED_TRACE(what);
        signIn(QString::fromLatin1(kToken), QStringLiteral("77"));
        backend.reset();
        backend.reply("fees_getFeeExemptions", ok(Json::array({exemptions_page_test_detail::exemption(2, "approved", "indigent", "Pieter")})));
        backend.reply("fees_updateExemptionStatus", ok(Json{{"exemption_id", 2}}));
        backend.reply("fees_generateExemptionCertificate",
                      Json{{"success", true}, {"certificate_html", "<p>Certificate</p>"}, {"certificate_reference", "EXM-1"}});
        auto page = open<FeesAdminExemptions>();
        ASSERT_EQ(page->exemptions().size(), 1);
        const FeeExemption pieter = page->exemptions().first();
        if (then == DialogLeftOpen) {
            Json pending = exemptions_page_test_detail::exemption(2, "pending", "indigent", "Pieter");
            backend.reply("fees_getFeeExemptions", ok(Json::array({pending})));
            await(page->loadExemptions());
            page->showExemptionDetails(page->exemptions().first());
            ASSERT_TRUE(testutil::waitUntil([] { return KitModal::top<ExemptionDetailsDialog>() != nullptr; }));
        }
        if (then == ListAnsweredLate) {
            backend.delay("fees_getFeeExemptions", 300);
            fireAndForget(page->loadExemptions(), "exemptions");
        }
        toaster.shown.clear();
        signIn(QString::fromLatin1(kToken), QStringLiteral("78"));
        if (then == Details)
            page->showExemptionDetails(pieter);
        if (then == DialogLeftOpen) {
            auto *approve = KitModal::top<ExemptionDetailsDialog>()->findChild<QPushButton *>("exemptionApprove");
            ASSERT_TRUE(approve);
            approve->click();
        }
        if (then == Certificate)
            await(page->generateCertificate(pieter));
        ASSERT_TRUE(testutil::settle());
        EXPECT_EQ(backend.count("fees_updateExemptionStatus"), 0);
        EXPECT_EQ(backend.count("fees_generateExemptionCertificate"), 0);
        EXPECT_TRUE(viewer->opened.isEmpty());
        EXPECT_EQ(KitModal::top<ExemptionDetailsDialog>(), nullptr);
        if (then != DialogLeftOpen) { // the dialog's own press says nothing of the list
            EXPECT_TRUE(page->exemptions().isEmpty());
            EXPECT_TRUE(page->cards().isEmpty());
        }
        EXPECT_TRUE(toastTexts().filter("Exemption approved").isEmpty());
        backend.delay("fees_getFeeExemptions", 0);
        await(page->loadExemptions()); // Retry
        EXPECT_EQ(sent("fees_getFeeExemptions", "SID"), "78");
        EXPECT_EQ(page->exemptions().size(), 1);
    }
}

TEST_F(ExemptionsPageTest, ACertificatePressedAgainWhileItIsMadeIsAskedForOnce) {
    backend.reply("fees_getFeeExemptions", ok(Json::array({exemptions_page_test_detail::exemption(1, "approved", "quintile", "Lerato")})));
    backend.reply("fees_generateExemptionCertificate",
                  Json{{"success", true}, {"certificate_html", "<p>Certificate</p>"}, {"certificate_reference", "EXM-2025-0001"}});
    backend.delay("fees_generateExemptionCertificate", 300);
    auto page = open<FeesAdminExemptions>();
    auto *download = page->cards().first()->findChild<QPushButton *>("exemptionDownload");
    ASSERT_TRUE(download);
    download->click();
    download->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return viewer->opened.size() == 1; }));
    ASSERT_TRUE(testutil::settle());
    EXPECT_EQ(backend.count("fees_generateExemptionCertificate"), 1);
    EXPECT_EQ(viewer->opened.size(), 1);
    await(page->generateCertificate(page->exemptions().first())); // once made, it can be asked for again
    EXPECT_EQ(backend.count("fees_generateExemptionCertificate"), 2);
}

TEST_F(ExemptionsPageTest, CertificateReplyTooLargeOrRefusedWritesNothing) {
    const QString folder = ExemptionCertificate::documentsFolder();
    struct Case {
        Json reply;
        const char *notice;
    } cases[] = {
        {Json{{"success", true}, {"certificate_html", std::string(3 * 1024 * 1024, 'a')}, {"certificate_reference", "R1"}},
         "Error: Failed to generate certificate: The certificate is too large to show"},
        {Json{{"success", true}, {"certificate_html", 42}, {"certificate_reference", "R2"}},
         "Error: Failed to generate certificate: the certificate is not a text"},
        {Json{{"success", false}, {"message", "Only approved exemptions have certificates."}},
         "Error: Only approved exemptions have certificates."},
    };
    backend.reply("fees_getFeeExemptions", ok(Json::array()));
    auto page = open<FeesAdminExemptions>();
    FeeExemption e;
    e.exemptionId = 9;
    for (const Case &c : cases) {
        backend.reply("fees_generateExemptionCertificate", c.reply);
        await(page->generateCertificate(e));
        EXPECT_EQ(lastToast(), c.notice);
    }
    EXPECT_TRUE(viewer->opened.isEmpty());
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
}

// 'Calculate Eligibility' pressed from the keyboard is off while the test is out: the keyboard
// waits beside it instead of going on to another control, and is back on it with the answer.
TEST_F(ExemptionsPageTest, MeansTestPressedFromTheKeyboardKeepsTheKeyboardOnItsButton) {
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QPointer<MeansTestCalculator> calc;
    Navigator::instance().push([&calc] { return calc = new MeansTestCalculator; });
    ASSERT_TRUE(testutil::waitUntil([&] { return calc && calc->isVisible(); }));
    calc->income()->setText("250000");
    for (const Json &reply : {Json{{"success", true}, {"qualifies_for_exemption", false}}, refusal("Locked")}) {
        backend.reply("fees_calculateMeansTest", reply);
        backend.delay("fees_calculateMeansTest", 200);
        const int sent = backend.count("fees_calculateMeansTest");
        auto *button = calc->findChild<QPushButton *>("meansTestCalculate");
        button->setFocus();
        ASSERT_TRUE(testutil::waitUntil([&] { return QApplication::focusWidget() == button; }));
        QTest::keyClick(button, Qt::Key_Space);
        ASSERT_FALSE(button->isEnabled());
        ASSERT_TRUE(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space); // a second press while the test is out presses nothing
        ASSERT_TRUE(testutil::waitUntil([&] { return !calc || (backend.count("fees_calculateMeansTest") == sent + 1 && button->isEnabled()); }));
        QCoreApplication::processEvents();
        ASSERT_TRUE(calc) << "the second Space left the page";
        EXPECT_EQ(QApplication::focusWidget(), button) << reply.dump();
        EXPECT_EQ(calc->income()->text(), "250000");
    }
}

// 'Generate Report' pressed from the keyboard went off while the report was made and handed the
// keyboard on to the next control, which the next Space pressed. The keyboard now waits beside it
// and is back on it with the report or the refusal.
TEST_F(ExemptionsPageTest, DoEReportPressedFromTheKeyboardKeepsTheKeyboardOnItsButton) {
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QPointer<DoEReportsSection> reports;
    Navigator::instance().push([&reports] { return reports = new DoEReportsSection; });
    ASSERT_TRUE(testutil::waitUntil([&] { return reports && reports->isVisible(); }));
    reports->selectType("annual");
    for (const Json &reply : {Json{{"success", true}, {"report_type", "annual"}}, refusal("Locked")}) {
        SCOPED_TRACE(reply.dump());
        backend.reply("fees_generateDoEReport", reply);
        backend.delay("fees_generateDoEReport", 200);
        const int sent = backend.count("fees_generateDoEReport");
        QPushButton *button = reports->button();
        button->setFocus();
        ASSERT_TRUE(testutil::waitUntil([&] { return QApplication::focusWidget() == button; }));
        QTest::keyClick(button, Qt::Key_Space);
        ASSERT_FALSE(button->isEnabled());
        QWidget *waiting = QApplication::focusWidget();
        ASSERT_TRUE(waiting);
        EXPECT_TRUE(waiting == reports || reports->isAncestorOf(waiting)) << "the keyboard went on to " << waiting->objectName().toStdString();
        EXPECT_FALSE(qobject_cast<QAbstractButton *>(waiting)) << waiting->objectName().toStdString();
        QTest::keyClick(waiting, Qt::Key_Space); // a second press while the report is made presses nothing
        ASSERT_TRUE(testutil::waitUntil([&] { return !reports || (backend.count("fees_generateDoEReport") == sent + 1 && button->isEnabled()); }));
        QCoreApplication::processEvents();
        ASSERT_TRUE(reports) << "the second Space left the page";
        EXPECT_EQ(QApplication::focusWidget(), button);
    }
}

// Enter in the means test did nothing: in the income it goes on to the dependents, in the
// dependents it calculates, once for a quick second Enter; nothing is sent while the income is missing.
TEST_F(ExemptionsPageTest, MeansTestEnterGoesOnAndCalculatesFromTheDependents) {
    backend.reply("fees_calculateMeansTest", Json{{"success", true}, {"qualifies_for_exemption", false}});
    backend.delay("fees_calculateMeansTest", 200);
    QPointer<MeansTestCalculator> calc;
    Navigator::instance().push([&calc] { return calc = new MeansTestCalculator; });
    ASSERT_TRUE(testutil::waitUntil([&] { return calc && calc->isVisible(); }));
    QWidget *income = calc->findChild<KTextField *>("meansTestIncome")->editor();
    QWidget *dependents = calc->findChild<KTextField *>("meansTestDependents")->editor();
    const struct {
        const char *what;
        const char *income;
        QWidget *field;
        int enters;
        QWidget *focusAfter;
        int sent;
    } cases[] = {{"income", "250000", income, 1, dependents, 0},
                 {"dependents, no income", "", dependents, 1, income, 0}, // the refused income takes the keyboard
                 {"dependents", "250000", dependents, 2, dependents, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        calc->income()->setText(c.income);
        calc->dependents()->setText("2");
        c.field->setFocus(Qt::TabFocusReason);
        for (int i = 0; i < c.enters; ++i)
            QTest::keyClick(c.field, Qt::Key_Return);
        if (c.sent) {
            ASSERT_TRUE(testutil::waitUntil([&] { return calc->result().has_value(); }));
        }
        EXPECT_TRUE(testutil::waitForAnswers());
        EXPECT_EQ(backend.count("fees_calculateMeansTest"), c.sent);
        EXPECT_EQ(QApplication::focusWidget(), c.focusAfter);
    }
}

TEST_F(ExemptionsPageTest, MeansTestShowsTheVerdictOnSuccessAndAnErrorOtherwise) {
    MeansTestCalculator calc;
    calc.income()->setText("");
    await(calc.calculateMeansTest());
    EXPECT_EQ(backend.count("fees_calculateMeansTest"), 0);
    for (const char *bad : {"1 500", "R1500", "abc", "250000,50", "1,5", "-250000", "25,00,000"})
        EXPECT_EQ(MeansTestCalculator::incomeError(bad), "Please enter a valid number") << bad;
    for (const char *bad : {"2.5", "-1", "-3"})
        EXPECT_EQ(MeansTestCalculator::dependentsError(bad), "Please enter a valid number") << bad;
    EXPECT_EQ(MeansTestCalculator::dependentsError("0"), "");
    calc.income()->setText("250000");
    calc.dependents()->setText("-2"); // a household cannot have fewer than no dependents
    await(calc.calculateMeansTest());
    EXPECT_EQ(backend.count("fees_calculateMeansTest"), 0);

    backend.reply("fees_calculateMeansTest",
                  Json{{"success", true}, {"qualifies_for_exemption", true}, {"exemption_type", "full"}, {"exemption_percentage", 12.5},
                       {"exemption_amount", 18000}, {"amount_to_pay", 0},
                       {"calculation_details", {{"household_income", 250000}, {"annual_school_fees", 18000}}},
                       {"explanation", "Fees exceed 10%."}});
    calc.income()->setText("250,000");
    calc.dependents()->setText("2");
    await(calc.calculateMeansTest());
    EXPECT_EQ(ownFields("fees_calculateMeansTest"),
              (Fields{{"household_income", "250000.0"}, {"number_of_dependents", "2"}}));
    ASSERT_TRUE(calc.result().has_value());
    EXPECT_EQ(calc.resultTexts(),
              (QStringList{"Qualifies for Fee Exemption", "Exemption Type: Full (100%)", "Exemption Percentage: 12.5%",
                           "Exemption Amount: R 18,000.00", "Amount to Pay: R 0.00", "DoE Section: Section 40",
                           "Household Income: R 250,000.00", "Annual School Fees: R 18,000.00", "10% Threshold: R 0.00",
                           "Fees exceed 10%."}));

    // "success" not true: the message as an error, never a verdict of zeros.
    backend.reply("fees_calculateMeansTest", Json{{"success", false}, {"message", "No annual fees set for this school"}});
    await(calc.calculateMeansTest());
    EXPECT_EQ(lastToast(), "Error: No annual fees set for this school");
    EXPECT_FALSE(calc.result().has_value());
    EXPECT_EQ(calc.resultPanel(), nullptr);
    backend.replyRaw("fees_calculateMeansTest", 500, "oops");
    await(calc.calculateMeansTest());
    EXPECT_EQ(lastToast(), "Error: Failed to calculate means test");
    EXPECT_FALSE(calc.result().has_value());
    EXPECT_TRUE(calc.button()->isEnabled());
}

TEST_F(ExemptionsPageTest, AVerdictForFiguresChangedWhileItWasWorkedOutIsNotShownUnderTheNewOnes) {
    // "Qualifies" for an income of R 50,000 landing after R 900,000 was typed read as the verdict
    // for R 900,000.
    MeansTestCalculator calc;
    backend.reply("fees_calculateMeansTest", Json{{"success", true}, {"qualifies_for_exemption", true}, {"exemption_type", "full"}});
    backend.delay("fees_calculateMeansTest", 200);
    const std::function<void()> changes[] = {[&] { calc.income()->setText("900000"); }, [&] { calc.dependents()->setText("4"); }};
    for (const auto &change : changes) {
        calc.income()->setText("50000");
        calc.dependents()->setText("1");
        fireAndForget(calc.calculateMeansTest(), "means test");
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_calculateMeansTest") > 0 && calc.isCalculating(); }));
        change();
        ASSERT_TRUE(testutil::waitUntil([&] { return !calc.isCalculating(); }));
        EXPECT_FALSE(calc.result().has_value());
        EXPECT_EQ(calc.resultPanel(), nullptr);
        EXPECT_TRUE(calc.button()->isEnabled());
    }
    await(calc.calculateMeansTest()); // nothing changed while this one was worked out
    EXPECT_TRUE(calc.result().has_value());
    EXPECT_EQ(sent("fees_calculateMeansTest", "number_of_dependents"), "4");
}

// The means test's figures: an amount too large to hold read R 0.00 ("Amount to Pay: R 0.00"), and
// so did an amount sent as its text ("5400.00"), telling a family it owed nothing. A value that holds
// no amount is a dash; only an absent one is 0.
TEST(MeansTestMoney, AmountsTooLargeToHoldOrUnreadableShowADash) {
    const std::pair<Json, const char *> cases[] = {
        {Json(1500), "R 1,500.00"},   {Json(-20.5), "-R 20.50"},      {Json(0.125), "R 0.13"},
        {Json("1500"), "R 1,500.00"}, {Json("5400.00"), "R 5,400.00"}, {Json("1 250,50"), "R 1,250.50"},
        {Json("R 1,500.00"), "R 1,500.00"}, {Json("12.345678"), "R 12.35"},
        {Json(), "R 0.00"},           {Json("TBC"), "—"},              {Json(true), "—"},
        {Json::array({1500}), "—"},   {Json(1e20), "—"},               {Json(-1e20), "—"},
        {Json(std::uint64_t(1) << 63), "—"},
    };
    for (const auto &[v, shown] : cases)
        EXPECT_EQ(MeansTestCalculator::money(v), QString::fromUtf8(shown)) << v.dump();
}

// A percentage sent as its text ("12.5") read 0.0%: the exemption looked like none.
TEST(MeansTestMoney, PercentagesSentAsTextReadAsTheirFigure) {
    const std::pair<Json, const char *> cases[] = {
        {Json(12.5), "12.5%"}, {Json("12.5"), "12.5%"}, {Json(" 100 "), "100.0%"}, {Json(50), "50.0%"},
        {Json(), "0.0%"},      {Json("n/a"), "—"},      {Json("NaN"), "—"},        {Json(false), "—"},
        {Json::object(), "—"},
    };
    for (const auto &[v, shown] : cases)
        EXPECT_EQ(FeeAdminReplies::percentText(v), QString::fromUtf8(shown)) << v.dump();
}

TEST_F(ExemptionsPageTest, ReportSendsItsChoicesAndShowsTheFigures) {
    DoEReportsSection reports;
    reports.show();
    EXPECT_EQ(reports.yearBox()->count(), 5);
    EXPECT_EQ(reports.yearBox()->currentText(), "2026");
    await(reports.generateReport());
    EXPECT_EQ(lastToast(), "Error: Please select a report type");
    EXPECT_EQ(backend.count("fees_generateDoEReport"), 0);
    // No field holds the type: its first button takes the keyboard and a screen reader hears why.
    QWidget *focus = reports.window()->focusWidget();
    ASSERT_TRUE(qobject_cast<QAbstractButton *>(focus));
    EXPECT_EQ(focus->accessibleDescription(), "Please select a report type");

    backend.reply("fees_generateDoEReport",
                  Json{{"success", true}, {"report_type", "exemption_summary"}, {"period", "2025"}, {"school_name", "Sample Primary"},
                       {"statistics", {{"total_learners", 412}, {"approved", 3}, {"total_exemption_value", 1234567}}},
                       {"percentages", {{"exemption_rate", 0.73}}}, {"by_category", {{"other", 1}}}, {"generated_at", "2026-03-01"}});
    reports.selectType("quarterly");
    reports.selectQuarter(2);
    reports.selectType("annual"); // the quarter stays chosen and is still sent
    reports.selectYear(2025);
    await(reports.generateReport());
    EXPECT_EQ(ownFields("fees_generateDoEReport"),
              (Fields{{"report_type", "annual"}, {"year", "2025"}, {"quarter", "2"}}));
    EXPECT_EQ(reports.resultTexts(),
              (QStringList{"Report: EXEMPTION_SUMMARY", "2025", "Sample Primary", "Statistics", "Total Learners: 412", "Applications: 0",
                           "Approved: 3", "Pending: 0", "Rejected: 0", "Exemption Rate: 0.7%", "Total Exemption Value: R 1,234,567",
                           "By Category", "Quintile 1-3: 0", "Indigent: 0", "Section 40 Means Test: 0", "Generated: 2026-03-01"}));

    // A total too large to hold read R 0, as if nothing had been exempted.
    backend.reply("fees_generateDoEReport", Json{{"success", true}, {"statistics", {{"total_learners", 1}, {"total_exemption_value", 1e20}}}});
    await(reports.generateReport());
    EXPECT_TRUE(reports.resultTexts().contains("Total Exemption Value: —"));

    // Figures sent as their text (as decimal columns come) read R 0 and 0.0%.
    backend.reply("fees_generateDoEReport", Json{{"success", true},
                                                 {"statistics", {{"total_learners", "412"}, {"total_exemption_value", "1234567.00"}}},
                                                 {"percentages", {{"exemption_rate", "0.73"}}}});
    await(reports.generateReport());
    EXPECT_TRUE(reports.resultTexts().contains("Exemption Rate: 0.7%")) << qPrintable(reports.resultTexts().join('|'));
    EXPECT_TRUE(reports.resultTexts().contains("Total Exemption Value: R 1,234,567")) << qPrintable(reports.resultTexts().join('|'));

    backend.reply("fees_generateDoEReport", Json{{"success", false}, {"message", "No exemptions in that period"}});
    await(reports.generateReport());
    EXPECT_EQ(lastToast(), "Error: No exemptions in that period");
    EXPECT_FALSE(reports.result().has_value());
}

// The certificate, the means test, the DoE report and a consent change refused by the school: its
// reason given as a "desc" (which the gateway shows) was followed by the page's own failure words,
// and one given as a "message" was dropped for them. The reason is said once, by whoever says it;
// a refusal without words still says the page's.
TEST_F(ExemptionsPageTest, ARefusedRequestSaysTheSchoolsReasonOnce) {
    backend.reply("fees_getFeeExemptions", ok(Json::array()));
    backend.reply("fees_getDataConsentStatus",
                  Json{{"success", true}, {"data", {{"consents", Json::array({Json{{"type", "marketing"}, {"consent_given", false}}})}}}});
    auto exemptions = open<FeesAdminExemptions>();
    MeansTestCalculator calc;
    calc.income()->setText("250000");
    DoEReportsSection reports;
    reports.selectType("annual");
    FeesPopiConsentPage consent;
    ASSERT_TRUE(testutil::waitUntil([&] { return !consent.isLoading(); }));
    FeeExemption e;
    e.exemptionId = 9;
    const struct {
        const char *action;
        std::function<void()> send;
        const char *lead, *ownWords;
    } writes[] = {
        {"fees_generateExemptionCertificate", [&] { await(exemptions->generateCertificate(e)); }, "Error: ",
         "Failed to generate exemption certificate"},
        {"fees_calculateMeansTest", [&] { await(calc.calculateMeansTest()); }, "Error: ", "Failed to calculate means test"},
        {"fees_generateDoEReport", [&] { await(reports.generateReport()); }, "Error: ", "Failed to generate DoE report"},
        {"fees_updateDataConsent",
         [&] {
             consent.switchFor("marketing")->toggle();
             ASSERT_TRUE(testutil::waitUntil([&] { return !consent.isSaving(); }));
         },
         ": ", "Failed to update consent"},
    };
    const QString reason = QStringLiteral("Closed for the holidays.");
    for (const auto &w : writes) {
        const struct {
            Json reply;
            QStringList told;
        } cases[] = {
            {Json{{"success", false}, {"desc", reason.toStdString()}}, {"Error: " + reason}},
            {Json{{"success", false}, {"message", reason.toStdString()}}, {QString::fromLatin1(w.lead) + reason}},
            {Json{{"success", false}}, {QString::fromLatin1(w.lead) + QString::fromLatin1(w.ownWords)}},
        };
        for (const auto &c : cases) {
            backend.reply(w.action, c.reply);
            toaster.shown.clear();
            w.send();
            EXPECT_TRUE(testutil::waitForAnswers());
            QStringList told = toastTexts();
            told.removeAll(QStringLiteral("Success: Generating certificate..."));
            EXPECT_EQ(told, c.told) << w.action << " " << c.reply.dump();
        }
    }
    EXPECT_FALSE(calc.result().has_value());
    EXPECT_FALSE(reports.result().has_value());
    EXPECT_FALSE(consent.given("marketing"));
    EXPECT_TRUE(viewer->opened.isEmpty());
}

TEST_F(ExemptionsPageTest, AReportForChoicesChangedWhileItWasMadeIsNotShownUnderTheNewOnes) {
    // The 2026 figures landing after 2025 was chosen read as 2025's.
    DoEReportsSection reports;
    backend.reply("fees_generateDoEReport",
                  Json{{"success", true}, {"report_type", "annual"}, {"period", "2026"}, {"statistics", {{"total_learners", 412}}}});
    backend.delay("fees_generateDoEReport", 200);
    const std::function<void()> changes[] = {[&] { reports.selectYear(2025); }, [&] { reports.selectType("exemption_summary"); },
                                             [&] { reports.selectQuarter(3); }};
    for (const auto &change : changes) {
        reports.selectType("annual");
        reports.selectYear(2026);
        fireAndForget(reports.generateReport(), "report");
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_generateDoEReport") > 0 && reports.isGenerating(); }));
        change();
        ASSERT_TRUE(testutil::waitUntil([&] { return !reports.isGenerating(); }));
        EXPECT_FALSE(reports.result().has_value());
        EXPECT_TRUE(reports.resultTexts().isEmpty());
        EXPECT_TRUE(reports.button()->isEnabled());
    }
    await(reports.generateReport()); // nothing changed while this one was made
    EXPECT_TRUE(reports.result().has_value());
}

// 'Generate Report' and 'Calculate Eligibility' only changed their words while their request was
// out; a small white ring now turns in their icon's place, and the button is off until the answer,
// whether it is the figures or a refusal, gives back its icon and words.
TEST_F(ExemptionsPageTest, TheReportAndMeansTestButtonsTurnARingWhileTheirRequestIsOut) {
    DoEReportsSection reports;
    reports.selectType("annual");
    MeansTestCalculator calc;
    calc.income()->setText("250000");
    calc.dependents()->setText("2");
    const struct {
        const char *action;
        QPushButton *button;
        const char *label;
        const char *busy;
        Json answer;
    } cases[] = {
        {"fees_generateDoEReport", reports.button(), "Generate Report", "Generating...", Json{{"success", true}, {"report_type", "annual"}}},
        {"fees_generateDoEReport", reports.button(), "Generate Report", "Generating...", refusal("Locked")},
        {"fees_calculateMeansTest", calc.button(), "Calculate Eligibility", "Calculating...", Json{{"success", true}, {"qualifies_for_exemption", false}}},
        {"fees_calculateMeansTest", calc.button(), "Calculate Eligibility", "Calculating...", refusal("Locked")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.action + std::string(" ") + c.answer.dump());
        backend.reply(c.action, c.answer);
        backend.delay(c.action, 300);
        const int sent = backend.count(c.action);
        const qint64 icon = c.button->icon().cacheKey();
        ASSERT_FALSE(c.button->icon().isNull());
        const auto fill = [&] {
            const QImage shot = c.button->grab().toImage();
            return shot.pixelColor(QPoint(6, c.button->height() / 2) * shot.devicePixelRatio());
        };
        const QColor ready = fill();
        c.button->click();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count(c.action) == sent + 1; }));
        EXPECT_TRUE(ButtonRing::isTurning(c.button));
        EXPECT_FALSE(c.button->isEnabled());
        EXPECT_EQ(c.button->text(), c.busy);
        EXPECT_EQ(c.button->accessibleName(), c.label);
        // At work, not off: its white words and ring stay on its own fill (the pale fill of a
        // button turned off carried them at 2.5:1).
        EXPECT_EQ(fill().name(), ready.name());
        EXPECT_GE(KitColors::contrastRatio(fill(), Qt::white), 4.5) << fill().name().toStdString();
        c.button->click(); // off: a second press sends nothing
        ASSERT_TRUE(testutil::waitUntil([&] { return c.button->isEnabled(); }, testutil::scaledWaitMs(5000)));
        EXPECT_FALSE(ButtonRing::isTurning(c.button));
        EXPECT_EQ(c.button->text(), c.label);
        EXPECT_EQ(c.button->icon().cacheKey(), icon);
        EXPECT_EQ(backend.count(c.action), sent + 1);
    }
}

// A DoE report or a means test answered after another school was chosen or someone else signed in
// was shown there: the last school's figures (its name, EMIS number and fees) read as the new
// school's. Neither is shown now.
// A category's count sent as text ("5") read 0, and one past what a whole number holds (1e300)
// was cast into a garbage negative count.
TEST_F(ExemptionsPageTest, ReportCategoryCountsReadLooselyAndADashPastRange) {
    DoEReportsSection reports;
    reports.selectType("annual");
    const struct {
        Json value;
        const char *shown;
    } cases[] = {{Json(7), "7"}, {Json("5"), "5"}, {Json(" 12 "), "12"}, {Json(3.0), "3"}, {Json(1e300), "—"},
                 {Json(-1e300), "—"}, {Json("lots"), "0"}, {Json(), "0"}};
    for (const auto &c : cases) {
        Json byCategory = Json::object();
        byCategory["indigent"] = c.value;
        backend.reply("fees_generateDoEReport", Json{{"success", true}, {"report_type", "annual"}, {"by_category", byCategory}});
        await(reports.generateReport());
        EXPECT_TRUE(reports.resultTexts().contains(QStringLiteral("Indigent: ") + QString::fromUtf8(c.shown)))
            << c.value.dump() << " " << reports.resultTexts().join(" | ").toStdString();
        EXPECT_TRUE(reports.resultTexts().contains("Quintile 1-3: 0"));
    }
}

// The household income is typed after a fixed "R ", part of the field and not of the amount sent;
// the field said "R " only as a hint, gone with the first digit typed.
TEST_F(ExemptionsPageTest, MeansTestIncomeIsTypedAfterAFixedRand) {
    backend.reply("fees_calculateMeansTest", Json{{"success", true}, {"qualifies_for_exemption", false}});
    QPointer<MeansTestCalculator> calc;
    Navigator::instance().push([&calc] { return calc = new MeansTestCalculator; });
    ASSERT_TRUE(testutil::waitUntil([&] { return calc && calc->isVisible(); }));
    auto *field = calc->findChild<KTextField *>("meansTestIncome");
    ASSERT_TRUE(field);
    auto *prefix = field->findChild<QLabel *>("prefixText");
    ASSERT_TRUE(prefix) << "no fixed R before the income";
    EXPECT_EQ(prefix->text(), "R ");
    EXPECT_EQ(field->hint(), ""); // neither "R " again nor a hint in another language on this English page
    // Empty and unfocused the field's label rests in the text line; the R comes with the text.
    EXPECT_FALSE(prefix->isVisibleTo(field));
    calc->income()->setText("250,000");
    EXPECT_TRUE(prefix->isVisibleTo(field));
    EXPECT_LT(prefix->mapTo(field, QPoint(0, 0)).x(), field->editor()->mapTo(field, QPoint(0, 0)).x());
    await(calc->calculateMeansTest());
    EXPECT_EQ(sent("fees_calculateMeansTest", "household_income"), "250000.0");
    calc->income()->setText("");
    EXPECT_FALSE(prefix->isVisibleTo(field) && !field->hasTextFocus());
}

TEST_F(ExemptionsPageTest, AReportOrMeansTestAnsweredAfterTheSchoolOrUserChangedIsNotShown) {
    backend.reply("fees_generateDoEReport",
                  Json{{"success", true}, {"report_type", "annual"}, {"period", "2026"}, {"school_name", "School A"}});
    backend.reply("fees_calculateMeansTest", Json{{"success", true}, {"qualifies_for_exemption", true}});
    backend.delay("fees_generateDoEReport", 200);
    backend.delay("fees_calculateMeansTest", 200);
    const std::pair<const char *, const char *> moves[] = {{"another school", "78"}, {"another user", "77"}};
    for (const auto &[what, school] : moves) {
        SCOPED_TRACE(what);
        signIn(QString::fromLatin1(kToken), QStringLiteral("77"));
        DoEReportsSection reports;
        reports.selectType("annual");
        MeansTestCalculator calc;
        calc.income()->setText("250000");
        calc.dependents()->setText("2");
        fireAndForget(reports.generateReport(), "report");
        fireAndForget(calc.calculateMeansTest(), "means test");
        ASSERT_TRUE(testutil::waitUntil([&] { return reports.isGenerating() && calc.isCalculating(); }));
        signIn(QString::fromLatin1(std::string(what) == "another user" ? "another-session" : kToken), QString::fromLatin1(school));
        ASSERT_TRUE(testutil::waitUntil([&] { return !reports.isGenerating() && !calc.isCalculating(); }));
        EXPECT_FALSE(reports.result().has_value());
        EXPECT_TRUE(reports.resultTexts().isEmpty());
        EXPECT_FALSE(calc.result().has_value());
        EXPECT_TRUE(calc.resultTexts().isEmpty());
    }
}

// A DoE report or a means test that failed, answered after another school was chosen or
// someone else signed in, puts no error notice before the new school or user.
TEST_F(ExemptionsPageTest, AReportOrMeansTestFailingAfterTheSchoolOrUserChangedIsNotTold) {
    backend.delay("fees_generateDoEReport", 200);
    backend.delay("fees_calculateMeansTest", 200);
    const struct {
        const char *what;
        const char *token, *school;
        bool refused; // refused by the backend, else no usable reply
    } moves[] = {{"another school, refused", kToken, "78", true},
                 {"another user, refused", "another-session", "77", true},
                 {"another school, server error", kToken, "78", false}};
    for (const auto &m : moves) {
        SCOPED_TRACE(m.what);
        if (m.refused) {
            backend.reply("fees_generateDoEReport", Json{{"success", false}, {"message", "No learners"}});
            backend.reply("fees_calculateMeansTest", Json{{"success", false}, {"message", "No income"}});
        } else {
            backend.replyRaw("fees_generateDoEReport", 500, "<html>Internal Server Error</html>", "text/html");
            backend.replyRaw("fees_calculateMeansTest", 500, "<html>Internal Server Error</html>", "text/html");
        }
        signIn(QString::fromLatin1(kToken), QStringLiteral("77"));
        toaster.shown.clear();
        DoEReportsSection reports;
        reports.selectType("annual");
        MeansTestCalculator calc;
        calc.income()->setText("250000");
        calc.dependents()->setText("2");
        fireAndForget(reports.generateReport(), "report");
        fireAndForget(calc.calculateMeansTest(), "means test");
        ASSERT_TRUE(testutil::waitUntil([&] { return reports.isGenerating() && calc.isCalculating(); }));
        signIn(QString::fromLatin1(m.token), QString::fromLatin1(m.school));
        ASSERT_TRUE(testutil::waitUntil([&] { return !reports.isGenerating() && !calc.isCalculating(); }));
        ASSERT_TRUE(testutil::settle());
        const QStringList told = toastTexts();
        EXPECT_TRUE(told.filter("DoE report").isEmpty() && told.filter("report:").isEmpty()) << told.join(" | ").toStdString();
        EXPECT_TRUE(told.filter("means test").isEmpty()) << told.join(" | ").toStdString();
        EXPECT_TRUE(told.filter("No learners").isEmpty() && told.filter("No income").isEmpty()) << told.join(" | ").toStdString();
    }
}

TEST_F(ExemptionsPageTest, TabsMakeTheCalculatorAndReportsAfreshEachTime) {
    backend.reply("fees_getFeeExemptions", ok(Json::array()));
    auto page = open<FeesAdminExemptions>();
    EXPECT_EQ(page->meansTest(), nullptr);
    page->tabs()->setIndex(1);
    ASSERT_TRUE(page->meansTest());
    page->meansTest()->income()->setText("100");
    page->tabs()->setIndex(2);
    EXPECT_EQ(page->meansTest(), nullptr);
    ASSERT_TRUE(page->reports());
    page->tabs()->setIndex(1);
    EXPECT_EQ(page->meansTest()->income()->text(), "");
    EXPECT_EQ(page->meansTest()->dependents()->text(), "1");
}

// A consent's name and its date keep one line where the card has room: beside the row's stretch a
// wrapped label took about twenty characters' width, so "School Fundraising Updates" and
// "Consented on: 15/2/2026" broke over two lines in a window of any width.
TEST_F(ExemptionsPageTest, ConsentNamesAndDatesKeepOneLineWhereThereIsRoom) {
    backend.reply("fees_getDataConsentStatus",
                  Json{{"success", true},
                       {"data",
                        {{"consents", Json::array({Json{{"type", "payment_reminders"}, {"name", "Payment Reminders"}, {"consent_given", true},
                                                        {"consent_date", "2026-02-15 09:00:00"}},
                                                   Json{{"type", "marketing"}, {"name", "School Fundraising Updates"}, {"consent_given", false}}})},
                         {"popi_compliant", true}}}});
    FeesPopiConsentPage page;
    ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading(); }));
    for (const int width : {800, 1920}) {
        testutil::showAtWidth(&page, width);
        const QStringList shortTexts{"Payment Reminders", "Consented on: 15/2/2026", "School Fundraising Updates"};
        QStringList seen;
        for (QLabel *l : page.findChildren<QLabel *>())
            if (l->isVisible() && shortTexts.contains(l->text())) {
                seen << l->text();
                EXPECT_LT(l->height(), 2 * l->fontMetrics().lineSpacing()) << width << " " << l->text().toStdString();
            }
        EXPECT_EQ(seen.join(" | ").toStdString(), shortTexts.join(" | ").toStdString()) << width;
    }
}

// In a wide window the consents stand in a centred page column: across 1920 px a consent's switch
// stood 1,800 px from its name; a small window keeps the whole width.
TEST_F(ExemptionsPageTest, ConsentsInAWideWindowStandInACentredColumn) {
    backend.reply("fees_getDataConsentStatus",
                  Json{{"success", true},
                       {"data", {{"consents", Json::array({Json{{"type", "marketing"}, {"name", "School Fundraising Updates"}, {"consent_given", false}}})},
                                 {"popi_compliant", true}}}});
    FeesPopiConsentPage page;
    ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading(); }));
    for (const int width : {1920, 800}) {
        testutil::showAtWidth(&page, width);
        QWidget *card = page.findChild<QWidget *>("consentCard");
        QWidget *sw = page.switchFor("marketing");
        ASSERT_TRUE(card && sw);
        EXPECT_TRUE(testutil::standsInPageColumn(&page, card));
        EXPECT_LE(sw->mapTo(&page, QPoint(sw->width(), 0)).x(), card->mapTo(&page, QPoint(card->width(), 0)).x()) << width;
        if (width == 800) {
            EXPECT_GT(card->width(), 700);
        }
    }
}

TEST_F(ExemptionsPageTest, ConsentSwitchSendsItsChangeAndShowsTheBackendsState) {
    auto status = [](bool given) {
        return Json{{"success", true},
                    {"data",
                     {{"consents", Json::array({Json{{"type", "fee_processing"}, {"name", "Fee Processing"}, {"required", true},
                                                     {"consent_given", given}, {"consent_date", "2024-03-05 10:00:00"}, {"consent_method", "app"}},
                                                Json{{"type", "marketing"}, {"consent_given", "true"}}})},
                      {"popi_compliant", given},
                      {"popi_info", {{"rights", Json::array({"Access your information"})}}}}}};
    };
    backend.reply("fees_getDataConsentStatus", status(false));
    backend.reply("fees_updateDataConsent", Json{{"success", true}});
    FeesPopiConsentPage page;
    ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading(); }));
    EXPECT_EQ(page.consentTypes(), (QStringList{"fee_processing", "marketing"}));
    EXPECT_FALSE(page.given("marketing")); // only the value true counts
    EXPECT_TRUE(page.visibleTexts().contains("Required Consents Pending"));
    EXPECT_TRUE(page.visibleTexts().contains("Protection of Personal Information Act, 2013 (Act 4 of 2013)"));

    backend.reply("fees_getDataConsentStatus", status(true));
    page.switchFor("fee_processing")->toggle();
    EXPECT_TRUE(page.isSaving());
    EXPECT_FALSE(page.switchFor("marketing")->isEnabled());
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_getDataConsentStatus") == 2 && !page.isLoading(); }));
    EXPECT_EQ(ownFields("fees_updateDataConsent"),
              (Fields{{"consent_type", "fee_processing"}, {"consent_given", "1"}, {"consent_method", "app"}}));
    EXPECT_TRUE(toastTexts().contains(": Consent updated successfully"));
    EXPECT_TRUE(page.given("fee_processing"));
    EXPECT_TRUE(page.visibleTexts().contains("All Required Consents Obtained"));
    EXPECT_TRUE(page.visibleTexts().contains("Consented on: 5/3/2024"));
    EXPECT_TRUE(page.switchFor("marketing")->isEnabled());

    backend.reply("fees_updateDataConsent", Json{{"success", false}, {"message", "Consent is locked"}});
    page.switchFor("fee_processing")->toggle();
    ASSERT_TRUE(testutil::waitUntil([&] { return !page.isSaving(); }));
    EXPECT_EQ(lastToast(), ": Consent is locked");
    EXPECT_TRUE(page.given("fee_processing"));
    EXPECT_EQ(backend.count("fees_getDataConsentStatus"), 2);

    // No reply in time is no "Failed": the consent may have been recorded, so the status is read
    // again to show what the school holds (answered however slow the machine).
    replyLimitUntilSent("fees_updateDataConsent");
    backend.reply("fees_updateDataConsent", Json{{"success", true}});
    backend.delay("fees_updateDataConsent", 900);
    backend.reply("fees_getDataConsentStatus", status(false));
    page.switchFor("fee_processing")->toggle();
    ASSERT_TRUE(testutil::waitUntil([&] { return !page.isSaving(); }));
    EXPECT_EQ(lastToast(), ": No reply came in time: updating the consent may still be running. Please check whether it finished "
                           "before running it again.");
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_getDataConsentStatus") == 3 && !page.isLoading(); }));
    EXPECT_FALSE(page.given("fee_processing"));
    EXPECT_EQ(backend.count("fees_updateDataConsent"), 3);
}

// A consent switched from the keyboard keeps the keyboard: the switches go off while the change is
// saved and are built again after it and after the status read that follows, and the keyboard
// went with the old switch (Tab began again at the page's top). A refused change keeps it too.
TEST_F(ExemptionsPageTest, AConsentSwitchedFromTheKeyboardKeepsTheKeyboard) {
    auto status = [](bool given) {
        return Json{{"success", true},
                    {"data",
                     {{"consents", Json::array({Json{{"type", "fee_processing"}, {"name", "Fee Processing"}, {"required", true},
                                                     {"consent_given", true}},
                                                Json{{"type", "marketing"}, {"name", "Marketing"}, {"consent_given", given}}})}}}};
    };
    backend.reply("fees_getDataConsentStatus", status(false));
    FeesPopiConsentPage page;
    page.resize(800, 600);
    page.show();
    page.activateWindow();
    ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading(); }));
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    QAbstractButton *knob = page.switchFor("marketing")->knob();
    ASSERT_TRUE(testutil::waitUntil([&] { return knob->isVisible(); }));
    knob->setFocus();
    ASSERT_TRUE(testutil::waitUntil([&] { return QApplication::focusWidget() == knob; }));

    struct Step {
        Json reply;
        int reads; // status reads by the end of the step
        bool given;
    };
    const Step steps[] = {{Json{{"success", true}}, 2, true}, {Json{{"success", false}, {"message", "Consent is locked"}}, 2, true}};
    for (const Step &step : steps) {
        backend.reply("fees_updateDataConsent", step.reply);
        backend.reply("fees_getDataConsentStatus", status(true));
        const int updates = backend.count("fees_updateDataConsent");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        ASSERT_TRUE(testutil::waitUntil([&] {
            return backend.count("fees_updateDataConsent") == updates + 1 && backend.count("fees_getDataConsentStatus") == step.reads &&
                   !page.isSaving() && !page.isLoading();
        }));
        QCoreApplication::processEvents();
        EXPECT_EQ(page.given("marketing"), step.given) << step.reply.dump();
        ASSERT_TRUE(page.switchFor("marketing"));
        EXPECT_EQ(QApplication::focusWidget(), page.switchFor("marketing")->knob()) << step.reply.dump();
    }
}

// Another school chosen (or another session signed in) with the consents still shown: a switch
// recorded a consent for the new school on the last school's state, and a change answered after
// the move was told there ('Consent updated successfully'). Nothing is sent or told now; the page
// says the status could not be read, and Retry reads the school selected now.
TEST_F(ExemptionsPageTest, ConsentsOfAnotherSchoolAreNeitherChangedNorTold) {
    const Json status{{"success", true},
                      {"data", {{"consents", Json::array({Json{{"type", "fee_processing"}, {"required", true}, {"consent_given", false}}})}}}};
    for (const bool answeredLate : {false, true}) {
        SCOPED_TRACE(answeredLate ? "change answered late" : "change after the move");
        signIn(QString::fromLatin1(kToken), QStringLiteral("77"));
        backend.reset();
        backend.reply("fees_getDataConsentStatus", status);
        backend.reply("fees_updateDataConsent", Json{{"success", true}});
        FeesPopiConsentPage page;
        ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading(); }));
        toaster.shown.clear();
        if (answeredLate) {
            backend.hold("fees_updateDataConsent"); // answered only after the switch
            page.switchFor("fee_processing")->toggle();
            ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_updateDataConsent") == 1; }));
        }
        signIn(QString::fromLatin1(kToken), QStringLiteral("78"));
        backend.release("fees_updateDataConsent");
        const int changes = backend.count("fees_updateDataConsent");
        if (!answeredLate)
            page.switchFor("fee_processing")->toggle();
        ASSERT_TRUE(testutil::settle());
        EXPECT_EQ(backend.count("fees_updateDataConsent"), changes);
        EXPECT_EQ(backend.count("fees_getDataConsentStatus"), 1);
        EXPECT_FALSE(page.isSaving());
        EXPECT_EQ(page.errorMessage().toStdString(), "Failed to load consent status");
        EXPECT_TRUE(toastTexts().filter("Consent updated").isEmpty()) << toastTexts().join(" | ").toStdString();
        page.findChild<QPushButton *>("consentRetry")->click();
        ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading() && page.errorMessage().isEmpty(); }));
        EXPECT_EQ(sent("fees_getDataConsentStatus", "SID"), "78");
    }
}

TEST_F(ExemptionsPageTest, ConsentLoadRefusedShowsTheErrorWithRetry) {
    backend.reply("fees_getDataConsentStatus", Json{{"success", false}, {"message", "Not signed in"}});
    FeesPopiConsentPage page;
    ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading(); }));
    EXPECT_EQ(page.errorMessage().toStdString(), "Not signed in");
    backend.reply("fees_getDataConsentStatus", Json{{"success", true}, {"data", Json::object()}});
    page.findChild<QPushButton *>("consentRetry")->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading() && page.errorMessage().isEmpty(); }));
    EXPECT_TRUE(page.consentTypes().isEmpty());
    EXPECT_TRUE(page.visibleTexts().contains("Consent Preferences"));
}

// Two status reads out at once (Refresh pressed again, or the read after a change): the earlier,
// slower one answering last put back the consents as they stood before.
TEST_F(ExemptionsPageTest, AnEarlierConsentReadAnsweringLastDoesNotPutBackTheOldState) {
    auto status = [](bool given) {
        return Json{{"success", true},
                    {"data", {{"consents", Json::array({Json{{"type", "fee_processing"}, {"name", "Fee Processing"}, {"consent_given", given}}})},
                              {"popi_compliant", given}}}};
    };
    StandInReply slow = StandInReply::json(status(false));
    slow.delayMs = 500;
    backend.replySequence("fees_getDataConsentStatus", {StandInReply::json(status(false)), slow, StandInReply::json(status(true))});
    FeesPopiConsentPage page;
    ASSERT_TRUE(testutil::waitUntil([&] { return !page.isLoading(); }));
    auto *refresh = page.findChild<QToolButton *>("consentRefresh");
    ASSERT_TRUE(refresh);
    refresh->click(); // the slow read of the old state
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_getDataConsentStatus") == 2; }));
    refresh->click(); // the newer read, answered at once
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_getDataConsentStatus") == 3 && !page.isLoading(); }));
    EXPECT_TRUE(page.given("fee_processing"));
    EXPECT_TRUE(testutil::waitForAnswers()); // the slow answer has come meanwhile
    EXPECT_FALSE(page.isLoading());
    EXPECT_TRUE(page.given("fee_processing"));
    EXPECT_TRUE(page.visibleTexts().contains("All Required Consents Obtained"));
}

TEST_F(ExemptionsPageTest, PagesAreUsableWithAScreenReaderAndTheKeyboard) {
    backend.reply("fees_getFeeExemptions", ok(Json::array({exemptions_page_test_detail::exemption(1, "approved", "quintile", "Lerato")})));
    backend.reply("fees_getDataConsentStatus",
                  Json{{"success", true}, {"data", {{"consents", Json::array({Json{{"type", "fees"}, {"name", "Fees"}}})}}}});
    auto page = open<FeesAdminExemptions>();
    EXPECT_EQ(testutil::accessibilityProblems(page.get()).join("\n").toStdString(), "");
    page->tabs()->setIndex(1);
    EXPECT_EQ(testutil::accessibilityProblems(page->meansTest()).join("\n").toStdString(), "");
    page->tabs()->setIndex(2);
    EXPECT_EQ(testutil::accessibilityProblems(page->reports()).join("\n").toStdString(), "");
    FeesPopiConsentPage consent;
    consent.resize(800, 700);
    consent.show();
    ASSERT_TRUE(testutil::waitUntil([&] { return !consent.isLoading(); }));
    EXPECT_EQ(testutil::accessibilityProblems(&consent).join("\n").toStdString(), "");
}

// A consent switched and the page left (Back) before the school answered said nothing, so a
// refused change passed for made; its outcome is now told once, and nothing of it after a
// sign-out or under another school chosen meanwhile.
TEST_F(ExemptionsPageTest, AConsentChangeAnsweredAfterThePageHasGoneIsToldOnlyToWhoMadeIt) {
    struct Case {
        const char *what;
        Json reply;
        Then then;
        const char *told; // nullptr: nothing of it is said
    } cases[] = {
        {"made", Json{{"success", true}}, Stays, ": Consent updated successfully"},
        {"refused", Json{{"success", false}, {"message", "Consent is locked"}}, Stays, ": Consent is locked"},
        {"made, signed out", Json{{"success", true}}, SignedOut, nullptr},
        {"refused, another school", Json{{"success", false}, {"message", "Consent is locked"}}, OtherSchool, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        signIn(QString::fromLatin1(kToken), QStringLiteral("77"));
        backend.reply("fees_getDataConsentStatus",
                      Json{{"success", true}, {"data", {{"consents", Json::array({Json{{"type", "marketing"}, {"consent_given", false}}})}}}});
        backend.reply("fees_updateDataConsent", c.reply);
        backend.hold("fees_updateDataConsent"); // answered only once the page has gone (and the session or school)
        auto page = std::make_unique<FeesPopiConsentPage>();
        ASSERT_TRUE(testutil::waitUntil([&] { return !page->isLoading() && page->switchFor("marketing"); }));
        const int before = backend.count("fees_updateDataConsent");
        page->switchFor("marketing")->toggle();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_updateDataConsent") == before + 1; }));
        toaster.shown.clear();
        page.reset(); // Back while the change is out
        expectToldAfterLeaving(c.then, c.told, {"Consent updated", "Failed to update consent", "Error updating consent"}, "fees_updateDataConsent");
    }
}
