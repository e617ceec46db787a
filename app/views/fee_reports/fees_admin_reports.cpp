/*
 * Builds a page that fetches one fee report at a time for a fixed 30-day range and shows its rows
 * as cards, with a CSV export. Loads start on the first event loop turn, from Generate, from Retry
 * and when another school is entered, and all go through loadReportData, which sets the state
 * members and lets refresh turn them into what is seen. A generation number shared by loads and
 * type changes decides whether a reply may still touch the page. The coroutines hold a QPointer to
 * the page and test it after each wait, before using any member.
 */
#include "views/fee_reports/fees_admin_reports.h"

#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "controllers/channels/channel_controller.h"
#include "core/async.h"
#include "services/fees/fees_exception.h"
#include "core/clock.h"
#include "l10n/app_localizations.h"
#include "models/fees/invoice_aging.h"
#include "plugins/i_file_saver.h"
#include "plugins/plugin_error.h"
#include "plugins/plugins.h"
#include "routes/page_registry.h"
#include "services/fees/fees_service.h"
#include "utils/gateway/sent_for.h"
#include "utils/fee_reports/fee_report_csv.h"
#include "views/fee_admin/fee_admin_ui.h"
#include "views/fee_reports/fee_card_list.h"
#include "widgets/buttons/k_button.h"
#include "widgets/builders/custom_app_bar.h"
#include "widgets/cards/k_rounded_container.h"
#include "widgets/static/load_failed_view.h"
#include "widgets/static/loading_indicator.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"
#include "widgets/utils/relabel_on_language.h"

namespace fees_admin_reports_detail {
// Constructed during static initialisation, so the route is registered before main runs. The
// factory makes a new page per call, and no report state is carried from one opening to the next.
const PageRegistry::Add page(QStringLiteral("/fees_admin_reports"), [](const RouteCtx &) { return new FeesAdminReports(); });

const QColor kDark(0x21, 0x21, 0x21);
const QColor kGrey(0x75, 0x75, 0x75);
// The green, amber and red of the cards, each darkened just enough to read on the white card (as
// text) or under white text (as a chip): the green read at 2.6:1, the amber at 2.0:1.
QColor readable(const QColor &c) { return KitColors::darkenedToRead(c, Qt::white); }
// fromRgba reads the number as alpha, red, green, blue: 0xFF5CB75C is opaque with red 0x5C, green
// 0xB7 and blue 0x5C. The colour shown is darker than that, since readable adjusts it against
// white.
QColor green() { return readable(QColor::fromRgba(0xFF5CB75C)); }
QColor amber() { return readable(QColor::fromRgba(0xFFEEAD4D)); }
QColor red() { return readable(QColor(0xE5, 0x39, 0x35)); }

// Looked up on each call rather than kept in a constant, so that cards rebuilt by relabel pick up
// the language then in force.
QString amountLabel() { return AppLocalizations::of().amount(); }
QString dueDateLabel() { return AppLocalizations::of().dueDate(); }

// Turns one report row into the lines of a card. The type picks both the layout and the fields
// read, so rows must be paired with the type they were loaded for; setReportType clears the rows
// for that reason. A key other than "payments" or "outstanding" gets the category layout.
FeeCard card(const QString &type, const Json &row) {
    using FeeReports::text;
    FeeCard c;
    if (type == QLatin1String("payments")) {
        FeeCardLine l1;
        l1.left = {text(row, "student"), kDark, 15, true};
        l1.rightChips << FeeCardChip{text(row, "status"), green(), Qt::white, true};
        FeeCardLine l2;
        l2.left = {amountLabel(), kGrey, 12};
        l2.right = {QStringLiteral("Date"), kGrey, 12};
        FeeCardLine l3;
        l3.left = {text(row, "amount"), green(), 15, true};
        l3.right = {text(row, "date"), kDark, 14};
        FeeCardLine l4;
        l4.left = {QStringLiteral("Method: ") + text(row, "method"), kGrey, 13};
        c.lines << l1 << l2 << l3 << l4;
    } else if (type == QLatin1String("outstanding")) {
        const qint64 days = FeeReports::daysOverdue(row);
        FeeCardLine l1;
        l1.left = {text(row, "student"), kDark, 15, true};
        // The chip appears only once the invoice is late. With days at 3 the card has a red chip
        // and a red amount; with 0 or less it has no chip and the amount is amber.
        if (days > 0)
            l1.rightChips << FeeCardChip{InvoiceAging::text(days), red(), Qt::white, true};
        FeeCardLine l2;
        l2.left = {text(row, "grade"), kGrey, 13};
        FeeCardLine l3;
        l3.left = {QStringLiteral("Amount Due"), kGrey, 12};
        l3.right = {dueDateLabel(), kGrey, 12};
        FeeCardLine l4;
        l4.left = {text(row, "amount"), days > 0 ? red() : amber(), 15, true};
        l4.right = {text(row, "due_date"), kDark, 14};
        c.lines << l1 << l2 << l3 << l4;
    } else {
        FeeCardLine l1;
        l1.left = {text(row, "category"), kDark, 15, true};
        l1.right = {text(row, "amount"), green(), 15, true};
        FeeCardLine l2;
        l2.left = {text(row, "percentage"), kGrey, 13};
        c.lines << l1 << l2;
    }
    return c;
}

// Day, month, year without leading zeros, for display only: 5 March 2024 gives "5/3/2024". The
// request to the service uses yyyy-MM-dd instead.
QString dmy(const QDate &d) { return QStringLiteral("%1/%2/%3").arg(d.day()).arg(d.month()).arg(d.year()); }

// What the saver's error says after its kind ("failed: could not write ...: Permission denied").
QString reason(const PluginError &e) { return e.message(); }
} // namespace fees_admin_reports_detail

FeesAdminReports::FeesAdminReports(QWidget *parent) : QWidget(parent) {
    using namespace fees_admin_reports_detail;
    setObjectName(QStringLiteral("feesAdminReports"));
    // The range is taken once, when the page is built, and later loads reuse it. A page left open
    // past midnight still asks for the days it was opened with.
    m_end = Clock::now();
    // Minus 2,592,000 seconds, which is 30 days of 24 hours: noon on 31 March goes back to noon on
    // 1 March. Only the date parts are shown and sent.
    m_start = m_end.addSecs(-30 * 24 * 3600);

    auto *body = new QWidget();
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(16, 16, 16, 16);
    col->setSpacing(12);
    col->addWidget(FeeAdminUi::text(QStringLiteral("Fee Payment Reports"), 22, kDark, 700));

    // Filters.
    auto *filters = new QWidget();
    auto *fc = new QVBoxLayout(filters);
    fc->setContentsMargins(0, 0, 0, 0);
    fc->setSpacing(10);
    fc->addWidget(FeeAdminUi::text(QStringLiteral("Report Filters"), 17, kDark, 700));
    fc->addWidget(FeeAdminUi::text(QStringLiteral("Report Type"), 14, kDark, 600));
    m_typeBox = new QComboBox();
    m_typeBox->setObjectName(QStringLiteral("reportType"));
    m_typeBox->setAccessibleName(QStringLiteral("Report Type"));
    // The key is stored as the item's data, apart from the label the user reads. The handler below
    // reads it back, and refresh finds the item by it.
    for (const FeeReportType &t : FeeReports::types())
        m_typeBox->addItem(t.menuLabel, t.key);
    // activated is emitted for a user's choice, not for setCurrentIndex, so refresh can move the
    // box without coming back here. It is also emitted when the same item is picked again, which
    // clears the rows as a change of type does.
    connect(m_typeBox, &QComboBox::activated, this, [this](int i) { setReportType(m_typeBox->itemData(i).toString()); });
    fc->addWidget(m_typeBox);
    fc->addWidget(FeeAdminUi::text(QStringLiteral("Date Range"), 14, kDark, 600));
    auto *dates = new QHBoxLayout();
    // The first pass makes the start button and the second the end button. The list's size tells
    // them apart: it is empty while the first is being named, and it holds one button when the
    // "to" between them is added.
    for (const QDate &d : {m_start.date(), m_end.date()}) {
        auto *b = new QPushButton(MaterialIcons::icon(MaterialIcons::byName(QStringLiteral("calendar_today")), QColor(0x32, 0x79, 0xB6), 18), dmy(d));
        b->setObjectName(m_dateButtons.isEmpty() ? QStringLiteral("reportStart") : QStringLiteral("reportEnd"));
        b->setAccessibleName((m_dateButtons.isEmpty() ? QStringLiteral("From ") : QStringLiteral("To ")) + dmy(d));
        b->setMinimumHeight(40);
        b->setStyleSheet(QStringLiteral("QPushButton { background: white; border: 1px solid #9E9E9E; border-radius: 6px; padding: 0 10px; }"
                                        "QPushButton:focus { border: 2px solid #3279B6; }"));
        // Appended only after the names are set, because they depend on the list still being empty
        // for the start button.
        m_dateButtons << b;
        dates->addWidget(b, 1);
        if (m_dateButtons.size() == 1)
            dates->addWidget(FeeAdminUi::text(QStringLiteral("to"), 14, kGrey));
    }
    fc->addLayout(dates);
    KButtonOptions go;
    go.onTap = [this] { fireAndForget(generateReport(), QStringLiteral("Payment Reports")); };
    m_generate = new KButton(QStringLiteral("Generate Report"), go);
    m_generate->setObjectName(QStringLiteral("reportGenerate"));
    fc->addWidget(m_generate);
    col->addWidget(new KRoundedContainer(filters));

    // The report.
    auto *report = new QWidget();
    auto *rc = new QVBoxLayout(report);
    rc->setContentsMargins(0, 0, 0, 0);
    auto *head = new QHBoxLayout();
    // Left blank here; refresh writes the title of the selected type.
    m_title = FeeAdminUi::text(QString(), 17, kDark, 700);
    m_title->setObjectName(QStringLiteral("reportTitle"));
    head->addWidget(m_title, 1);
    m_export = new QPushButton(MaterialIcons::icon(MaterialIcons::byName(QStringLiteral("download")), QColor(0x32, 0x79, 0xB6)), QString());
    m_export->setObjectName(QStringLiteral("reportExport"));
    m_export->setToolTip(QStringLiteral("Export to Excel"));
    m_export->setAccessibleName(QStringLiteral("Export to Excel"));
    m_export->setFlat(true);
    m_export->setFixedSize(40, 40);
    connect(m_export, &QPushButton::clicked, this, [this] { fireAndForget(exportReport(), QStringLiteral("Payment Reports")); });
    head->addWidget(m_export);
    rc->addLayout(head);
    // The order in which pages are added is what refresh relies on: 0 spinner, 1 no data, 2 cards,
    // 3 load failed. A page inserted between them would shift the numbers used there.
    m_content = new QStackedWidget();
    auto *spinner = new QWidget();
    auto *sl = new QVBoxLayout(spinner);
    sl->addWidget(new LoadingIndicator(32), 0, Qt::AlignCenter);
    m_content->addWidget(spinner);
    auto *empty = new QWidget();
    auto *el = new QVBoxLayout(empty);
    el->addWidget(MaterialIcons::label(MaterialIcons::byName(QStringLiteral("bar_chart")), 48, QColor(0xBD, 0xBD, 0xBD)), 0, Qt::AlignCenter);
    m_empty = FeeAdminUi::text(QStringLiteral("No data available for the selected criteria"), 14, kGrey);
    m_empty->setObjectName(QStringLiteral("reportEmpty"));
    QFont italic = m_empty->font();
    italic.setItalic(true);
    m_empty->setFont(italic);
    m_empty->setAlignment(Qt::AlignCenter);
    el->addWidget(m_empty); // across the card: centred by the layout, its wrapped second line was cut
    m_content->addWidget(empty);
    m_list = new FeeCardList();
    m_list->setObjectName(QStringLiteral("reportRows"));
    m_list->setAccessibleName(QStringLiteral("Report rows"));
    m_list->setMaximumListHeight(560);
    m_content->addWidget(m_list);
    QPointer<FeesAdminReports> retrySelf(this);
    m_content->addWidget(new LoadFailedView(QStringLiteral("Could not load the report. Check your connection and try again."),
                                            {.form = LoadFailedOptions::Form::Inline,
                                             .button = LoadFailedOptions::Button::Plain,
                                             .objectName = QStringLiteral("reportLoadFailed"),
                                             .retryName = QStringLiteral("reportRetry"),
                                             .onRetry = [retrySelf] {
                                                 // Retry calls the load directly and not
                                                 // generateReport, so a good retry shows the rows
                                                 // without the success notice.
                                                 if (retrySelf)
                                                     fireAndForget(retrySelf->loadReportData(), QStringLiteral("Payment Reports"));
                                             }}));
    rc->addWidget(m_content);
    col->addWidget(new KRoundedContainer(report));
    col->addStretch(1);

    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    CustomAppBarOptions o;
    o.children = QList<QWidget *>{body};
    l->addWidget(new CustomAppBar(QStringLiteral("Payment Reports"), o, this));
    // Has to come after the widgets are built, since refresh uses them without null checks. With
    // no load begun and no rows, it shows the "no data" page for the moment before the first load.
    refresh();
    relabelOnLanguageChange(this, [this] { relabel(); });

    QPointer<FeesAdminReports> self(this);
    // Puts the first load off until the event loop runs, when the constructor has returned. A type
    // set by the creator right after construction is therefore the one loaded. With the page as
    // context, the timer does not fire once the page is gone.
    QTimer::singleShot(0, this, [self] {
        if (self)
            fireAndForget(self->loadReportData(), QStringLiteral("Payment Reports"));
    });
    // Another school entered with the page open: its report is read in place of the last school's.
    ChannelController::onSchoolEntered(this, [self] {
        if (self)
            fireAndForget(self->loadReportData(), QStringLiteral("Payment Reports"));
    });
}

// Changes the type without loading it: the "no data" page stays until a load is asked for. An
// unknown key is ignored and leaves the type, the rows and a load in progress as they were.
void FeesAdminReports::setReportType(const QString &key) {
    if (!FeeReports::type(key))
        return;
    m_type = key;
    // Makes a load still out stale. If it started as number 4, this makes the count 5 and its
    // reply is dropped; otherwise payment rows could land under the title and card layout of
    // another type.
    ++m_generation;
    m_loading = false; // nothing is loading for the new type yet
    m_loadFailed = false;
    m_rows.clear();
    refresh();
}

// Takes a number, clears the page to the spinner, waits for the service, then checks in turn that
// the page exists, that the load is the newest and that the asker still stands. Only then is the
// result stored. False covers failed and dropped loads alike, so a caller cannot tell them apart.
QCoro::Task<bool> FeesAdminReports::loadReportData() {
    QPointer<FeesAdminReports> alive(this);
    const quint64 generation = ++m_generation;
    m_loading = true;
    // Cleared before the wait, so refresh hides the export button and old rows cannot be exported
    // while new ones are on their way. A failed load thus leaves no rows behind.
    m_rows.clear();
    refresh();
    const QString type = m_type;
    Json filters = Json::object();
    filters["start_date"] = m_start.date().toString(QStringLiteral("yyyy-MM-dd"));
    filters["end_date"] = m_end.date().toString(QStringLiteral("yyyy-MM-dd"));
    QString failure;
    bool shown = false; // the failure's reason is one the gateway has shown
    QList<Json> rows;
    // Recorded before the wait, so that it stands for the moment of asking; taken after the reply
    // it would compare the present with itself.
    const SentFor askedFor = SentFor::now();
    try {
        const Json data = co_await services::FeesService::instance().getFeeReport(type, std::move(filters));
        // Rows gather in a local list and reach m_rows only when the whole reply is good. If the
        // third of five items is not an object, the two already read are discarded and the load
        // counts as failed.
        for (const Json &item : data) {
            if (!item.is_object())
                throw std::runtime_error("a report row is not a map");
            rows << item;
        }
    } catch (const std::exception &e) {
        failure = FeesException::shownText(e);
        // An empty string means success in the code below, so a failure with no text to show must
        // be given some, or it would be taken for a loaded report.
        if (failure.isEmpty())
            failure = QStringLiteral("the report could not be read");
        shown = FeesException::refusalShownOf(e);
    }
    // Comes first because the checks after it read members. The wait may outlast the page.
    if (!alive)
        co_return false;
    // Leaves m_loading alone: if a newer load is running the spinner is its own to end, and a type
    // change has already reset the flag.
    if (generation != m_generation)
        co_return false; // a newer load or another type came meanwhile: this reply is not shown
    if (!askedFor.stillHere()) {
        // Answered after a sign-out or once another school was chosen: the last school's figures,
        // shown (and exported) under the school now chosen. The report reads as not loaded, with
        // Retry, and nothing is said.
        m_loading = false;
        // Set even when the reply itself was good, which sends refresh to the Retry page rather
        // than to "no data".
        m_loadFailed = true;
        refresh();
        co_return false;
    }
    m_loading = false;
    m_loadFailed = !failure.isEmpty();
    if (failure.isEmpty())
        m_rows = rows;
    refresh();
    if (!failure.isEmpty()) {
        if (!shown) // a reason the gateway has shown is not said a second time
            FeeAdminUi::notice(QStringLiteral("Failed to load report: ") + failure, true);
        co_return false;
    }
    // A report with no rows also counts as loaded, so generateReport announces success while the
    // "no data" page is shown.
    co_return true;
}

// Adds only the success notice, as loadReportData reports its own failures. Pressed twice quickly,
// the first call's load is superseded and answers false, so at most one success notice appears.
QCoro::Task<> FeesAdminReports::generateReport() {
    QPointer<FeesAdminReports> alive(this);
    const bool loaded = co_await loadReportData();
    if (!alive)
        co_return;
    if (loaded)
        FeeAdminUi::notice(QStringLiteral("Report generated successfully"), false);
}

// Saves the rows now held, without asking the service again. The text and file name are made
// before the wait, so changing the type while the save is open does not alter the file.
QCoro::Task<> FeesAdminReports::exportReport() {
    using namespace fees_admin_reports_detail;
    QPointer<FeesAdminReports> alive(this);
    // Also true while a report is loading, since a load clears the rows at its start.
    if (m_rows.isEmpty()) {
        FeeAdminUi::notice(QStringLiteral("No data to export. Please generate a report first."), true);
        co_return;
    }
    // A second press while a save is still open does nothing, so two saves cannot run side by side
    // from this page.
    if (m_exporting)
        co_return;
    m_exporting = true;
    FeeAdminUi::notice(QStringLiteral("Generating CSV file..."), false);
    const QString csv = FeeReports::csv(m_type, m_rows);
    const QString name = FeeReports::suggestedFileName(m_type, m_start.date(), m_end.date());
    QString failure;
    QString written;
    auto saver = Plugins::get<IFileSaver>();
    if (!saver) {
        failure = QStringLiteral("saving files is not available on this computer.");
    } else {
        try {
            FileSaveRequest request{name, csv.toUtf8(), QStringList{QStringLiteral("csv")}, QStringLiteral("Export report")};
            // An empty path without an exception is a cancelled save: failure and written both
            // stay empty and no closing notice is given.
            written = co_await saver->saveFile(std::move(request));
        } catch (const PluginError &e) {
            failure = reason(e);
        } catch (const std::exception &e) {
            failure = QString::fromUtf8(e.what());
        }
    }
    if (!alive)
        co_return;
    // Reset only after the page is known to exist, and before the notices, so the next export can
    // start whether this one was saved, cancelled or failed.
    m_exporting = false;
    if (!failure.isEmpty())
        FeeAdminUi::notice(QStringLiteral("Failed to export report: ") + failure, true);
    else if (!written.isEmpty()) // the save dialog closes alike after a cancel: say where the file went
        FeeAdminUi::notice(QStringLiteral("Report exported successfully! Saved to ") + QDir::toNativeSeparators(written), false);
}

// Derives the visible state from the members, so it is called after each change to them. The order
// of the tests matters: while loading, and after a failure, the rows are empty too, and testing
// for empty rows first would show "no data" in both cases.
void FeesAdminReports::refresh() {
    using namespace fees_admin_reports_detail;
    const FeeReportType *t = FeeReports::type(m_type);
    m_title->setText(t ? t->title : QString());
    // findData gives -1 when no item holds the key, and the box is then left as it is.
    const int index = m_typeBox->findData(m_type);
    if (index >= 0 && m_typeBox->currentIndex() != index)
        m_typeBox->setCurrentIndex(index);
    m_export->setVisible(!m_rows.isEmpty());
    if (m_loading) {
        m_content->setCurrentIndex(0);
    } else if (m_loadFailed) {
        // Not "No data available": a report that could not be read is no report of nothing owed.
        m_content->setCurrentIndex(3);
    } else if (m_rows.isEmpty()) {
        m_content->setCurrentIndex(1);
    } else {
        // The cards are filled before their page is brought forward.
        m_list->setCards(cardsOfRows());
        m_content->setCurrentIndex(2);
    }
}

// Makes one card per row, in the same order, so a card's position stays the same when the cards
// are built again from unchanged rows. relabel depends on this to put the keyboard's place back.
QList<FeeCard> FeesAdminReports::cardsOfRows() const {
    QList<FeeCard> cards;
    cards.reserve(m_rows.size());
    for (const Json &row : m_rows)
        cards << fees_admin_reports_detail::card(m_type, row);
    return cards;
}

// Does nothing unless the cards are on show; a later refresh that shows them builds them afresh in
// the new language.
void FeesAdminReports::relabel() {
    if (m_content->currentWidget() != m_list)
        return;
    // The scroll position and the current row are read before the cards are replaced, because
    // afterwards they would describe the new list.
    const int scrolled = m_list->verticalScrollBar()->value();
    const int current = m_list->currentIndex().row();
    m_list->setCards(cardsOfRows());
    // The row is -1 when no card was current, and then none is made current.
    if (current >= 0)
        m_list->setCurrentIndex(m_list->model()->index(current, 0));
    // Set last, because making a card current can scroll the list to bring it into view. If the
    // user had scrolled away from the current card, the opposite order could lose their place.
    m_list->verticalScrollBar()->setValue(scrolled);
}
