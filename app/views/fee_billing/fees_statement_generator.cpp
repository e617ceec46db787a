/*
 * Builds the page that asks the fees service for statement PDFs, either for one parent or for all
 * of them, over one shared period. What it shows is drawn by refresh() from the members holding
 * the dates, the status message, the running flags and the last replies, so code changes those
 * first and redraws after. A run notes its inputs and the session and school it is sent for, waits
 * for the server, and keeps the reply only if the page still exists and that session and school
 * still hold. A kept reply is shown as a card while the inputs on the page match the ones it was
 * made for. Every wait can outlast the page, so members are touched afterwards only once that has
 * been checked.
 */
#include "views/fee_billing/fees_statement_generator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>
#include <variant>

#include "core/async.h"
#include "core/clock.h"
#include "routes/page_registry.h"
#include "services/fees/fees_exception.h"
#include "services/fees/fees_service.h"
#include "services/payments/payment_links.h"
#include "utils/fee_billing/billing_rules.h"
#include "utils/http_service.h"
#include "utils/type_util.h"
#include "views/fee_billing/billing_ui.h"
#include "widgets/style/app_style.h"
#include "widgets/buttons/k_button.h"
#include "widgets/kit_keyboard.h"
#include "widgets/builders/custom_app_bar.h"
#include "widgets/builders/k_flow_layout.h"
#include "widgets/input/k_text_field.h"
#include "widgets/style/material_icons.h"
#include "widgets/utils/checked_label_room.h"
#include "widgets/utils/layout_reset.h"

namespace fees_statement_generator_detail {
const PageRegistry::Add page(QStringLiteral("/fees_statement_generator"), [](const RouteCtx &) { return new FeesStatementGenerator(); });

// The key is what applyPreset() and m_preset work with; the label is only the chip's words.
struct Preset {
    const char *key, *label;
};
// The chips stand in this order. refresh() lights the one whose key equals m_preset, so the
// "custom" that selectDate() sets has to be spelled as it is here.
const Preset kPresets[] = {{"current_month", "Current Month"}, {"previous_month", "Previous Month"},
                           {"current_quarter", "Current Quarter"}, {"year_to_date", "Year to Date"},
                           {"previous_year", "Previous Year"}, {"custom", "Custom"}};

// The language is fixed, so month names do not follow the computer's settings. The day is taken
// after the change to local time: 22:30 UTC on 31 January shows as 01 Feb two hours east of it.
QString shown(const QDateTime &t) {
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(t.toLocalTime().date(), QStringLiteral("dd MMM yyyy"));
}
// An amount as a figure shows it. One that does not read or is too large to hold is a dash and
// sets `unreadable`: shown as R 0.00 it would say the family owes nothing.
QString money(const Json &v, bool &unreadable) {
    // The flag is only ever set here, never cleared, so a caller can pass one flag through several
    // amounts and ask once at the end whether any of them failed.
    const std::optional<Money> m = BillingRules::amountOf(v);
    if (!m) {
        unreadable = true;
        return QStringLiteral("—");
    }
    return BillingRules::plainRand(*m);
}
// The line under a result that says why an amount shows a dash.
// A result's parent as shown: 0 when its id is none, never the largest id for one past 64 bits.
QString parentNumber(const Json &entry) {
    return QString::number(TypeUtil::recordId(TypeUtil::field(entry, "parent_id")).value_or(0));
}
// Added once to a result however many of its amounts are dashes; the callers decide by the flag
// money() has set.
QLabel *unreadableNote() {
    QLabel *note = BillingUi::text(QStringLiteral("⚠ An amount the server sent could not be read or is too large to show; it shows as —"),
                                   13, BillingUi::kRed, 700);
    note->setObjectName(QStringLiteral("statementAmountUnreadable"));
    note->setWordWrap(true);
    return note;
}

// The object name goes on the value's label and not on the widget around it, so a search by name
// finds the text itself. The right margin of 16 keeps neighbouring figures apart.
QWidget *figure(const QString &label, const QString &value, const QColor &colour, const QString &objectName) {
    auto *w = new QWidget();
    auto *c = new QVBoxLayout(w);
    c->setContentsMargins(0, 0, 16, 0);
    c->addWidget(BillingUi::text(label, 12, BillingUi::kGrey));
    auto *v = BillingUi::text(value, 15, colour, 700);
    v->setObjectName(objectName);
    c->addWidget(v);
    return w;
}

// An empty second line is left out altogether, so such a heading takes no room for it.
QWidget *sectionHeading(const QString &title, const QString &line, char16_t icon) {
    auto *w = new QWidget();
    auto *r = new QHBoxLayout(w);
    r->setContentsMargins(0, 0, 0, 0);
    r->addWidget(MaterialIcons::label(icon, 24, BillingUi::kBlue));
    auto *c = new QVBoxLayout();
    c->addWidget(BillingUi::text(title, 16, BillingUi::kDark, 700));
    if (!line.isEmpty())
        c->addWidget(BillingUi::text(line, 13, BillingUi::kGrey));
    r->addLayout(c, 1);
    return w;
}
} // namespace fees_statement_generator_detail

// The fixed widgets are made once here. Later changes only reset their texts and states, except
// for the result cards, which are built anew inside m_singleHolder and m_bulkHolder.
FeesStatementGenerator::FeesStatementGenerator(QWidget *parent) : QWidget(parent) {
    using namespace fees_statement_generator_detail;
    setObjectName(QStringLiteral("feesStatementGenerator"));
    const QDateTime now = Clock::now();
    // From 1 January of this year until now. These dates stand if the preset applied at the end of
    // the constructor has no period of its own.
    m_start = QDateTime(QDate(now.date().year(), 1, 1), QTime(0, 0), Qt::LocalTime);
    m_end = now;

    auto *content = new QWidget();
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(16, 16, 16, 16);
    col->setSpacing(12);
    col->addWidget(BillingUi::text(QStringLiteral("Statement PDF Generator"), 22, BillingUi::kDark, 700));
    col->addWidget(BillingUi::text(QStringLiteral("Generate professional fee statement PDFs for parents"), 14, KitColors::mutedText));

    auto *statusInner = new QWidget();
    auto *sr = new QHBoxLayout(statusInner);
    m_statusIcon = new QLabel();
    m_statusText = BillingUi::text(QString(), 14);
    m_statusText->setObjectName(QStringLiteral("statementStatus"));
    sr->addWidget(m_statusIcon);
    sr->addWidget(m_statusText, 1);
    m_statusBar = statusInner;
    // Lets this plain widget paint the background colour that refresh() gives it through its style
    // sheet.
    m_statusBar->setAttribute(Qt::WA_StyledBackground);
    m_statusBar->setVisible(false);
    col->addWidget(m_statusBar);

    // Period.
    auto *period = new QWidget();
    auto *pc = new QVBoxLayout(period);
    pc->addWidget(sectionHeading(QStringLiteral("Statement Period"), QString(), MaterialIcons::byName(QStringLiteral("date_range"))));
    auto *chips = new QWidget();
    auto *flow = new KFlowLayout(chips, 8, 8);
    for (const Preset &p : kPresets) {
        auto *b = new QPushButton(QString::fromLatin1(p.label));
        // A click flips a checkable button by itself before the handler runs. refresh() then sets
        // each chip from m_preset, so pressing the chosen chip again leaves it lit.
        b->setCheckable(true);
        b->setObjectName(QStringLiteral("preset_") + QString::fromLatin1(p.key));
        b->setAccessibleName(QString::fromLatin1(p.label));
        b->setProperty("presetKey", QString::fromLatin1(p.key));
        b->setStyleSheet(QStringLiteral("QPushButton { background: #EEEEEE; color: #424242; border-radius: 14px; padding: 4px 14px; }"
                                        "QPushButton:checked { background: #BBDEFB; color: #0D47A1; font-weight: 600; }"
                                        "QPushButton:focus { border: 2px solid #0D47A1; }"));
        CheckedLabelRoom::keep(b); // its label turns bold when checked
        const QString key = QString::fromLatin1(p.key);
        connect(b, &QPushButton::clicked, this, [this, key] { applyPreset(key); });
        flow->addWidget(b);
        m_presetChips << b;
    }
    pc->addWidget(chips);
    auto *tiles = new QHBoxLayout();
    // `b` is a reference to the member pointer, so the call fills in m_from or m_to. `start` says
    // which end of the period a click changes. The buttons get their words from refresh(), because
    // these include the dates.
    auto tile = [this](QPushButton *&b, const QString &name, bool start) {
        b = new QPushButton();
        b->setObjectName(name);
        b->setMinimumHeight(48);
        b->setStyleSheet(QStringLiteral("QPushButton { background: #F5F5F5; border: 1px solid #E0E0E0; border-radius: 8px; text-align: left; padding: 6px 12px; }"
                                        "QPushButton:focus { border: 2px solid #3279B6; }"));
        // A click handler cannot wait for a coroutine, so the date picking is started and left to
        // run on its own.
        connect(b, &QPushButton::clicked, this, [this, start] { fireAndForget(selectDate(start), QStringLiteral("Statement date")); });
    };
    tile(m_from, QStringLiteral("statementFrom"), true);
    tile(m_to, QStringLiteral("statementTo"), false);
    tiles->addWidget(m_from, 1);
    tiles->addWidget(MaterialIcons::label(MaterialIcons::byName(QStringLiteral("arrow_forward")), 20, BillingUi::kGrey));
    tiles->addWidget(m_to, 1);
    pc->addLayout(tiles);
    col->addWidget(BillingUi::card(period));

    // One parent.
    auto *single = new QWidget();
    auto *scol = new QVBoxLayout(single);
    scol->addWidget(sectionHeading(QStringLiteral("Single Parent Statement"), QStringLiteral("Generate a PDF statement for one parent"),
                                   MaterialIcons::person));
    auto *srow = new QHBoxLayout();
    m_parentId = BillingUi::lineField(QStringLiteral("Parent ID"), QStringLiteral("statementParentId"));
    m_parentId->setPlaceholderText(QStringLiteral("Enter parent ID number"));
    // This only suggests a number pad to on-screen keyboards and refuses nothing; what was typed
    // is judged by parentIdOf() when a run starts.
    m_parentId->setInputMethodHints(Qt::ImhDigitsOnly);
    m_parentId->addAction(MaterialIcons::icon(MaterialIcons::search, BillingUi::kGrey, 18), QLineEdit::LeadingPosition);
    srow->addWidget(BillingUi::text(QStringLiteral("Parent ID"), 13, BillingUi::kGrey));
    srow->addWidget(m_parentId, 1);
    // The handlers below hold this guarded pointer, which turns null when the page is destroyed,
    // and test it before use.
    QPointer<FeesStatementGenerator> self(this);
    // Typing redraws only the single result. The card goes as soon as the ID differs from the one
    // it was made for, and comes back if that ID is typed again, since the reply itself is kept.
    connect(m_parentId, &QLineEdit::textChanged, this, [self] {
        if (self)
            self->refreshSingle();
    });
    KButtonOptions so;
    so.icon = MaterialIcons::byName(QStringLiteral("picture_as_pdf"));
    so.mainAction = true; // Enter in the parent's ID generates the statement
    // The running flag is tested here because generateSingleStatement() does not test it: without
    // this a second press would send a second request and clear the first one's result.
    so.onTap = [self] {
        if (self && !self->m_singleRunning)
            fireAndForget(self->generateSingleStatement(), QStringLiteral("Statement PDF"));
    };
    m_singleButton = new KButton(QStringLiteral("Generate PDF"), so);
    m_singleButton->setObjectName(QStringLiteral("statementGenerateSingle"));
    m_singleButton->setAccessibleName(QStringLiteral("Generate PDF"));
    // As wide while generating as with its words, so neither it nor the Parent ID field beside it
    // moves when the run starts or ends.
    m_singleButton->keepWidthFor(QStringLiteral("Generating..."));
    srow->addWidget(m_singleButton);
    scol->addLayout(srow);
    // Empty until a reply is shown; refreshSingle() owns what is in it.
    m_singleHolder = new QVBoxLayout();
    scol->addLayout(m_singleHolder);
    col->addWidget(BillingUi::card(single));

    // All parents.
    auto *bulk = new QWidget();
    auto *bcol = new QVBoxLayout(bulk);
    bcol->addWidget(sectionHeading(QStringLiteral("Bulk Statement Generation"), QStringLiteral("Generate PDFs for all parents at once"),
                                   MaterialIcons::byName(QStringLiteral("group"))));
    auto *notice = BillingUi::text(QStringLiteral("This generates a statement PDF for every parent who has invoiced learners. The process "
                                                  "may take several minutes for large schools."),
                                   13, QColor(0x6B, 0x54, 0x00));
    bcol->addWidget(BillingUi::tinted(notice, QColor(0xFF, 0xB3, 0x00)));
    KButtonOptions bo;
    // The amber in a shade its white words read on (plain amber 700 carried them at 2:1).
    bo.color = KitColors::darkenedToRead(QColor(0xFF, 0xA0, 0x00), Qt::white);
    bo.icon = MaterialIcons::byName(QStringLiteral("rocket_launch"));
    // The flag turns on only after the confirmation has been agreed to, so this test alone does
    // not cover a press while the question is open; generateBulkStatements() tests again after the
    // answer.
    bo.onTap = [self] {
        if (self && !self->m_bulkRunning)
            fireAndForget(self->generateBulkStatements(), QStringLiteral("Bulk statements"));
    };
    m_bulkButton = new KButton(QStringLiteral("Generate All Statements"), bo);
    m_bulkButton->setObjectName(QStringLiteral("statementGenerateAll"));
    m_bulkButton->setAccessibleName(QStringLiteral("Generate All Statements"));
    bcol->addWidget(m_bulkButton);
    m_bulkHolder = new QVBoxLayout();
    bcol->addLayout(m_bulkHolder);
    col->addWidget(BillingUi::card(bulk));

    auto *about = new QWidget();
    auto *ac = new QVBoxLayout(about);
    ac->addWidget(sectionHeading(QStringLiteral("About Statements"), QString(), MaterialIcons::info));
    ac->addWidget(BillingUi::text(QStringLiteral("Statements include:\n"
                                                 "  - School header with logo and banking details\n"
                                                 "  - Parent account information\n"
                                                 "  - Transaction history (invoices and payments)\n"
                                                 "  - Running balance per transaction\n"
                                                 "  - Monthly breakdown per learner\n"
                                                 "  - Account summary and payment instructions\n\n"
                                                 "PDFs are cached - regenerate to update with latest data."),
                                  13, BillingUi::kDark));
    col->addWidget(BillingUi::tinted(about, BillingUi::kBlue));
    col->addStretch(1);

    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    CustomAppBarOptions o;
    // The content has no parent until now; it is handed to the app bar widget as its only child.
    o.children = QList<QWidget *>{content};
    l->addWidget(new CustomAppBar(QStringLiteral("Statement Generator"), o, this));
    // Has to come last: it ends in refresh(), which uses the chips, date buttons, status bar, run
    // buttons and both result holders without testing whether they exist.
    applyPreset(m_preset);
}

// Lights the chip and, where the preset has a period, takes its dates. A key without one changes
// only the chip and leaves the dates as they were. Results made for other dates are hidden by the
// redraw, not thrown away.
void FeesStatementGenerator::applyPreset(const QString &key) {
    m_preset = key;
    if (const auto p = BillingRules::presetPeriod(key, Clock::now())) {
        m_start = p->start;
        m_end = p->end;
    }
    refresh();
}

// Changes one end of the period, by the day picked. A cancelled picker or a refused day leaves the
// dates and the chosen preset as they were.
QCoro::Task<> FeesStatementGenerator::selectDate(bool start) {
    // Kept in the coroutine's own frame, so it can still be asked after the wait, when the page
    // and its members may be gone.
    QPointer alive(this);
    const QDate shownDay = (start ? m_start : m_end).toLocalTime().date();
    // The picker is given 1 January 2020 and the day 365 days from now as its ends, with the day
    // shown at present between them as its start.
    const QDate last = Clock::now().addDays(365).date();
    const auto picked = co_await KTextField::pickDate(QDate(2020, 1, 1), shownDay, last);
    if (!alive || !picked)
        co_return;
    // A period ending before it starts has no transactions: its statements would go out empty
    // (and the bulk run regenerates every parent's).
    const QDate otherEnd = (start ? m_end : m_start).toLocalTime().date();
    const QString reversed = QStringLiteral("The From date must be on or before the To date.");
    // Days are compared without their times, and the same day at both ends is allowed. With To on
    // 31 March, a From of 31 March is taken and one of 1 April is refused.
    if (start ? *picked > otherEnd : *picked < otherEnd) {
        showStatus(reversed, true);
        co_return;
    }
    // Only this message is cleared. The status line is shared, so the progress or outcome of a run
    // that stands there is left alone.
    if (m_status == reversed) { // answered by this date
        m_status.clear();
        m_statusError = false;
    }
    (start ? m_start : m_end) = QDateTime(*picked, QTime(0, 0), Qt::LocalTime);
    // Set directly and not through applyPreset(), which would put a preset's dates over the picked
    // one wherever it found a period for the key.
    m_preset = QStringLiteral("custom");
    refresh();
}

// There is one status line for both runs and the date check, and the latest message replaces the
// one before. Since this redraws the whole page, callers set the running flag and the result
// before they call it.
void FeesStatementGenerator::showStatus(const QString &message, bool error) {
    m_status = message;
    m_statusError = error;
    refresh();
}

// Sends one request for the parent typed and the period chosen. Each way out after sending either
// finds the page gone or turns the running flag off, as otherwise the button would stay disabled.
QCoro::Task<> FeesStatementGenerator::generateSingleStatement() {
    QPointer alive(this);
    // Gives either the ID as a number or the words to show for why it is not one; in the second
    // case nothing is sent and an earlier result stays.
    const auto id = BillingRules::parentIdOf(m_parentId->text());
    if (const auto *problem = std::get_if<QString>(&id)) {
        showStatus(*problem, true);
        co_return;
    }
    // Set before the first wait, so a press that comes while the request is out finds it. Dropping
    // the old result takes its card away for as long as the new one is being made.
    m_singleRunning = true;
    m_single.reset();
    // Noted as the request goes out, not when the answer comes. If the user changes the parent or
    // the period meanwhile, the reply is still kept but its card stays hidden until the same
    // inputs are back.
    m_singleFor = singleInputs();
    // The local copy serves the checks of this run; the member stays behind with the result, so
    // that its card and Download button can be checked long after the run has ended.
    const SentFor sentFor = m_singleSentFor = SentFor::now();
    // Kept in a variable because dropForeignAnswer() compares the status with it to tell whether
    // this run's message is still the one showing.
    const QString running = QStringLiteral("Generating statement PDF...");
    showStatus(running);
    const QString from = BillingRules::apiDate(m_start), to = BillingRules::apiDate(m_end);
    try {
        const Json reply = co_await services::FeesService::instance().generateStatementPdf(from, to, std::get<qint64>(id));
        if (!alive)
            co_return;
        // An answer for a session or school since left is neither stored nor reported, whether it
        // is a success or, below, a failure.
        if (!sentFor.stillHere()) {
            dropForeignAnswer(m_singleRunning, m_single, running);
            co_return;
        }
        // Stored before the status is shown, since showStatus() redraws and it is that redraw
        // which builds the card.
        m_single = reply;
        m_singleRunning = false;
        showStatus(QStringLiteral("Statement PDF generated successfully!"));
    } catch (const std::exception &e) {
        // An error also arrives after the wait, so the page may be gone here just as in the normal
        // path.
        if (!alive)
            co_return;
        if (!sentFor.stillHere()) {
            dropForeignAnswer(m_singleRunning, m_single, running);
            co_return;
        }
        m_singleRunning = false;
        showStatus(QStringLiteral("Failed to generate statement: ") + FeesException::shownText(e), true);
    }
}

// Asks first, then sends one request covering all parents of the period. The outcome is handled as
// for a single statement, with two additions: counts in the status, and a separate message when it
// is not known how the run ended.
QCoro::Task<> FeesStatementGenerator::generateBulkStatements() {
    using fees_statement_generator_detail::shown;
    QPointer alive(this);
    const QString message = QStringLiteral("This will generate statement PDFs for ALL parents with invoices.\n\nPeriod: ") + shown(m_start) +
                            QStringLiteral(" to ") + shown(m_end) + QStringLiteral("\n\nThis may take a few minutes. Continue?");
    // Agreed to for every parent of the school selected as it was asked: not run for another's.
    const SentFor askedFor = SentFor::now();
    const bool go = co_await BillingUi::confirm(QStringLiteral("Bulk Generate Statements"), message, QStringLiteral("Cancel"),
                                                QStringLiteral("Generate All"), BillingUi::kOrange);
    // The question can stay open for any length of time. Nothing is sent if the page has gone, the
    // answer was no, another bulk run has started meanwhile, or the session or school has changed
    // since it was asked.
    if (!alive || !go || m_bulkRunning || !askedFor.stillHere())
        co_return;
    m_bulkRunning = true;
    m_bulk.reset();
    // Only the period counts here: typing another parent ID does not hide a bulk result.
    m_bulkFor = periodInputs();
    // The earlier one guarded the wait for the user's answer; this one guards the wait for the
    // server and then the card that is shown.
    const SentFor sentFor = m_bulkSentFor = SentFor::now();
    const QString running = QStringLiteral("Generating bulk statements... This may take a while.");
    showStatus(running);
    const QString from = BillingRules::apiDate(m_start), to = BillingRules::apiDate(m_end);
    try {
        const Json reply = co_await services::FeesService::instance().bulkGenerateStatementPdfs(from, to);
        if (!alive)
            co_return;
        if (!sentFor.stillHere()) {
            dropForeignAnswer(m_bulkRunning, m_bulk, running);
            co_return;
        }
        m_bulk = reply;
        m_bulkRunning = false;
        // The counts are the server's own and are not worked out from the lists in the reply.
        const qint64 generated = TypeUtil::toInt(TypeUtil::field(reply, "generated_count"));
        const qint64 failed = TypeUtil::toInt(TypeUtil::field(reply, "failed_count"));
        QString status = QStringLiteral("Bulk generation complete: ") + QString::number(generated) + QStringLiteral(" generated");
        if (failed > 0)
            status += QStringLiteral(", ") + QString::number(failed) + QStringLiteral(" failed");
        // One failure is enough to show the line in the error colours. With 40 generated and 2
        // failed it reads "Bulk generation complete: 40 generated, 2 failed"; with none failed,
        // the last part is left out.
        showStatus(status, failed > 0);
    } catch (const std::exception &e) {
        if (!alive)
            co_return;
        if (!sentFor.stillHere()) {
            dropForeignAnswer(m_bulkRunning, m_bulk, running);
            co_return;
        }
        m_bulkRunning = false;
        // Where the error does not tell whether the server finished, calling the run failed could
        // lead the user to start it all over again, so the message is a different one.
        if (FeesException::outcomeUnknownOf(e))
            showStatus(GatewayReply::stillRunningText(QStringLiteral("bulk statement generation")), true);
        else
            showStatus(QStringLiteral("Bulk generation failed: ") + FeesException::shownText(e), true);
    }
}

// The address is taken by value, so the coroutine has its own copy. A reference could outlive the
// handler it came from, as a redraw during the wait replaces the card and its button.
QCoro::Task<> FeesStatementGenerator::openPdfUrl(QString url) {
    QPointer alive(this);
    // Only a web address opens (https; http only while the backend itself is http).
    const bool opened = co_await PaymentLinks::open(url);
    if (alive && !opened)
        showStatus(QStringLiteral("Could not open PDF URL"), true);
}

// Draws the whole page from the members and changes none of the dates, flags or replies, so it can
// be called again at no cost but the redrawing. Both result cards are rebuilt each time, which is
// also how a card that no longer fits the inputs disappears.
void FeesStatementGenerator::refresh() {
    using fees_statement_generator_detail::shown;
    for (QPushButton *b : m_presetChips)
        b->setChecked(b->property("presetKey").toString() == m_preset);
    m_from->setText(QStringLiteral("From\n") + shown(m_start));
    m_from->setAccessibleName(QStringLiteral("From ") + shown(m_start));
    m_to->setText(QStringLiteral("To\n") + shown(m_end));
    m_to->setAccessibleName(QStringLiteral("To ") + shown(m_end));
    m_statusBar->setVisible(!m_status.isEmpty());
    m_statusText->setText(m_status);
    const QColor c = m_statusError ? BillingUi::kRed : BillingUi::kGreen;
    m_statusBar->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px;").arg(m_statusError ? "#FFEBEE" : "#E8F5E9"));
    // The words take the icon's colour with its brightness divided by 1.3, which makes them stand
    // out more on the pale background.
    m_statusText->setStyleSheet(QStringLiteral("color: %1; font-size: 14px;").arg(c.darker(130).name()));
    m_statusIcon->setPixmap(MaterialIcons::icon(m_statusError ? MaterialIcons::error : MaterialIcons::checkCircle, c, 22).pixmap(22, 22));
    // While a run is out its button is off and reads so, a small ring turning in its icon's place
    // (the loading dots put over the words hid them).
    m_singleButton->setText(m_singleRunning ? QStringLiteral("Generating...") : QStringLiteral("Generate PDF"));
    m_singleButton->setSpinning(m_singleRunning);
    // Qt moves the focus away from a button that is disabled while it has it, hence the keyboard
    // helper in place of a plain setEnabled().
    KitKeyboard::setOffKeepingKeyboard(m_singleButton, m_singleRunning, this);
    m_bulkButton->setText(m_bulkRunning ? QStringLiteral("Generating... Please wait") : QStringLiteral("Generate All Statements"));
    m_bulkButton->setSpinning(m_bulkRunning);
    KitKeyboard::setOffKeepingKeyboard(m_bulkButton, m_bulkRunning, this);
    refreshSingle();
    refreshBulk();
}

// The period as one text to compare, in the same date form as is sent to the server: the From
// date, a bar, the To date.
QString FeesStatementGenerator::periodInputs() const { return BillingRules::apiDate(m_start) + QLatin1Char('|') + BillingRules::apiDate(m_end); }

// For parent 57 this is "57|" and then the period. The number as read is used, not the text as
// typed. An ID that does not read leaves the first part empty, which matches no result, because a
// run starts only with a number.
QString FeesStatementGenerator::singleInputs() const {
    const auto id = BillingRules::parentIdOf(m_parentId->text());
    const QString parent = std::holds_alternative<qint64>(id) ? QString::number(std::get<qint64>(id)) : QString();
    return parent + QLatin1Char('|') + periodInputs();
}

// The reply has to exist, to belong to the parent and period now on the page, and to have been
// asked for under the session and school selected now. The last can change without a redraw, so
// the Download button asks again when pressed.
bool FeesStatementGenerator::singleResultShown() const { return m_single && m_singleFor == singleInputs() && m_singleSentFor.stillHere(); }

bool FeesStatementGenerator::bulkResultShown() const { return m_bulk && m_bulkFor == periodInputs() && m_bulkSentFor.stillHere(); }

// Shared by both runs, which pass their own flag and result as references to the members. The
// message goes only if it is still this run's progress text: the other run or a date check may
// have put its own there since. Callers must know that the page still exists.
void FeesStatementGenerator::dropForeignAnswer(bool &running, std::optional<Json> &result, const QString &runningText) {
    running = false;
    result.reset();
    if (m_status == runningText)
        m_status.clear();
    refresh();
}

void FeesStatementGenerator::refreshSingle() {
    using namespace fees_statement_generator_detail;
    // Emptied before anything is decided, so returning early means that no card is shown.
    LayoutReset::clear(m_singleHolder);
    // Another parent or period typed since: its Download would hand out this parent's statement.
    if (!singleResultShown())
        return;
    const Json &r = *m_single;
    auto *w = new QWidget();
    w->setObjectName(QStringLiteral("statementSingleResult"));
    auto *c = new QVBoxLayout(w);
    auto *head = new QHBoxLayout();
    head->addWidget(MaterialIcons::label(MaterialIcons::checkCircle, 22, BillingUi::kGreen));
    // Only a JSON true counts as cached. A missing value, a 1 or the text "true" gives the other
    // title.
    auto *title = BillingUi::text(TypeUtil::field(r, "cached") == Json(true) ? QStringLiteral("Statement PDF (cached)")
                                                                              : QStringLiteral("Statement PDF generated"),
                                  15, BillingUi::kDark, 700);
    title->setObjectName(QStringLiteral("statementSingleTitle"));
    head->addWidget(title, 1);
    QPointer<FeesStatementGenerator> self(this);
    const Json &urlValue = TypeUtil::field(r, "pdf_url");
    // A null address is made an empty string here and is not passed to toStr().
    const QString url = urlValue.is_null() ? QString() : TypeUtil::toStr(urlValue);
    KButtonOptions o;
    o.color = BillingUi::kGreen;
    o.icon = MaterialIcons::byName(QStringLiteral("download"));
    // The address is copied into the handler, as the reply it was read from is dropped when the
    // next run starts.
    o.onTap = [self, url] {
        // Shown at a school since left, or to a session since ended: the card goes, nothing opens.
        if (self && !self->singleResultShown())
            self->refresh();
        else if (self)
            fireAndForget(self->openPdfUrl(url), QStringLiteral("Statement PDF"));
    };
    auto *download = new KButton(QStringLiteral("Download PDF"), o);
    download->setObjectName(QStringLiteral("statementDownload"));
    download->setAccessibleName(QStringLiteral("Download PDF"));
    head->addWidget(download);
    c->addLayout(head);
    auto *figures = new QWidget();
    auto *flow = new KFlowLayout(figures, 8, 8);
    // One flag for all four figures: if both Opening and Balance are dashes, the note still
    // appears once.
    bool unreadable = false;
    flow->addWidget(figure(QStringLiteral("Opening"), money(TypeUtil::field(r, "opening_balance"), unreadable), BillingUi::kGrey,
                           QStringLiteral("figureOpening")));
    flow->addWidget(figure(QStringLiteral("Charges"), money(TypeUtil::field(r, "total_debits"), unreadable), BillingUi::kRed,
                           QStringLiteral("figureCharges")));
    flow->addWidget(figure(QStringLiteral("Payments"), money(TypeUtil::field(r, "total_credits"), unreadable), BillingUi::kGreen,
                           QStringLiteral("figurePayments")));
    flow->addWidget(figure(QStringLiteral("Balance"), money(TypeUtil::field(r, "closing_balance"), unreadable), BillingUi::kBlue,
                           QStringLiteral("figureBalance")));
    c->addWidget(figures);
    if (unreadable)
        c->addWidget(unreadableNote());
    m_singleHolder->addWidget(BillingUi::tinted(w, BillingUi::kBlue));
    // Built after the page, it came last in the focus chain: Tab reaches it where it stands.
    QWidget::setTabOrder(m_singleButton, download);
}

// Shows the counts, then up to ten statements, then up to five failures, so that a large school
// does not fill the page with thousands of rows.
void FeesStatementGenerator::refreshBulk() {
    using namespace fees_statement_generator_detail;
    LayoutReset::clear(m_bulkHolder);
    // Another period chosen since: its Download links would hand out the earlier period's statements.
    if (!bulkResultShown())
        return;
    const Json &r = *m_bulk;
    const qint64 failed = TypeUtil::toInt(TypeUtil::field(r, "failed_count"));
    // A count of zero or less is shown as full success; from one failure on, the heading, its icon
    // and the card's tint turn orange.
    const QColor colour = failed <= 0 ? BillingUi::kGreen : BillingUi::kOrange;
    auto *w = new QWidget();
    w->setObjectName(QStringLiteral("statementBulkResult"));
    auto *c = new QVBoxLayout(w);
    auto *head = new QHBoxLayout();
    head->addWidget(MaterialIcons::label(failed <= 0 ? MaterialIcons::checkCircle : MaterialIcons::warning, 22, colour));
    head->addWidget(BillingUi::text(QStringLiteral("Bulk Generation Complete"), 15, colour, 700), 1);
    c->addLayout(head);
    auto *figures = new QHBoxLayout();
    figures->addWidget(figure(QStringLiteral("Total"), QString::number(TypeUtil::toInt(TypeUtil::field(r, "total_requested"))), BillingUi::kGrey,
                              QStringLiteral("figureTotal")));
    figures->addWidget(figure(QStringLiteral("Generated"), QString::number(TypeUtil::toInt(TypeUtil::field(r, "generated_count"))),
                              BillingUi::kGreen, QStringLiteral("figureGenerated")));
    // Without failures this figure is left out and not shown as 0.
    if (failed > 0)
        figures->addWidget(figure(QStringLiteral("Failed"), QString::number(failed), BillingUi::kRed, QStringLiteral("figureFailed")));
    figures->addStretch(1);
    c->addLayout(figures);
    // Anything but a list counts as none.
    const Json &results = TypeUtil::field(r, "results");
    bool unreadable = false;
    QList<QWidget *> links;
    if (results.is_array() && !results.empty()) {
        c->addWidget(BillingUi::text(QStringLiteral("Generated Statements:"), 14, BillingUi::kDark, 700));
        QPointer<FeesStatementGenerator> self(this);
        // With 23 results ten rows are built and the line below says "... and 13 more"; with
        // exactly ten there is no such line.
        for (size_t i = 0; i < results.size() && i < 10; ++i) {
            const Json &e = results[i];
            auto *row = new QHBoxLayout();
            row->addWidget(MaterialIcons::label(MaterialIcons::byName(QStringLiteral("picture_as_pdf")), 18, BillingUi::kRed));
            auto *line = BillingUi::text(QStringLiteral("Parent #") + parentNumber(e) +
                                             QStringLiteral(" - Balance: ") + money(TypeUtil::field(e, "closing_balance"), unreadable),
                                         13);
            line->setObjectName(QStringLiteral("bulkResultRow"));
            row->addWidget(line, 1);
            const Json &urlValue = TypeUtil::field(e, "pdf_url");
            const QString url = urlValue.is_null() ? QString() : TypeUtil::toStr(urlValue);
            // A statement without an address keeps its row and balance but gets no link.
            if (!url.isEmpty()) {
                auto *link = BillingUi::flatButton(QStringLiteral("Download"), BillingUi::kBlue, QStringLiteral("bulkResultDownload"));
                // The links all show the same word, so the name read out by a screen reader
                // carries the parent's number.
                link->setAccessibleName(QStringLiteral("Download statement of parent ") + parentNumber(e));
                connect(link, &QPushButton::clicked, this, [self, url] {
                    if (self && !self->bulkResultShown())
                        self->refresh();
                    else if (self)
                        fireAndForget(self->openPdfUrl(url), QStringLiteral("Statement PDF"));
                });
                row->addWidget(link);
                // Gathered in the order shown, for the focus chain set at the end.
                links << link;
            }
            c->addLayout(row);
        }
        if (results.size() > 10) {
            auto *more = BillingUi::note(QStringLiteral("... and ") + QString::number(results.size() - 10) + QStringLiteral(" more"), 13);
            more->setObjectName(QStringLiteral("bulkResultMore"));
            c->addWidget(more);
        }
        // Speaks only for the rows built: amounts past the tenth result are never read, so they
        // cannot raise it.
        if (unreadable)
            c->addWidget(unreadableNote());
    }
    const Json &failedParents = TypeUtil::field(r, "failed_parents");
    if (failedParents.is_array() && !failedParents.empty()) {
        c->addWidget(BillingUi::text(QStringLiteral("Failed:"), 14, BillingUi::kRed, 700));
        // Five at most, without a line for the rest. With 8 failures five are named here, while
        // the Failed figure above still gives the server's count.
        for (size_t i = 0; i < failedParents.size() && i < 5; ++i) {
            const Json &e = failedParents[i];
            // An entry that is not an object has no error field to read, so its reason is given as
            // "Unknown".
            const QString error = e.is_object() ? TypeUtil::toStr(TypeUtil::field(e, "error")) : QStringLiteral("Unknown");
            auto *line = BillingUi::text(QStringLiteral("Parent #") + parentNumber(e) +
                                             QStringLiteral(": ") + error,
                                         13, BillingUi::kRed);
            line->setObjectName(QStringLiteral("bulkFailedRow"));
            c->addWidget(line);
        }
    }
    m_bulkHolder->addWidget(BillingUi::tinted(w, colour));
    // Built after the page, they came last in the focus chain: Tab goes from the button through
    // the links in the order shown.
    QWidget *after = m_bulkButton;
    // Each link is placed after the one before it, the first after the run button. The list is
    // read as const so that looping over it does not make Qt copy it.
    for (QWidget *link : std::as_const(links)) {
        QWidget::setTabOrder(after, link);
        after = link;
    }
}
