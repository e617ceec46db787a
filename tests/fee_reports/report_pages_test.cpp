// The ageing page, the fee reports page with its export through the file saver, and the fees
// help guide, through their widgets against the stand-in backend.
#include "fee_admin/fee_admin_world.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFontMetrics>
#include <QListWidget>
#include <QScrollBar>
#include <QToolButton>

#include "accessibility_audit.h"
#include "answers_util.h"
#include "school_switch.h"
#include "controllers/settings/localization_controller.h"
#include "core/di.h"
#include "core/clock.h"
#include "plugins/i_file_saver.h"
#include "plugins/plugin_error.h"
#include "plugins/plugins.h"
#include "views/fee_admin/fee_admin_ui.h"
#include "views/fee_admin/fees_admin_structures.h"
#include "views/fee_reports/fee_card_list.h"
#include "views/fee_reports/fees_admin_aging.h"
#include "views/fee_reports/fees_admin_reports.h"
#include "views/fee_reports/fees_help_page.h"
#include "utils/fee_collections/collection_notice.h"
#include "widgets/style/app_style.h"
#include "widgets/toasts/toast_host.h"

namespace report_pages_test_detail {
struct FakeSaver : IFileSaver {
    QString answer;
    QString failure;
    FileSaveRequest last;
    int calls = 0;
    QCoro::Task<QString> saveFile(FileSaveRequest request) override {
        last = request;
        ++calls;
        if (!failure.isEmpty())
            throw PluginError(PluginError::kFailed, failure);
        co_return answer;
    }
};
} // namespace report_pages_test_detail

class ReportPagesTest : public FeeAdminTest {
protected:
    std::shared_ptr<report_pages_test_detail::FakeSaver> saver = std::make_shared<report_pages_test_detail::FakeSaver>();
    void SetUp() override {
        FeeAdminTest::SetUp();
        Clock::setManual(QDateTime(QDate(2026, 3, 31), QTime(9, 30)));
        Plugins::registerPlugin<IFileSaver>(saver);
    }
    void TearDown() override {
        Plugins::resetForTests();
        Clock::reset();
        FeeAdminTest::TearDown();
    }
};

TEST_F(ReportPagesTest, AgingPlacesTheOutstandingReportInBucketsAndOpensOne) {
    backend.reply("fees_getFeeReport", ok(Json::array({
                                           Json{{"invoice_number", "A1"}, {"balance_due", 250}, {"due_date", "2026-03-31"}, {"status", "issued"}},
                                           Json{{"invoice_number", "B1"}, {"balance_due", "500.00"}, {"due_date", "2026-03-30"}, {"status", "overdue"}},
                                           Json{{"invoice_number", "B2"}, {"balance_due", 250}, {"due_date", "2026-03-01"}},
                                       })));
    auto page = open<FeesAdminAging>();
    EXPECT_EQ(ownFields("fees_getFeeReport"), (Fields{{"SID", "77"}, {"school_id", "77"}, {"report_type", "outstanding"}}));
    EXPECT_EQ(page->totalLabel()->text(), "R 1000.00");
    const QList<QPushButton *> cards = page->bucketCards();
    ASSERT_EQ(cards.size(), 5);
    EXPECT_EQ(cards[0]->accessibleName(), "Current, 1 invoice, R 250.00, 25.0%");
    EXPECT_EQ(cards[1]->accessibleName(), "0-30 days, 2 invoices, R 750.00, 75.0%");
    EXPECT_EQ(cards[4]->accessibleName(), "90+ days, 0 invoices, R 0.00, 0.0%");

    cards[4]->click(); // empty: nothing opens
    EXPECT_FALSE(page->selected().has_value());
    cards[1]->click();
    ASSERT_EQ(page->selected(), std::optional<QString>("0-30 days"));
    EXPECT_EQ(page->bucketSummary()->text(), "2 invoices • R 750.00");
    EXPECT_EQ(page->invoiceList()->texts(),
              (QStringList{"Invoice #B1, R 500.00, Due: Mar 30, 2026, 1 day overdue, Overdue", "Invoice #B2, R 250.00, Due: Mar 01, 2026, 30 days overdue"}));
    cards[0]->click(); // hidden behind the bucket view, but a press still selects
    page->backToSummary()->click();
    EXPECT_FALSE(page->selected().has_value());

    // A failed reload keeps the buckets and offers Retry, which loads again.
    page->selectBucket("0-30 days");
    backend.reply("fees_getFeeReport", ok(Json::object())); // not a list
    await(page->loadAgingData());
    EXPECT_EQ(page->totalLabel()->text(), "R 1000.00");
    EXPECT_EQ(page->selected(), std::optional<QString>("0-30 days"));
    ASSERT_FALSE(toaster.shown.isEmpty());
    const ToastRequest failure = toaster.shown.last();
    EXPECT_EQ(failure.message, "Failed to load aging data. Pull to refresh to retry.");
    EXPECT_EQ(failure.actionLabel, "Retry");
    backend.reply("fees_getFeeReport", ok(Json::array()));
    const int before = backend.count("fees_getFeeReport");
    failure.onAction();
    EXPECT_TRUE(testutil::waitUntil([&] { return backend.count("fees_getFeeReport") == before + 1 && !page->isLoading(); }));
    EXPECT_EQ(page->totalLabel()->text(), "R 0.00");
    EXPECT_EQ(page->invoiceList()->count(), 0); // the kept selection shows the new, empty bucket
}

// A bucket's invoices could be read again only from the summary (its Refresh), not where they are
// shown; the bucket view has its own Refresh, which keeps the bucket open with its new invoices.
TEST_F(ReportPagesTest, AgingBucketViewReloadsInPlace) {
    backend.reply("fees_getFeeReport", ok(Json::array({Json{{"invoice_number", "B1"}, {"balance_due", 500}, {"due_date", "2026-03-30"}}})));
    auto page = open<FeesAdminAging>();
    page->selectBucket("0-30 days");
    ASSERT_EQ(page->invoiceList()->count(), 1);
    auto *refresh = page->findChild<QPushButton *>("agingBucketRefresh");
    ASSERT_TRUE(refresh);
    ASSERT_TRUE(refresh->isVisibleTo(page.get()));
    EXPECT_EQ(refresh->accessibleName(), "Refresh");
    backend.reply("fees_getFeeReport", ok(Json::array({Json{{"invoice_number", "B1"}, {"balance_due", 500}, {"due_date", "2026-03-30"}},
                                                       Json{{"invoice_number", "B2"}, {"balance_due", 250}, {"due_date", "2026-03-01"}}})));
    const int before = backend.count("fees_getFeeReport");
    refresh->click();
    EXPECT_TRUE(testutil::waitUntil([&] { return backend.count("fees_getFeeReport") == before + 1 && !page->isLoading(); }));
    EXPECT_EQ(page->selected(), std::optional<QString>("0-30 days"));
    EXPECT_EQ(page->bucketSummary()->text(), "2 invoices • R 750.00");
    EXPECT_EQ(page->invoiceList()->count(), 2);
}

// A due date sent with its time zone was shown by its UTC clock: due at 01:30 on 1 March here
// ('2026-02-28T23:30:00Z'), an invoice read 'Due: Feb 28' beside the days counted from 1 March.
TEST_F(ReportPagesTest, AgingDueDatesAreTheDayTheyFallHere) {
    const testutil::LocalZone zone("Africa/Johannesburg");
    Clock::setManual(QDateTime(QDate(2026, 3, 31), QTime(9, 30)));
    backend.reply("fees_getFeeReport", ok(Json::array({
                                           Json{{"invoice_number", "Z1"}, {"balance_due", 100}, {"due_date", "2026-02-28T23:30:00Z"}},
                                           Json{{"invoice_number", "Z2"}, {"balance_due", 100}, {"due_date", "2026-03-01T00:30:00+02:00"}},
                                           Json{{"invoice_number", "Z3"}, {"balance_due", 100}, {"due_date", "2026-03-01"}},
                                           Json{{"invoice_number", "Z4"}, {"balance_due", 100}, {"due_date", "1 March"}},
                                       })));
    auto page = open<FeesAdminAging>();
    page->bucketCards()[1]->click();
    ASSERT_EQ(page->selected(), std::optional<QString>("0-30 days"));
    EXPECT_EQ(page->invoiceList()->texts(),
              (QStringList{"Invoice #Z1, R 100.00, Due: Mar 01, 2026, 30 days overdue", "Invoice #Z2, R 100.00, Due: Mar 01, 2026, 30 days overdue",
                           "Invoice #Z3, R 100.00, Due: Mar 01, 2026, 30 days overdue"}));
    page->clearSelection();
    page->bucketCards()[0]->click(); // a due date that does not read: shown as sent, 0 days overdue
    EXPECT_EQ(page->invoiceList()->texts(), (QStringList{"Invoice #Z4, R 100.00, Due: 1 March"}));
}

// Each amount reads, but their sum is beyond what an amount holds: the load fails with the
// page's message and Retry, the earlier buckets stay, and the summary is shown (the spinner
// stayed up with no message).
// The summary and every bucket's view read at 4.5:1 or better on their card, page or tinted
// header, the buckets' amounts and the overdue pills' white words included.
TEST_F(ReportPagesTest, AgingTextsAreReadable) {
    Json rows = Json::array();
    int n = 0;
    for (const char *due : {"2026-03-31", "2026-03-20", "2026-02-15", "2026-01-10", "2025-11-01"})
        rows.push_back(Json{{"invoice_number", "I" + std::to_string(++n)}, {"balance_due", 100 * n}, {"due_date", due}, {"status", "issued"}});
    backend.reply("fees_getFeeReport", ok(rows));
    auto page = open<FeesAdminAging>();
    ASSERT_EQ(page->totalLabel()->text(), "R 1500.00");
    // The buckets' amounts too, in shades of their colours that read (the amber was 1.6:1), and the
    // painted pills of a bucket's invoices ("30 days overdue" was white on a red at 3.7:1).
    const auto faint = [&] {
        QStringList found = testutil::faintTexts(page.get());
        for (const FeeCard &card : page->invoiceList()->cards())
            for (const FeeCardLine &line : card.lines)
                for (const FeeCardChip &chip : line.chips)
                    if (KitColors::contrastRatio(chip.foreground, chip.background) < 4.5)
                        found << chip.text;
        return found.join("\n").toStdString();
    };
    EXPECT_EQ(faint(), "");
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        page->bucketCards()[i]->click();
        ASSERT_TRUE(page->selected().has_value());
        EXPECT_EQ(faint(), "");
        page->backToSummary()->click();
    }
}

TEST_F(ReportPagesTest, AgingThatCouldNotBeReadIsNoTotalOfNothing) {
    // A failed first read showed "R 0.00" outstanding and every bucket at "0 invoices".
    backend.replyRaw("fees_getFeeReport", 500, "down", "text/plain");
    auto page = open<FeesAdminAging>();
    auto *failed = page->findChild<QWidget *>("agingLoadFailed");
    ASSERT_TRUE(failed);
    EXPECT_TRUE(failed->isVisible());
    EXPECT_FALSE(page->totalLabel()->isVisible());
    EXPECT_FALSE(page->bucketCards()[0]->isVisible());
    EXPECT_EQ(testutil::accessibilityProblems(page.get()).join("\n").toStdString(), "");

    backend.reply("fees_getFeeReport", ok(Json::array()));
    page->findChild<QAbstractButton *>("agingRetry")->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->isLoading() && !page->buckets().isEmpty(); }));
    EXPECT_FALSE(failed->isVisible());
    EXPECT_EQ(page->totalLabel()->text(), "R 0.00"); // read, and nothing is owed
    EXPECT_TRUE(page->totalLabel()->isVisible());
}

// The failure bar waits for its Retry: once the page was left it stood over every other screen
// and held back their messages (a reversal's "Payment reversed ..." never came), and a reload
// that failed again queued a second bar behind the first.
TEST_F(ReportPagesTest, AgingFailureBarGoesWithANewLoadAndWithThePage) {
    ToastHost host(&window);
    const QString failed = QStringLiteral("Failed to load aging data. Pull to refresh to retry.");
    backend.reply("fees_getFeeReport", ok(Json::object())); // not a list
    auto page = open<FeesAdminAging>();
    ASSERT_TRUE(host.current());
    EXPECT_EQ(host.current()->messageLabel()->text(), failed);

    page->findChild<QAbstractButton *>("agingRetry")->click(); // fails again
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->isLoading(); }));
    ASSERT_TRUE(host.current());
    EXPECT_EQ(host.current()->messageLabel()->text(), failed);
    EXPECT_EQ(host.queued(), 0);

    page.reset();
    EXPECT_FALSE(host.current());
    CollectionNotice::show(CollectionNotice::Tone::Success, QStringLiteral("Payment reversed. New invoice balance: R 0.00"));
    ASSERT_TRUE(host.current());
    EXPECT_EQ(host.current()->messageLabel()->text(), "Payment reversed. New invoice balance: R 0.00");
}

TEST_F(ReportPagesTest, AgingTotalsTooLargeToHoldFailTheLoad) {
    backend.reply("fees_getFeeReport", ok(Json::array({Json{{"invoice_number", "A1"}, {"balance_due", 250}, {"due_date", "2026-03-31"}}})));
    auto page = open<FeesAdminAging>();
    ASSERT_EQ(page->totalLabel()->text(), "R 250.00");
    for (const Json &huge : {Json(50000000000000LL), Json("50000000000000.00")}) {
        backend.reply("fees_getFeeReport", ok(Json::array({
                                               Json{{"invoice_number", "H1"}, {"balance_due", huge}, {"due_date", "2026-03-31"}},
                                               Json{{"invoice_number", "H2"}, {"balance_due", huge}, {"due_date", "2026-03-01"}},
                                           })));
        toaster.shown.clear();
        await(page->loadAgingData());
        EXPECT_FALSE(page->isLoading());
        EXPECT_EQ(page->totalLabel()->text(), "R 250.00");
        EXPECT_TRUE(page->bucketCards()[0]->isVisible());
        ASSERT_EQ(toaster.shown.size(), 1);
        EXPECT_EQ(toaster.shown.last().message, "Failed to load aging data. Pull to refresh to retry.");
    }
}

// Refresh pressed while a load is out: the older reply landing last put back the invoices as
// they were (or, failing, told of a failure with a bar over the figures just read), and the
// first reply to land took the spinner down while the newer load was still out.
TEST_F(ReportPagesTest, AgingShowsOnlyTheNewestLoad) {
    const Json before = ok(Json::array({Json{{"invoice_number", "A1"}, {"balance_due", 250}, {"due_date", "2026-03-31"}}}));
    const Json after = ok(Json::array({Json{{"invoice_number", "A1"}, {"balance_due", 250}, {"due_date", "2026-03-31"}},
                                       Json{{"invoice_number", "B1"}, {"balance_due", 750}, {"due_date", "2026-03-01"}}}));
    backend.reply("fees_getFeeReport", before);
    auto page = open<FeesAdminAging>();
    ASSERT_EQ(page->totalLabel()->text(), "R 250.00");
    struct Case {
        const char *what;
        StandInReply older;
    };
    StandInReply lateOld = StandInReply::json(before);
    lateOld.delayMs = 400;
    StandInReply lateFailure = StandInReply::json(ok(Json::object())); // not a list
    lateFailure.delayMs = 400;
    for (const Case &c : {Case{"older reply", lateOld}, Case{"older failure", lateFailure}}) {
        SCOPED_TRACE(c.what);
        backend.replySequence("fees_getFeeReport", {c.older, StandInReply::json(after)});
        toaster.shown.clear();
        const int sent = backend.count("fees_getFeeReport");
        auto first = page->loadAgingData();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_getFeeReport") == sent + 1; }));
        await(page->loadAgingData());
        EXPECT_EQ(page->totalLabel()->text(), "R 1000.00");
        await(std::move(first));
        EXPECT_EQ(page->totalLabel()->text(), "R 1000.00");
        EXPECT_FALSE(page->isLoading());
        EXPECT_TRUE(page->bucketCards()[0]->isVisible());
        EXPECT_TRUE(toaster.shown.isEmpty());
    }
    // The older answered first: the spinner stays until the newer reply is in.
    StandInReply slow = StandInReply::json(before);
    slow.delayMs = 400;
    backend.replySequence("fees_getFeeReport", {StandInReply::json(after), slow});
    auto older = page->loadAgingData();
    auto newer = page->loadAgingData();
    await(std::move(older));
    EXPECT_TRUE(page->isLoading());
    await(std::move(newer));
    EXPECT_FALSE(page->isLoading());
    EXPECT_EQ(page->totalLabel()->text(), "R 250.00");
}

// The report cards' green amounts and status chips read at 2.6:1 and the amber amount due at 2.0:1
// on the white card: every text of every card, and every chip's label on its fill, reads at 4.5:1.
TEST_F(ReportPagesTest, ReportCardsAreReadable) {
    const struct {
        const char *type;
        Json row;
    } reports[] = {
        {"payments", Json{{"date", "2026-03-02"}, {"student", "Ann Oak"}, {"amount", 250.0}, {"method", "EFT"}, {"status", "completed"}}},
        {"outstanding", Json{{"student", "Ben Ash"}, {"grade", "Grade 3"}, {"amount", 900}, {"due_date", "2026-03-01"}, {"days_overdue", 0}}},
        {"outstanding", Json{{"student", "Cy Elm"}, {"grade", "Grade 4"}, {"amount", 400}, {"due_date", "2026-02-01"}, {"days_overdue", 58}}},
        {"summary", Json{{"category", "Tuition"}, {"amount", 1200.0}, {"percentage", "60%"}}},
    };
    backend.reply("fees_getFeeReport", ok(Json::array()));
    auto page = open<FeesAdminReports>();
    for (const auto &r : reports) {
        SCOPED_TRACE(r.row.dump());
        page->setReportType(QString::fromLatin1(r.type));
        backend.reply("fees_getFeeReport", ok(Json::array({r.row})));
        ASSERT_TRUE(await(page->loadReportData()));
        ASSERT_EQ(page->cardList()->count(), 1);
        QStringList faint;
        for (const FeeCardLine &line : page->cardList()->cards().first().lines) {
            for (const FeeCardText *t : {&line.left, &line.right})
                if (!t->text.isEmpty() && KitColors::contrastRatio(t->color, Qt::white) < 4.5)
                    faint << t->text;
            for (const QList<FeeCardChip> *chips : {&line.chips, &line.rightChips})
                for (const FeeCardChip &c : *chips)
                    if (KitColors::contrastRatio(c.foreground, c.background) < 4.5)
                        faint << c.text;
        }
        EXPECT_EQ(faint.join(", ").toStdString(), "");
    }
}

// An outstanding row one day past its due date said "1 days overdue".
TEST_F(ReportPagesTest, TheOverdueChipCountsOneDayAsADay) {
    const struct {
        int days;
        const char *chip;
    } cases[] = {{1, "1 day overdue"}, {2, "2 days overdue"}, {58, "58 days overdue"}};
    backend.reply("fees_getFeeReport", ok(Json::array()));
    auto page = open<FeesAdminReports>();
    page->setReportType(QStringLiteral("outstanding"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.days);
        backend.reply("fees_getFeeReport", ok(Json::array({Json{{"student", "Cy Elm"}, {"days_overdue", c.days}}})));
        ASSERT_TRUE(await(page->loadReportData()));
        ASSERT_EQ(page->cardList()->count(), 1);
        const QList<FeeCardChip> chips = page->cardList()->cards().first().lines.first().rightChips;
        ASSERT_EQ(chips.size(), 1);
        EXPECT_EQ(chips.first().text, QString::fromLatin1(c.chip));
    }
}

TEST_F(ReportPagesTest, ReportsLoadTheLastThirtyDaysAndSwitchTypesWithoutLoading) {
    backend.reply("fees_getFeeReport", ok(Json::array({Json{{"date", "2026-03-02"}, {"student", "Ann Oak"}, {"amount", 250.0},
                                                            {"method", "EFT"}, {"status", "completed"}}})));
    auto page = open<FeesAdminReports>();
    EXPECT_EQ(ownFields("fees_getFeeReport"), (Fields{{"SID", "77"}, {"school_id", "77"}, {"report_type", "payments"},
                                                      {"start_date", "2026-03-01"}, {"end_date", "2026-03-31"}}));
    EXPECT_TRUE(toaster.shown.isEmpty()); // the first load says nothing
    EXPECT_EQ(page->cardList()->texts(), QStringList{"Ann Oak, completed, Amount, Date, 250.0, 2026-03-02, Method: EFT"});
    EXPECT_TRUE(page->exportButton()->isVisibleTo(page.get()));
    EXPECT_EQ(page->dateButtons()[0]->text(), "1/3/2026");
    page->dateButtons()[0]->click(); // does nothing
    EXPECT_EQ(page->startDate(), QDate(2026, 3, 1));

    page->typeBox()->setCurrentIndex(1);
    emit page->typeBox()->activated(1);
    EXPECT_EQ(page->reportTitle()->text(), "Outstanding Fees Report");
    EXPECT_TRUE(page->rows().isEmpty());
    EXPECT_FALSE(page->exportButton()->isVisibleTo(page.get()));
    EXPECT_EQ(backend.count("fees_getFeeReport"), 1);

    backend.reply("fees_getFeeReport", ok(Json::array({Json{{"student", "Ben"}, {"grade", "8"}, {"amount", 10}, {"due_date", "x"}, {"days_overdue", 12}},
                                                        Json{{"student", "Cas"}, {"days_overdue", 12.0}}})));
    await(page->generateReport());
    EXPECT_EQ(lastToast(), "Success: Report generated successfully");
    EXPECT_EQ(page->cardList()->texts(), (QStringList{"Ben, 12 days overdue, 8, Amount Due, Due Date, 10, x", "Cas, Amount Due, Due Date"}));

    backend.reply("fees_getFeeReport", ok(Json::array({Json(3)})));
    await(page->generateReport());
    EXPECT_EQ(lastToast(), "Error: Failed to load report: a report row is not a map");
    EXPECT_TRUE(page->rows().isEmpty());
    backend.reply("fees_getFeeReport", ok(Json{{"rows", 1}}));
    await(page->generateReport());
    EXPECT_EQ(lastToast(), "Error: Failed to load report: Invalid response format");
    // Refused with a reason the gateway has shown: said once, not again after the page's lead.
    backend.reply("fees_getFeeReport", Json{{"success", false}, {"desc", "Reports are closed"}});
    toaster.shown.clear();
    await(page->generateReport());
    EXPECT_EQ(toastTexts(), QStringList{"Error: Reports are closed"});
    EXPECT_TRUE(page->rows().isEmpty());
}

// A language chosen while the reports or the fee structures were open left their "Amount" and
// "Due Date" in the old language until reopened. The report keeps its type, rows, scroll position
// and the card the keyboard is on; nothing is read again.
TEST_F(ReportPagesTest, ReportAndStructureCaptionsFollowALanguageSwitch) {
    auto &loc = Di::putPermanent<LocalizationController>();
    ASSERT_TRUE(testutil::waitUntil([&] { return loc.startupDone(); }, testutil::scaledWaitMs(8000)));
    Json rows = Json::array();
    for (int i = 0; i < 40; ++i)
        rows.push_back(Json{{"student", "Learner " + std::to_string(i)}, {"grade", "8"}, {"amount", 10}, {"due_date", "x"}, {"days_overdue", 0}});
    backend.reply("fees_getFeeReport", ok(Json::array()));
    auto reports = open<FeesAdminReports>();
    reports->typeBox()->setCurrentIndex(1);
    emit reports->typeBox()->activated(1);
    backend.reply("fees_getFeeReport", ok(rows));
    await(reports->generateReport());
    FeeCardList *list = reports->cardList();
    ASSERT_EQ(list->count(), 40);
    list->setCurrentIndex(list->model()->index(30, 0));
    list->scrollTo(list->currentIndex());
    const int scrolled = list->verticalScrollBar()->value();
    ASSERT_GT(scrolled, 0);
    backend.reply("fees_getFeeStructures", ok(Json::array({Json{{"fee_structure_id", 1}, {"name", "Tuition"}, {"description", "d"}, {"amount", 1500}, {"is_recurring", 1}, {"is_active", 1}}})));
    auto structures = open<FeesAdminStructures>();
    auto captions = [&] {
        QStringList out;
        for (QLabel *l : structures->findChildren<QLabel *>("feeAdminCardAmountCaption"))
            out << l->text();
        return out;
    };
    EXPECT_EQ(captions(), QStringList{"Amount"});
    const int reads = backend.count("fees_getFeeReport");

    loc.appliedLocale.set(QLocale(QLocale::Afrikaans));
    EXPECT_EQ(list->texts().at(0), "Learner 0, 8, Amount Due, Vervaldatum, 10, x");
    EXPECT_EQ(list->count(), 40);
    EXPECT_EQ(reports->typeBox()->currentIndex(), 1);
    EXPECT_EQ(list->currentIndex().row(), 30);
    EXPECT_EQ(list->verticalScrollBar()->value(), scrolled);
    EXPECT_EQ(backend.count("fees_getFeeReport"), reads);
    EXPECT_EQ(captions(), QStringList{"Bedrag"});
    loc.appliedLocale.set(QLocale(QLocale::English));
}

TEST_F(ReportPagesTest, AReportThatCouldNotBeReadIsNotNoData) {
    // "No data available for the selected criteria" over a failed read read as nothing paid or owed.
    backend.reply("fees_getFeeReport", refusal("Session expired for this school"));
    auto page = open<FeesAdminReports>();
    auto *failed = page->findChild<QWidget *>("reportLoadFailed");
    ASSERT_TRUE(failed);
    EXPECT_TRUE(failed->isVisible());
    EXPECT_FALSE(page->findChild<QWidget *>("reportEmpty")->isVisible());
    EXPECT_EQ(testutil::accessibilityProblems(page.get()).join("\n").toStdString(), "");

    backend.reply("fees_getFeeReport", ok(Json::array({Json{{"student", "Ann Oak"}, {"amount", 250.0}}})));
    page->findChild<QAbstractButton *>("reportRetry")->click();
    ASSERT_TRUE(testutil::waitUntil([&] { return !page->isLoading() && page->rows().size() == 1; }));
    EXPECT_FALSE(failed->isVisible());

    backend.reply("fees_getFeeReport", ok(Json::array()));
    await(page->generateReport());
    EXPECT_FALSE(failed->isVisible());
    EXPECT_TRUE(page->findChild<QWidget *>("reportEmpty")->isVisible()); // a report of nothing says so
}

TEST_F(ReportPagesTest, AReportAnsweredAfterTheTypeChangedIsNotShownUnderTheNewType) {
    const Json payments = ok(Json::array({Json{{"student", "Ann Oak"}, {"amount", 250.0}}}));
    backend.reply("fees_getFeeReport", payments);
    auto page = open<FeesAdminReports>();
    toaster.shown.clear();

    // The payments report is asked first and answered last; the outstanding one, asked next, decides.
    StandInReply late = StandInReply::json(payments);
    late.delayMs = 400;
    const Json outstanding = Json::array({Json{{"student", "Ben"}, {"days_overdue", 12}}, Json{{"student", "Cas"}}});
    backend.replySequence("fees_getFeeReport", {late, StandInReply::json(ok(outstanding))});
    auto first = page->generateReport();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_getFeeReport") == 2; }));
    page->setReportType("outstanding");
    await(page->generateReport());
    await(std::move(first));
    EXPECT_EQ(page->reportTitle()->text(), "Outstanding Fees Report");
    ASSERT_EQ(page->rows().size(), 2);
    EXPECT_EQ(page->rows()[0], outstanding[0]);
    EXPECT_EQ(page->rows()[1], outstanding[1]);
    EXPECT_EQ(toastTexts(), QStringList{"Success: Report generated successfully"}); // the superseded one says nothing

    // Another type picked while a report loads: its rows are not filled in when they come.
    backend.reply("fees_getFeeReport", payments);
    backend.delay("fees_getFeeReport", 300);
    auto dropped = page->loadReportData();
    ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_getFeeReport") == 4; }));
    page->setReportType("summary");
    EXPECT_FALSE(page->isLoading());
    EXPECT_FALSE(await(std::move(dropped)));
    EXPECT_EQ(page->reportTitle()->text(), "Collection Summary Report");
    EXPECT_TRUE(page->rows().isEmpty());
    EXPECT_FALSE(page->isLoading());
    EXPECT_FALSE(page->exportButton()->isVisibleTo(page.get()));
}

// A report or the ageing asked at one school and answered once another was chosen showed the last
// school's figures under the new one ("Report generated successfully", and Export wrote them out);
// they read as not loaded, with Retry, and nothing is said.
TEST_F(ReportPagesTest, AReportAnsweredAtAnotherSchoolIsNotShownThere) {
    const Json rows = ok(Json::array({Json{{"invoice_id", 4}, {"student", "Ann Oak"}, {"amount", 250.0}, {"balance_due", 250.0},
                                           {"due_date", "2026-01-05"}, {"status", "overdue"}}}));
    for (const bool aging : {false, true}) {
        SCOPED_TRACE(aging ? "ageing" : "reports");
        signIn(QString::fromLatin1(kToken), QStringLiteral("77"));
        backend.reply("fees_getFeeReport", rows);
        std::unique_ptr<FeesAdminAging> agingPage;
        std::unique_ptr<FeesAdminReports> reportsPage;
        if (aging)
            agingPage = open<FeesAdminAging>();
        else
            reportsPage = open<FeesAdminReports>();
        QWidget *page = aging ? static_cast<QWidget *>(agingPage.get()) : reportsPage.get();
        ASSERT_TRUE(aging ? !agingPage->buckets().isEmpty() : reportsPage->rows().size() == 1);
        toaster.shown.clear();
        backend.hold("fees_getFeeReport"); // answered only once another school is chosen
        const int asked = backend.count("fees_getFeeReport");
        auto load = aging ? agingPage->loadAgingData() : reportsPage->generateReport();
        ASSERT_TRUE(testutil::waitUntil([&] { return backend.count("fees_getFeeReport") == asked + 1; }));
        signIn(QString::fromLatin1(kToken), QStringLiteral("78"));
        backend.release("fees_getFeeReport");
        await(std::move(load));
        if (aging) {
            EXPECT_TRUE(agingPage->buckets().isEmpty());
        } else {
            EXPECT_TRUE(reportsPage->rows().isEmpty());
            EXPECT_FALSE(reportsPage->exportButton()->isVisibleTo(page));
        }
        auto *failed = page->findChild<QWidget *>(aging ? "agingLoadFailed" : "reportLoadFailed");
        ASSERT_TRUE(failed);
        EXPECT_TRUE(failed->isVisible());
        ASSERT_TRUE(testutil::settle());
        EXPECT_TRUE(toastTexts().isEmpty()) << toastTexts().join('|').toStdString();
    }
}

TEST_F(ReportPagesTest, ExportSavesTheCsvWhereTheUserChose) {
    backend.reply("fees_getFeeReport", ok(Json::array({Json{{"category", "=SUM(A1)"}, {"amount", 250.0}, {"percentage", "25%"}},
                                                        Json{{"category", "Sport \"A\""}, {"percentage", 75}}})));
    auto page = open<FeesAdminReports>();
    page->setReportType("summary");
    await(page->exportReport());
    EXPECT_EQ(lastToast(), "Error: No data to export. Please generate a report first.");
    EXPECT_EQ(saver->calls, 0);

    await(page->generateReport());
    saver->answer = "/home/user/Downloads/summary.csv";
    await(page->exportReport());
    EXPECT_EQ(saver->last.suggestedName, "fee_report_summary_2026-03-01_to_2026-03-31.csv");
    EXPECT_EQ(saver->last.allowedExtensions, QStringList{"csv"});
    EXPECT_EQ(saver->last.bytes, QByteArray("Category,Amount,Percentage\n\"'=SUM(A1)\",\"250.0\",\"25%\"\n\"Sport \"\"A\"\"\",\"\",\"75\"\n"));
    EXPECT_EQ(toastTexts().mid(toastTexts().size() - 2),
              (QStringList{"Success: Generating CSV file...",
                           "Success: Report exported successfully! Saved to /home/user/Downloads/summary.csv"}));

    saver->answer.clear(); // cancelled: nothing more is said
    const int shown = int(toaster.shown.size());
    await(page->exportReport());
    EXPECT_EQ(toaster.shown.size(), shown + 1);
    EXPECT_EQ(lastToast(), "Success: Generating CSV file...");

    saver->failure = "could not write /home/user/Downloads/summary.csv: Permission denied";
    await(page->exportReport());
    EXPECT_EQ(lastToast(), "Error: Failed to export report: could not write /home/user/Downloads/summary.csv: Permission denied");
}

TEST_F(ReportPagesTest, HelpGuideSectionsSidebarAndDropDown) {
    EXPECT_EQ(FeesHelpPage::sectionKeys(), (QStringList{"quick_start", "monthly_billing", "overview", "fee_structures", "invoicing", "payments",
                                                        "exemptions", "reports", "popi", "bank_import", "screen_reference", "troubleshooting"}));
    FeesHelpPage page;
    page.resize(900, 700);
    page.show();
    EXPECT_FALSE(page.showsSidebar());
    EXPECT_TRUE(page.dropDown()->isVisibleTo(&page));
    EXPECT_EQ(page.dropDown()->currentText(), "Quick Start Workflows");
    page.resize(901, 700);
    QApplication::processEvents();
    EXPECT_TRUE(page.showsSidebar());
    EXPECT_TRUE(page.sidebar()->isVisibleTo(&page));
    EXPECT_EQ(page.sidebar()->currentItem()->text(), "Quick Start Workflows");

    // Five collapsed workflow cards; the second opens on eight steps and its tip.
    const QList<QToolButton *> toggles = page.content()->findChildren<QToolButton *>("helpWorkflowToggle");
    ASSERT_EQ(toggles.size(), 5);
    QList<QWidget *> steps = page.content()->findChildren<QWidget *>("helpWorkflowSteps");
    for (QWidget *s : steps)
        EXPECT_FALSE(s->isVisibleTo(&page));
    toggles[1]->click();
    EXPECT_TRUE(steps[1]->isVisibleTo(&page));
    QStringList texts = page.contentTexts();
    EXPECT_TRUE(texts.contains("Click \"Confirm & Generate\""));
    EXPECT_TRUE(texts.contains("Run this on the 1st of each month. Takes about 2 minutes for 500 learners."));
    EXPECT_EQ(steps[1]->findChildren<QLabel *>("helpText").size(), 9); // eight steps and the tip

    page.sidebar()->setCurrentRow(11);
    EXPECT_EQ(page.selectedSection(), "troubleshooting");
    texts = page.contentTexts();
    EXPECT_EQ(texts.first(), "Troubleshooting");
    EXPECT_TRUE(texts.contains("• Email support@quorvale.co.za"));
    page.selectSection("fee_structures");
    EXPECT_TRUE(page.contentTexts().contains("1. Navigate to Fees Admin > Fee Structures"));
    EXPECT_EQ(page.dropDown()->currentText(), "Fee Structures");
    page.selectSection("nothing");
    EXPECT_EQ(page.contentTexts(), QStringList{"Section not found"});

    page.selectSection("overview");
    page.showSearchDialog();
    ASSERT_TRUE(press("helpSearchOk"));
    EXPECT_TRUE(testutil::waitUntil([] { return KitModal::openContents().isEmpty(); }));
    EXPECT_EQ(page.selectedSection(), "overview");
}

// A workflow card's head: its icon in a box tinted with its colour, the title bold over a grey,
// plain subtitle, and a press anywhere on it opens the card. The sidebar draws the selected
// section's icon in the primary colour and the others' grey.
TEST_F(ReportPagesTest, HelpGuideWorkflowHeadsAndSidebarIcons) {
    FeesHelpPage page;
    page.resize(1100, 800);
    page.show();
    QCoreApplication::processEvents();
    const QList<QWidget *> heads = page.content()->findChildren<QWidget *>("helpWorkflowHead");
    ASSERT_EQ(heads.size(), 5);
    const QList<QLabel *> texts = heads[0]->findChildren<QLabel *>("helpText");
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(texts[0]->text(), "1. Initial Setup (Once-off)");
    EXPECT_TRUE(texts[0]->font().bold());
    EXPECT_EQ(texts[1]->text(), "Set up fee structures before you can invoice");
    EXPECT_FALSE(texts[1]->font().bold());
    EXPECT_EQ(texts[1]->palette().color(QPalette::WindowText), KitColors::mutedText);
    const QLabel *icon = heads[0]->findChild<QLabel *>("helpWorkflowIcon");
    ASSERT_TRUE(icon);
    EXPECT_TRUE(icon->styleSheet().contains("rgba(156,39,176,26)")) << icon->styleSheet().toStdString(); // purple at 10 %

    QList<QWidget *> steps = page.content()->findChildren<QWidget *>("helpWorkflowSteps");
    QTest::mouseClick(heads[2], Qt::LeftButton, {}, QPoint(heads[2]->width() / 2, heads[2]->height() / 2));
    EXPECT_TRUE(steps[2]->isVisibleTo(&page));
    QTest::mouseClick(heads[2], Qt::LeftButton, {}, QPoint(heads[2]->width() / 2, heads[2]->height() / 2));
    EXPECT_FALSE(steps[2]->isVisibleTo(&page));

    // The colour of an icon's drawn pixels.
    const auto ink = [](const QIcon &ic) {
        const QImage img = ic.pixmap(24, 24).toImage();
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (qAlpha(img.pixel(x, y)) == 255)
                    return QColor(img.pixel(x, y)).rgb();
        return QRgb(0);
    };
    const QRgb primary = QColor(0x32, 0x79, 0xB6).rgb();
    EXPECT_EQ(ink(page.sidebar()->item(0)->icon()), primary);
    EXPECT_EQ(ink(page.sidebar()->item(1)->icon()), KitColors::mutedText.rgb());
    page.sidebar()->setCurrentRow(1);
    EXPECT_EQ(ink(page.sidebar()->item(0)->icon()), KitColors::mutedText.rgb());
    EXPECT_EQ(ink(page.sidebar()->item(1)->icon()), primary);
}

// The guide's captions, tips and the section drop-down's label read at 4.5:1 or better on the page
// and its cards, wide (sidebar) and narrow (drop-down).
TEST_F(ReportPagesTest, HelpGuideTextsAreReadable) {
    for (const int width : {1100, 520}) {
        SCOPED_TRACE(width);
        FeesHelpPage page;
        page.resize(width, 900);
        page.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(testutil::faintTexts(&page).join("\n").toStdString(), "");
    }
}

// A card's right-hand text (a matched payment's learner, an invoice's amount) is drawn in the room
// it takes: names whose width has a fraction of a pixel were cut ("Delta Ced…") with room to spare.
TEST(FeeCardTextTest, TheWidthOfATextHoldsItWhole) {
    const struct {
        const char *text;
        int px;
        bool bold;
    } cases[] = {{"Delta Cedar", 12, false}, {"Echo Maple", 12, false}, {"Alpha Oak", 12, false},
                 {"INV-2026-003", 14, true}, {"R 1,750.00", 13, true}, {"Ref: REF123456", 12, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        FeeCardText t{QString::fromLatin1(c.text), QColor(Qt::black), c.px, c.bold};
        EXPECT_EQ(QFontMetrics(t.font()).elidedText(t.text, Qt::ElideRight, t.width()), t.text);
        t.icon = 0xe5ca;
        EXPECT_EQ(QFontMetrics(t.font()).elidedText(t.text, Qt::ElideRight, t.width() - (c.px + 4)), t.text);
    }
}

// An aging analysis or a payment report still open once another school has been entered (a full
// switch, its steps run) kept the last school's figures when they were read before it, and with its
// read still out then (dropped as the last school's) it said the report could not be loaded, and
// read nothing again. Each page reads the school entered: school 501 owes one invoice, 502 two.
TEST_F(ReportPagesTest, PagesOpenOverASchoolSwitchShowTheNextSchools) {
    using testutil::SchoolAnswers;
    testutil::followSelectedSchool();
    SchoolAnswers answers;
    answers.serve(backend, "fees_getFeeReport", SchoolAnswers::rows([](int i) {
        return Json{{"invoice_number", "A" + std::to_string(i)}, {"student", "Ann Oak"}, {"balance_due", 250}, {"amount", 250.0},
                    {"due_date", "2026-03-31"}, {"date", "2026-03-02"}, {"status", "issued"}};
    }));
    testutil::expectPagesFollowASchoolSwitch(backend, answers, {
        {"aging analysis", "fees_getFeeReport", [] { return new FeesAdminAging(); },
         [](QWidget *p) { return static_cast<FeesAdminAging *>(p)->totalLabel()->text(); }, "R 250.00", "R 500.00"},
        {"payment reports", "fees_getFeeReport", [] { return new FeesAdminReports(); },
         [](QWidget *p) { return QString::number(static_cast<FeesAdminReports *>(p)->cardList()->count()) + " rows"; }, "1 rows", "2 rows"},
    });
}
