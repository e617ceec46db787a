/*
 * Lets the user tick overdue invoices, choose the tone of a reminder and send it for the ticked
 * ones. PaymentRemindersController holds the invoices, the ticks, the chosen tone and the sending
 * state; the widgets pass presses to it and keep none of this themselves. Its changed signal runs
 * render(), which refreshes the figures, labels, buttons and list from that state. The list paints
 * its rows and builds their spoken texts by row number straight from the controller.
 */
#include "views/fee_collections/fees_admin_reminders.h"

#include <QFont>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionButton>
#include <QVBoxLayout>

#include "controllers/channels/channel_controller.h"
#include "controllers/fee_collections/payment_reminders_controller.h"
#include "core/async.h"
#include "routes/page_registry.h"
#include "ui/after_frame.h"
#include "utils/fee_collections/collection_labels.h"
#include "utils/money/money_format.h"
#include "views/accounting/accounting_ui.h"
#include "views/fee_collections/card_list_view.h"
#include "views/fee_collections/collections_ui.h"
#include "widgets/builders/app_bar_page.h"
#include "widgets/buttons/k_button.h"
#include "widgets/kit_accessibility.h"
#include "widgets/kit_keyboard.h"
#include "widgets/static/load_failed_view.h"
#include "widgets/style/material_icons.h"

namespace fees_admin_reminders_detail {
// Registered during static initialisation; the factory makes a new page without a parent each time
// it is run.
const PageRegistry::Add page(QStringLiteral("/fees_admin_reminders"), [](const RouteCtx &) { return new FeesAdminReminders(); });

const QColor kInk(0xFF212121);
const QColor kMuted(0xFF757575);
const QColor kBlue(0xFF3279B6);

// The keys are those given to the chips in the constructor. Anything other than "firm" or "final"
// gets the friendly text, so "gentle" needs no test of its own, but a new tone would show the
// wrong text until it is added here.
QString description(const QString &type) {
    if (type == QLatin1String("firm"))
        return QStringLiteral("More direct notice requesting immediate payment");
    if (type == QLatin1String("final"))
        return QStringLiteral("Final notice before collection action");
    return QStringLiteral("Friendly reminder about upcoming or recent overdue payment");
}

// Used for the painted row and the spoken one, so both give the same date text. An empty date is
// caught first and shown as "N/A".
QString due(const FeeInvoice &i) {
    if (i.dueDate.isEmpty())
        return QStringLiteral("Due: N/A");
    return QStringLiteral("Due: ") + CollectionLabels::dateOrText(i.dueDate, QStringLiteral("MMM dd, yyyy"));
}

// The painted amount and the spoken row share this, so the figure reads the same in both.
QString balance(const FeeInvoice &i) { return MoneyFormat{.grouping = false}.format(i.balanceDue); }

// Hands the label that carries the number back through value. The constructor keeps the two labels
// as members, and render() writes the figures into them later.
QWidget *counter(QLabel **value, const QColor &color, const QString &caption, const QString &name) {
    auto *w = new QWidget;
    CollectionsUi::counter(w, value, color, caption, name)->setContentsMargins(0, 0, 0, 0);
    return w;
}
} // namespace fees_admin_reminders_detail

// Builds the controls above and the list below. The controller comes first because the callbacks
// read it, and render() comes last because it writes to nearly every widget made here. The
// callbacks outlive no check: each tests the QPointer before using the page.
FeesAdminReminders::FeesAdminReminders(QWidget *parent) : QWidget(parent) {
    using namespace fees_admin_reminders_detail;
    setObjectName(QStringLiteral("FeesAdminReminders"));
    m_reminders = new PaymentRemindersController(this);
    QPointer<FeesAdminReminders> self(this);

    auto *summary = new QWidget;
    auto *sl = new QVBoxLayout(summary);
    sl->addWidget(AccountingUi::text(QStringLiteral("Overdue Invoices"), 16, 700));
    auto *counts = new QHBoxLayout;
    counts->addWidget(counter(&m_total, QColor(0xFFF44336), QStringLiteral("Total overdue"), QStringLiteral("overdueCount")), 1);
    counts->addWidget(counter(&m_selected, kBlue, QStringLiteral("Selected"), QStringLiteral("selectedCount")), 1);
    sl->addLayout(counts);

    auto *controls = new QWidget;
    auto *cl = new QVBoxLayout(controls);
    cl->setContentsMargins(16, 8, 16, 8);
    cl->setSpacing(10);
    cl->addWidget(AccountingUi::card(summary));
    QLabel *typeHeading = AccountingUi::text(QStringLiteral("Reminder Type"), 16, 700, kInk);
    KitAccessibility::setRole(typeHeading, QAccessible::Heading);
    cl->addWidget(typeHeading);
    m_types = new CollectionsUi::ChipRow({{QStringLiteral("gentle"), QStringLiteral("Gentle")},
                                          {QStringLiteral("firm"), QStringLiteral("Firm")},
                                          {QStringLiteral("final"), QStringLiteral("Final")}},
                                         QStringLiteral("reminderType_"));
    // Only stores the choice in the controller. The marked chip and the description are both set
    // from reminderType() in render(), so they cannot disagree.
    m_types->onChoose = [self](const QString &key) {
        if (self)
            self->m_reminders->setReminderType(key);
    };
    // The icons are attached by key, so these keys must match those in the chip list above.
    m_types->setIcon(QStringLiteral("gentle"), MaterialIcons::byName(QStringLiteral("mail")));
    m_types->setIcon(QStringLiteral("firm"), MaterialIcons::warning);
    m_types->setIcon(QStringLiteral("final"), MaterialIcons::error);
    cl->addWidget(m_types);
    // The chosen tone's description in a light-blue box, an info icon before it.
    auto *descriptionBox = new QFrame;
    descriptionBox->setObjectName(QStringLiteral("reminderDescriptionBox"));
    descriptionBox->setStyleSheet(QStringLiteral("QFrame#reminderDescriptionBox { background: #E3F2FD; border-radius: 8px; }"));
    auto *dl = new QHBoxLayout(descriptionBox);
    dl->setContentsMargins(10, 10, 10, 10);
    dl->setSpacing(8);
    QLabel *info = AccountingUi::icon(MaterialIcons::info, 18, kBlue);
    info->setObjectName(QStringLiteral("reminderDescriptionIcon"));
    dl->addWidget(info, 0, Qt::AlignTop);
    // Left empty here, because render() fills in the text for the controller's current tone before
    // the constructor returns.
    m_description = AccountingUi::text(QString(), 13, 400, kInk);
    m_description->setObjectName(QStringLiteral("reminderDescription"));
    m_description->setWordWrap(true);
    dl->addWidget(m_description, 1);
    cl->addWidget(descriptionBox);

    auto *buttons = new QHBoxLayout;
    KButtonOptions grey;
    grey.color = kMuted; // a grey its white text reads well on (4.6:1; a lighter grey gave 2.7:1)
    // The button does not know whether the press ticks or clears; the controller decides, and its
    // selectAllLabel() supplies the wording in render().
    grey.onTap = [self] {
        if (self)
            self->m_reminders->pressSelectAll();
    };
    m_selectAll = new KButton(QStringLiteral("Select All"), grey);
    m_selectAll->setObjectName(QStringLiteral("selectAllButton"));
    KButtonOptions blue;
    blue.color = kBlue;
    blue.onTap = [self] {
        if (!self)
            return;
        // Read before sendReminders() is called, because a QCoro task starts running at once and
        // may already have changed the sending state by the next line. A press during a running
        // send is not counted as a refusal for missing ticks. The row count is tested below
        // because with no invoices there is nothing to tick and no row to take the keyboard to.
        const bool noneTicked = self->m_reminders->selection().isEmpty() && !self->m_reminders->isSending();
        fireAndForget(self->m_reminders->sendReminders(), QStringLiteral("send reminders"));
        // Refused for no invoice ticked: the list of overdue invoices, where they are ticked, takes
        // the keyboard and says why.
        if (self && noneTicked && self->m_list && self->m_list->model() && self->m_list->model()->rowCount() > 0)
            KitKeyboard::toRefusedField(self->m_list, QStringLiteral("Please select at least one invoice"));
    };
    // The zero is a placeholder; render() takes the real wording from sendLabel().
    m_send = new KButton(QStringLiteral("Send 0 Reminders"), blue);
    m_send->setObjectName(QStringLiteral("sendRemindersButton"));
    buttons->addWidget(m_selectAll, 1);
    buttons->addWidget(m_send, 1);
    cl->addLayout(buttons);
    QLabel *listHeading = AccountingUi::text(QStringLiteral("Overdue Invoices"), 16, 700, kInk);
    KitAccessibility::setRole(listHeading, QAccessible::Heading);
    cl->addWidget(listHeading);

    m_list = new CardListView(QStringLiteral("Overdue invoices"));
    m_list->setObjectName(QStringLiteral("overdueInvoicesList"));
    // One height for all rows. paintInvoice uses 12 + 22 + 22 + 20 = 76 px, leaving 16 below the
    // aging chip, 4 of them outside the card. render() also multiplies by this value to size the
    // list.
    m_list->rowHeight = 92;
    m_list->cards()->count = [self] { return self ? int(self->m_reminders->invoices().size()) : 0; };
    // The tick is only painted, so the spoken text has to end with the row's state. A row number
    // past the end gives an empty text instead of reading outside the list.
    m_list->cards()->text = [self](int row) {
        if (!self || row >= self->m_reminders->invoices().size())
            return QString();
        const FeeInvoice &i = self->m_reminders->invoices().at(row);
        return QStringLiteral("Invoice #") + i.invoiceNumber + QStringLiteral(", ") + due(i) + QStringLiteral(", ") +
               i.getAgingDisplay() + QStringLiteral(", ") + balance(i) +
               (self->m_reminders->isSelected(i.invoiceId) ? QStringLiteral(", selected") : QStringLiteral(", not selected"));
    };
    m_list->paintRow = [self](QPainter *p, const QRect &r, int row, bool current) {
        if (self)
            self->paintInvoice(p, r, row, current);
    };
    // The row number is turned into an invoice id at once, and the tick is kept under that id, so
    // it does not depend on the invoice's place in the list.
    m_list->onRowPressed = [self](int row) {
        if (self && row < self->m_reminders->invoices().size())
            self->m_reminders->toggle(self->m_reminders->invoices().at(row).invoiceId);
    };

    // The order in which pages are added is the numbering render() uses, so a page put in between
    // would shift those after it.
    m_stack = new QStackedWidget;
    m_stack->addWidget(AccountingUi::busy()); // 0
    m_stack->addWidget(CollectionsUi::emptyState(0xe86c, 0xFF4CAF50, QStringLiteral("No overdue invoices!"),
                                                 QStringLiteral("All invoices are current or paid"), QStringLiteral("noOverdue"))); // 1
    m_stack->addWidget(m_list); // 2
    // A first load that failed: not "No overdue invoices!", which would say there is nothing to remind.
    m_stack->addWidget(new LoadFailedView(QStringLiteral("Failed to load overdue invoices."),
                                          {.objectName = QStringLiteral("overdueLoadFailed"),
                                           .retryName = QStringLiteral("overdueRetry"),
                                           .onRetry = [self] {
                                               if (self)
                                                   fireAndForget(self->m_reminders->loadOverdueInvoices(),
                                                                 QStringLiteral("overdue invoices"));
                                           },
                                           .icon = true})); // 3
    // The list's stack sits in a body of its own under the controls, with 8 px at the sides and
    // below.
    auto *body = new QWidget;
    auto *bl = new QVBoxLayout(body);
    bl->setContentsMargins(8, 0, 8, 8);
    bl->addWidget(m_stack, 1);

    CustomAppBarOptions o;
    o.children = QList<QWidget *>{controls, body};
    AppBarPage::fill(this, QStringLiteral("Payment Reminders"), o);

    // Connected before any load is started, so no change is missed; the direct render() then sets
    // the first state of labels, chips and stack.
    connect(m_reminders, &Notifier::changed, this, &FeesAdminReminders::render);
    render();
    // The same load is used after the page's first frame and when a school is entered. It tests
    // the page first, since either call can come later than this constructor.
    const std::function<void()> load = [self] {
        if (self)
            fireAndForget(self->m_reminders->loadOverdueInvoices(), QStringLiteral("overdue invoices"));
    };
    afterFrame(this, load);
    ChannelController::onSchoolEntered(this, load);
}

bool FeesAdminReminders::isLoading() const { return m_reminders->isLoading(); }

// Brings every widget into line with the controller and starts no load itself. It runs on each
// change, a single tick included, so it avoids rebuilding the rows where their number is the same.
void FeesAdminReminders::render() {
    using namespace fees_admin_reminders_detail;
    const int rows = int(m_reminders->invoices().size());
    // Both conditions are needed. A failed read with rows still held goes on showing those rows
    // and their count; only a failure with nothing to show gives the dash and the failure page.
    const bool nothingRead = rows == 0 && m_reminders->loadFailed();
    CollectionsUi::setFigure(m_total, QStringLiteral("Total overdue"), nothingRead ? QStringLiteral("—") : QString::number(rows));
    CollectionsUi::setFigure(m_selected, QStringLiteral("Selected"), QString::number(m_reminders->selection().size()));
    m_types->setSelected(m_reminders->reminderType());
    m_description->setText(description(m_reminders->reminderType()));
    // The accessible name is set along with the text each time, or a screen reader would go on
    // saying the earlier wording or count.
    m_selectAll->setText(m_reminders->selectAllLabel());
    m_selectAll->setAccessibleName(m_reminders->selectAllLabel());
    m_send->setText(m_reminders->sendLabel());
    m_send->setAccessibleName(m_reminders->sendLabel());
    // Off while the reminders go out: pressed from the keyboard, the keyboard went on to the invoice
    // list, where the next Space ticked or unticked an invoice; it waits beside the button instead.
    const bool sending = m_reminders->isSending();
    // The order differs by direction. Going off, the keyboard is moved first, because Qt passes
    // the focus on to the next widget when a focused one is disabled. Coming back, the button is
    // enabled first, because a disabled widget cannot take the focus.
    if (sending)
        KitKeyboard::setOffKeepingKeyboard(m_send, true, m_send->parentWidget());
    m_send->setDisabledState(sending);
    if (!sending)
        KitKeyboard::setOffKeepingKeyboard(m_send, false, m_send->parentWidget());
    // Loading wins over everything, then rows, then the failure, and what is left is a list that
    // was read and is empty. With 4 rows and a failed reload the list page 2 stays; with 0 rows
    // the same failure gives page 3.
    m_stack->setCurrentIndex(m_reminders->isLoading() ? 0 : rows > 0 ? 2 : nothingRead ? 3 : 1);
    // A rebuild happens only when loading is over and the number of rows differs. Otherwise the
    // texts are told anew, which also covers other invoices in the same number, since the rows
    // read the controller each time. m_shownRows is left alone during a load, so the comparison is
    // with the last finished one.
    if (!m_reminders->isLoading() && rows != m_shownRows) {
        m_shownRows = rows;
        m_list->cards()->reload();
    } else {
        // Not a repaint alone: a row ticked or unticked is told to a screen reader, which said
        // nothing of it (the row's text says "selected" or "not selected").
        m_list->cards()->refreshAll();
    }
    // Grows the list with its rows between two limits. Two rows need 2 * 92 + 8 = 192 and are
    // raised to 200, three give 284, six give exactly 560, and from seven on the height stays at
    // 560 and the list scrolls.
    m_list->setMinimumHeight(qBound(200, rows * m_list->rowHeight + 8, 560));
}

// Paints one invoice as a card with a checkbox, a text column and an amount column. It only reads
// the controller, and a row past the end paints nothing.
void FeesAdminReminders::paintInvoice(QPainter *p, const QRect &r, int row, bool current) const {
    using namespace fees_admin_reminders_detail;
    if (row >= m_reminders->invoices().size())
        return;
    const FeeInvoice &inv = m_reminders->invoices().at(row);
    // Days are matched to invoices by row number, so the two lists must be in the same order.
    // value() gives 0 where there is no entry. The number only picks the chip's colour; its words
    // come from the invoice.
    const qint64 days = m_reminders->daysOverdue().value(row);
    const bool selected = m_reminders->isSelected(inv.invoiceId);
    const QRectF box = QRectF(r).adjusted(8, 4, -8, -4);
    QPainterPath path;
    path.addRoundedRect(box, 8, 8);
    // Ticked and current are shown apart: the tick changes the fill, the keyboard's row changes
    // the border, so a row that is both shows both.
    p->fillPath(path, selected ? QColor(0xFFE3F2FD) : Qt::white);
    p->setPen(QPen(current ? kBlue : QColor(selected ? 0xFF90CAF9 : 0xFFE0E0E0), current ? 2 : 1));
    p->drawPath(path);

    // The checkbox.
    const QRect check(r.left() + 22, r.center().y() - 9, 18, 18);
    QPainterPath cb;
    cb.addRoundedRect(QRectF(check), 3, 3);
    if (selected) {
        p->fillPath(cb, kBlue);
        p->setPen(QPen(Qt::white, 2));
        // The tick is two strokes meeting at the lower point. In a row at the origin, 92 px high,
        // the box spans 22 to 39 across and 36 to 53 down, so the strokes run from (26, 44) to
        // (30, 49) and on to (36, 40).
        p->drawLine(check.left() + 4, check.center().y(), check.left() + 8, check.bottom() - 4);
        p->drawLine(check.left() + 8, check.bottom() - 4, check.right() - 3, check.top() + 4);
    } else {
        p->setPen(QPen(kMuted, 2));
        p->drawPath(cb);
    }

    // The amount column has a fixed 140 px at the right, and the text gets what remains less an 8
    // px gap. In a 400 px row at x = 0, right is 375 and left is 55, so the text is 375 - 140 - 55
    // - 8 = 172 px wide and ends at 227, before the amounts start at 235.
    const int right = r.right() - 24;
    const int left = check.right() + 16;
    const int amountWidth = 140;
    const int width = right - amountWidth - left - 8;
    int y = r.top() + 12;
    p->setFont(CollectionsUi::cardFont(15, 700));
    p->setPen(kInk);
    p->drawText(QRect(left, y, width, 20), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(p->font()).elidedText(QStringLiteral("Invoice #") + inv.invoiceNumber, Qt::ElideRight, width));
    y += 22;
    p->setFont(CollectionsUi::cardFont(13));
    p->setPen(kMuted);
    p->drawText(QRect(left, y, width, 18), Qt::AlignLeft | Qt::AlignVCenter, due(inv));
    y += 22;
    const QString aging = inv.getAgingDisplay();
    // The font is set before the width is measured, since QFontMetrics takes it from the painter.
    // The chip adds 8 px on each side of the words, so a 50 px text gives a 66 px chip, and its
    // radius of 10 is half its height.
    p->setFont(CollectionsUi::cardFont(11, 700));
    const int chipWidth = QFontMetrics(p->font()).horizontalAdvance(aging) + 16;
    const QRect chip(left, y, chipWidth, 20);
    QPainterPath cp;
    cp.addRoundedRect(QRectF(chip), 10, 10);
    p->fillPath(cp, CollectionsUi::ink(CollectionLabels::agingColor(days))); // under white text
    p->setPen(Qt::white);
    p->drawText(chip, Qt::AlignCenter, aging);

    // The amount and its caption are placed from the row's top and not from y, so the text column
    // can change without moving them.
    p->setFont(CollectionsUi::cardFont(16, 700));
    p->setPen(kBlue);
    p->drawText(QRect(right - amountWidth, r.top() + 22, amountWidth, 22), Qt::AlignRight | Qt::AlignVCenter, balance(inv));
    p->setFont(CollectionsUi::cardFont(12));
    p->setPen(kMuted);
    p->drawText(QRect(right - amountWidth, r.top() + 46, amountWidth, 18), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Balance"));
}
