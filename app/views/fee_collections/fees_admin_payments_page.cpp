/*
 * Shows a school's payments and account credits in two tabs and lets the user reverse a payment or
 * apply a credit. PaymentsRegisterController holds the data: the lists, the row painters and the
 * spoken texts read it by row number whenever they are called, so the page keeps no copy of the
 * records. A load or write changes the controller, its changed signal runs render(), and render()
 * sets the tab titles, picks the visible stack page and brings the rows up to date. A row's button
 * starts a coroutine that waits for a dialog and then gives the keyboard back to the list. The
 * page keeps only the ids and heights last shown, to tell a real change of rows from a change
 * inside them.
 */
#include "views/fee_collections/fees_admin_payments_page.h"

#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStringList>
#include <QTabBar>
#include <QVBoxLayout>
#include <functional>

#include "controllers/channels/channel_controller.h"
#include "controllers/fee_collections/payments_register_controller.h"
#include "core/async.h"
#include "routes/page_registry.h"
#include "ui/after_frame.h"
#include "utils/money/money_format.h"
#include "views/accounting/accounting_ui.h"
#include "views/fee_collections/apply_credit_dialog.h"
#include "views/fee_collections/card_list_view.h"
#include "views/fee_collections/collections_ui.h"
#include "views/fee_collections/reverse_payment_dialog.h"
#include "widgets/builders/app_bar_page.h"
#include "widgets/builders/k_tab_controller.h"
#include "widgets/kit_keyboard.h"
#include "widgets/static/load_failed_view.h"
#include "widgets/style/app_style.h"

namespace fees_admin_payments_page_detail {
// Constructed during static initialisation, so the route is registered without any call from
// elsewhere. The factory makes a new page each time it is run and hands it over without a parent.
const PageRegistry::Add page(QStringLiteral("/fees_admin_payments"), [](const RouteCtx &) { return new FeesAdminPaymentsPage(); });

// The values are alpha, red, green, blue. QColor built from such a number ignores the alpha byte
// and is opaque, so a translucent shade cannot be had by changing the first two digits.
const QColor kInk(0xFF212121);
const QColor kGrey(0xFF9E9E9E);
const QColor kMuted(0xFF757575);
const QColor kBlue(0xFF3279B6);
const QColor kRed(0xFFF44336);
const QColor kGreen(0xFF4CAF50);
// The red and green as texts on the white card or the light red pill, and the green under the
// white "Apply": the shades of them that read there at 4.5:1 (the green read at 2.8:1).
QColor redInk() { return CollectionsUi::ink(kRed); }
QColor greenInk() { return CollectionsUi::ink(kGreen); }
const QColor kReversePill(0xFFFFEBEE);

// The one test of the stored status, used by the height, the spoken text, the button and the
// painting, so they agree on which rows are reversed. The comparison is case-sensitive.
bool reversed(const FeePayment &p) { return p.status == QLatin1String("reversed"); }

// Turns the stored source type into words for the card. A type not listed here is shown as it
// came, so a new kind of credit is still visible before it gets a label.
QString source(const AccountCredit &c) {
    if (c.sourceType.isNull())
        return QStringLiteral("Unknown");
    if (c.sourceType == QLatin1String("overpayment"))
        return QStringLiteral("Overpayment");
    if (c.sourceType == QLatin1String("manual"))
        return QStringLiteral("Manual Credit");
    if (c.sourceType == QLatin1String("reversal_refund"))
        return QStringLiteral("Reversal Refund");
    return c.sourceType;
}

// Used by both the painted card and the spoken row, so the two cannot differ. A method of "cash"
// gives "CASH • " followed by the date text, which is not parsed or reformatted.
QString paymentLine(const FeePayment &p) { return p.paymentMethod.toUpper() + QStringLiteral(" • ") + p.paymentDate; }

QString sourceLine(const AccountCredit &c) { return source(c) + QStringLiteral(" • ") + c.sourceInvoiceNumber; }

// What a screen reader says of a row: the lines the card shows, then what Enter does. The notes
// (whose payment it is), the reversal's reason and a credit's source and date are on the card, so
// they are said too.
QString paymentSaid(const FeePayment &p, bool unsure) {
    QStringList said{MoneyFormat{}.format(p.amount), paymentLine(p)};
    if (!p.notes.isEmpty())
        said << p.notes;
    // A reversed payment is tested before an unsure one, in the same order as the pill in
    // paintPayment, so the spoken state matches the drawn one even if both hold.
    if (reversed(p))
        said << (p.reversalReason.isEmpty() ? QStringLiteral("Reversed") : QStringLiteral("Reversed: ") + p.reversalReason);
    else
        said << (unsure ? QStringLiteral("reversal sent: refresh to see its state") : QStringLiteral("press Enter to reverse"));
    return said.join(QStringLiteral(", "));
}

// Says the remaining balance, as the card does, so the words change after a partial use of the
// credit. An empty date is left out instead of leaving a bare comma.
QString creditSaid(const AccountCredit &c, bool unsure) {
    QStringList said{MoneyFormat{}.format(c.balance), c.parentName, sourceLine(c)};
    if (!c.createdAt.isEmpty())
        said << c.createdAt;
    said << (unsure ? QStringLiteral("credit sent: refresh to see its state") : QStringLiteral("press Enter to apply"));
    return said.join(QStringLiteral(", "));
}

// Draws the white rounded card inside its row. The inset is 8 px at the sides and 4 px above and
// below, so two neighbouring cards stand 8 px apart and a 70 px row holds a 62 px card. The
// current row is marked by a thicker blue border only.
void card(QPainter *p, const QRect &r, bool current) {
    const QRectF box = QRectF(r).adjusted(8, 4, -8, -4);
    QPainterPath path;
    path.addRoundedRect(box, 8, 8);
    p->fillPath(path, Qt::white);
    p->setPen(QPen(current ? kBlue : QColor(0xFFE0E0E0), current ? 2 : 1));
    p->drawPath(path);
}

// A payment card's height: its amount and method lines, then the reversal's and the notes' lines
// only when the payment has them, 10 px inside the card below the last as above the first. At one
// height for all, a payment without notes kept an empty line at the foot of its card.
int paymentHeight(const FeePayment &p) {
    // These steps mirror the y offsets in paintPayment and must change with them. A plain payment
    // is 14 + 24 + 18 + 14 = 70 px high; notes make it 88, a reversal reason 90, and both 108. A
    // reversed payment with no reason gets no extra line, since the pill alone shows its state.
    int h = 14 + 24 + 18; // the amount and the method line
    if (reversed(p) && !p.reversalReason.isEmpty())
        h += 20;
    if (!p.notes.isEmpty())
        h += 18;
    return h + 14;
}

// The right-hand button area of a row.
QRect buttonRect(const QRect &r) { return QRect(r.right() - 8 - 16 - 96, r.center().y() - 16, 96, 32); }

// The radius of 16 is half the button's height of 32, which makes the ends full half circles. The
// painter is left with this pen and font, so callers draw the pill after their own text.
void pill(QPainter *p, const QRect &r, const QString &text, const QColor &fill, const QColor &ink) {
    QPainterPath path;
    path.addRoundedRect(QRectF(r), 16, 16);
    p->fillPath(path, fill);
    p->setPen(ink);
    p->setFont(CollectionsUi::cardFont(13, 600));
    p->drawText(r, Qt::AlignCenter, text);
}

// Shows the rows of a list read again. Rows are rebuilt only when they are other records;
// otherwise their texts are told anew, not only repainted: a payment reversed, a credit partly
// applied or a write marked 'Sent' keeps its row, and a screen reader kept saying 'press Enter to
// reverse' or the old balance. Rebuilt, the keyboard's row stays on its record (a payment read
// above it moved it down), or goes to the one taking its place when it left (a credit used up),
// instead of being lost, so Enter no longer pressed nothing and Down began again at the top.
void showRows(CardListView *view, QList<qint64> &shown, QList<qint64> ids) {
    if (ids == shown) {
        view->cards()->refreshAll();
        return;
    }
    // The current row is looked up in the old ids, so this must come before shown is overwritten.
    // An id of 0 stands for no known record and leads to the fallback by row number below.
    const QModelIndex current = view->currentIndex();
    const int row = current.isValid() ? current.row() : -1;
    const qint64 id = row >= 0 && row < shown.size() ? shown.at(row) : 0;
    shown = std::move(ids);
    view->cards()->reload();
    // With no current row before, none is made now; with an empty list there is none to choose.
    if (row < 0 || shown.isEmpty())
        return;
    // With 11, 12, 13 shown and 12 current, a new list 14, 11, 12, 13 puts the current row at 2,
    // still on 12. If the new list is 11, 13, then 12 is not found and row 1 is kept, now 13. Had
    // 13 been current and gone, row 2 would be cut to the new last row.
    qsizetype at = id > 0 ? shown.indexOf(id) : -1;
    if (at < 0)
        at = qMin<qsizetype>(row, shown.size() - 1);
    view->setCurrentIndex(view->model()->index(int(at), 0));
}

// Keeps the Refresh row's right end on the cards' right edge: the cards stand 8 px in from the
// list's viewport, which the list's scroll bar narrows while it is shown. Left full width, the
// button stood out past the card column.
class RefreshAlignment : public QObject {
public:
    // The row owns this object, so m_row is valid as long as it lives. The list is held by a
    // QPointer because it can be destroyed first. The first align() is needed because no event may
    // come from a scroll bar that is already in its final state.
    RefreshAlignment(QWidget *row, QListView *list) : QObject(row), m_row(row), m_list(list) {
        list->verticalScrollBar()->installEventFilter(this);
        align();
    }
    // Watches the scroll bar itself, since its showing, hiding or resizing is what moves the
    // cards' right edge. The event is passed on to the base class and not swallowed, so the bar
    // still handles it.
    bool eventFilter(QObject *watched, QEvent *e) override {
        if (e->type() == QEvent::Show || e->type() == QEvent::Hide || e->type() == QEvent::Resize)
            align();
        return QObject::eventFilter(watched, e);
    }

private:
    // The 8 matches the side inset in card(). With a frame of 1 and a visible bar 12 px wide, the
    // margins become 9 on the left and 21 on the right; when the bar hides, both are 9.
    // isVisibleTo asks relative to the list, so the answer also holds while the list's own tab is
    // hidden.
    void align() {
        if (!m_list || !m_row->layout())
            return;
        const QScrollBar *bar = m_list->verticalScrollBar();
        const int barWidth = bar->isVisibleTo(m_list) ? bar->width() : 0;
        const int frame = m_list->frameWidth();
        m_row->layout()->setContentsMargins(8 + frame, 0, 8 + frame + barWidth, 0);
    }
    QWidget *m_row;
    QPointer<QListView> m_list;
};

// Builds one tab as a stack of four pages and returns the stack through the pointer. The order of
// the addWidget calls is a contract with render(), which picks pages by number: 0 busy, 1 empty, 2
// list, 3 failed. The layouts and the stack take ownership of the view, the refresh row and the
// failure view passed in.
QWidget *tabPage(QStackedWidget **stack, const QString &emptyText, const QString &emptyName, CardListView *view,
                 QWidget *refresh, QWidget *failed) {
    auto *page = new QWidget;
    auto *l = new QVBoxLayout(page);
    l->setContentsMargins(8, 8, 8, 8);
    *stack = new QStackedWidget;
    (*stack)->addWidget(AccountingUi::busy()); // 0
    QLabel *empty = AccountingUi::text(emptyText, 15, 500, kMuted);
    empty->setObjectName(emptyName);
    empty->setAlignment(Qt::AlignCenter);
    (*stack)->addWidget(empty); // 1
    auto *listPage = new QWidget;
    auto *ll = new QVBoxLayout(listPage);
    ll->setContentsMargins(0, 0, 0, 0);
    ll->addWidget(refresh);
    ll->addWidget(view, 1);
    new RefreshAlignment(refresh, view);
    (*stack)->addWidget(listPage); // 2
    (*stack)->addWidget(failed);   // 3: nothing read yet, not "none"
    l->addWidget(*stack, 1);
    return page;
}
} // namespace fees_admin_payments_page_detail

// The controller is made first because the callbacks below read it. The frame, both stacks and
// both lists must exist before render() is called at the end. The callbacks hold the page through
// a QPointer and give an empty answer once it is gone.
FeesAdminPaymentsPage::FeesAdminPaymentsPage(QWidget *parent) : QWidget(parent) {
    using namespace fees_admin_payments_page_detail;
    setObjectName(QStringLiteral("FeesAdminPaymentsPage"));
    m_register = new PaymentsRegisterController(this);
    QPointer<FeesAdminPaymentsPage> self(this);

    m_payments = new CardListView(QStringLiteral("Payments"));
    m_payments->setObjectName(QStringLiteral("paymentsList"));
    // Payment rows differ in height, so each is asked for by number. The bounds check answers 0
    // for a row the controller no longer has, which can happen when its list shrinks before the
    // view has caught up.
    m_payments->setRowHeights([self](int row, int) {
        if (!self || row >= self->m_register->payments().size())
            return 0;
        return paymentHeight(self->m_register->payments().at(row));
    });
    m_payments->cards()->count = [self] { return self ? int(self->m_register->payments().size()) : 0; };
    m_payments->cards()->text = [self](int row) {
        if (!self || row >= self->m_register->payments().size())
            return QString();
        const FeePayment &p = self->m_register->payments().at(row);
        return paymentSaid(p, self->m_register->reversalUnsure(p.paymentId));
    };
    m_payments->paintRow = [self](QPainter *p, const QRect &r, int row, bool current) {
        if (self)
            self->paintPayment(p, r, row, current);
    };
    // Gives no button area to a row whose pill only tells a state: "Reversed", or "Sent" for a
    // reversal whose outcome is not known. paintPayment still draws a grey pill there.
    m_payments->actionRect = [self](const QRect &r, int row) {
        if (!self || row >= self->m_register->payments().size() || reversed(self->m_register->payments().at(row)) ||
            self->m_register->reversalUnsure(self->m_register->payments().at(row).paymentId))
            return QRect();
        return buttonRect(r);
    };
    // Only one reversal runs at a time, whichever row it belongs to, and a payment with an unsure
    // reversal cannot be sent again until its state has been read. Both are checked here as well
    // as in the painting, because the state may have changed since the row was drawn.
    m_payments->onAction = [self](int row) {
        if (!self || row >= self->m_register->payments().size() || self->m_register->isReversing() ||
            self->m_register->reversalUnsure(self->m_register->payments().at(row).paymentId))
            return;
        fireAndForget(self->reverse(self->m_register->payments().at(row)), QStringLiteral("reverse dialog"));
    };

    m_credits = new CardListView(QStringLiteral("Account credits"));
    m_credits->setObjectName(QStringLiteral("creditsList"));
    // One height for every credit. The lines in paintCredit end at 14 + 24 + 20 + 18 + 16 = 92 px,
    // which leaves 20 px below the date, 4 of them outside the card. A further line there needs a
    // larger value here.
    m_credits->rowHeight = 112;
    m_credits->cards()->count = [self] { return self ? int(self->m_register->credits().size()) : 0; };
    m_credits->cards()->text = [self](int row) {
        if (!self || row >= self->m_register->credits().size())
            return QString();
        const AccountCredit &c = self->m_register->credits().at(row);
        return creditSaid(c, self->m_register->creditUnsure(c.creditId));
    };
    m_credits->paintRow = [self](QPainter *p, const QRect &r, int row, bool current) {
        if (self)
            self->paintCredit(p, r, row, current);
    };
    m_credits->actionRect = [self](const QRect &r, int row) {
        if (!self || row >= self->m_register->credits().size() || self->m_register->creditUnsure(self->m_register->credits().at(row).creditId))
            return QRect();
        return buttonRect(r);
    };
    // Same guards as for payments, with the controller's own busy flag for credits, so a running
    // reversal does not block applying a credit here.
    m_credits->onAction = [self](int row) {
        if (!self || row >= self->m_register->credits().size() || self->m_register->isApplying() ||
            self->m_register->creditUnsure(self->m_register->credits().at(row).creditId))
            return;
        fireAndForget(self->applyCredit(self->m_register->credits().at(row)), QStringLiteral("apply credit dialog"));
    };

    // Shared by the Refresh button and the Retry button of the failure page, so both take the same
    // path.
    const std::function<void()> reloadPayments = [self] {
        if (self)
            fireAndForget(self->m_register->loadPayments(), QStringLiteral("payments"));
    };
    const std::function<void()> reloadCredits = [self] {
        if (self)
            fireAndForget(self->m_register->loadCredits(), QStringLiteral("credits"));
    };
    QWidget *paymentsTab = tabPage(&m_paymentsStack, QStringLiteral("No payments found"), QStringLiteral("paymentsEmpty"), m_payments,
                                   CollectionsUi::refreshRow(m_payments, QStringLiteral("paymentsRefresh"), reloadPayments),
                                   new LoadFailedView(QStringLiteral("Failed to load payments"),
                                                      {.objectName = QStringLiteral("paymentsLoadFailed"),
                                                       .retryName = QStringLiteral("paymentsRetry"),
                                                       .retryAccessibleName = QStringLiteral("Retry loading payments"),
                                                       .onRetry = reloadPayments,
                                                       .icon = true,
                                                       .fill = true}));
    QWidget *creditsTab = tabPage(&m_creditsStack, QStringLiteral("No available credits"), QStringLiteral("creditsEmpty"), m_credits,
                                  CollectionsUi::refreshRow(m_credits, QStringLiteral("creditsRefresh"), reloadCredits),
                                  new LoadFailedView(QStringLiteral("Failed to load credits"),
                                                     {.objectName = QStringLiteral("creditsLoadFailed"),
                                                      .retryName = QStringLiteral("creditsRetry"),
                                                      .retryAccessibleName = QStringLiteral("Retry loading credits"),
                                                      .onRetry = reloadCredits,
                                                      .icon = true,
                                                      .fill = true}));

    m_tabs = new KTabController(2, 0, this);
    CustomAppBarOptions o;
    o.topTabController = m_tabs;
    // Payments must stay first and credits second, because render() rewrites the titles by index.
    // The zeros are placeholders until the first render() a few lines down.
    o.topTabs = QList<KTabEntry>{{QStringLiteral("Payments (0)"), paymentsTab}, {QStringLiteral("Credits (0)"), creditsTab}};
    m_frame = AppBarPage::fill(this, QStringLiteral("Payment Management"), o);

    // Connected before the first load is started, so no change is missed. The direct render()
    // gives the stacks and titles their first state without waiting for a signal.
    connect(m_register, &Notifier::changed, this, &FeesAdminPaymentsPage::render);
    render();
    // Starts both reads without waiting for one before the other, so a slow or failed read of
    // payments does not hold up the credits. Each tab has its own busy and failed state.
    const std::function<void()> load = [self] {
        if (!self)
            return;
        fireAndForget(self->m_register->loadPayments(), QStringLiteral("payments"));
        fireAndForget(self->m_register->loadCredits(), QStringLiteral("credits"));
    };
    afterFrame(this, load);
    ChannelController::onSchoolEntered(this, load);
}

// The payment is taken by value on purpose: the coroutine outlives the caller's reference, and the
// controller's list may be replaced while the dialog is open.
QCoro::Task<> FeesAdminPaymentsPage::reverse(FeePayment payment) {
    QPointer alive(this);
    // Read before the dialog opens, since the dialog takes the focus. Afterwards the keyboard is
    // moved only if the list had it, and members are touched only once alive shows that the page
    // survived the wait.
    const bool keyed = window()->focusWidget() == m_payments;
    co_await ReversePaymentDialog::run(m_register, std::move(payment));
    if (alive && keyed)
        KitKeyboard::backAfterDialog(m_payments, m_paymentsStack); // the list is read again as the dialog closes
}

// Works as reverse() does, with the credit held by value across the wait and the focus returned to
// the credits list.
QCoro::Task<> FeesAdminPaymentsPage::applyCredit(AccountCredit credit) {
    QPointer alive(this);
    const bool keyed = window()->focusWidget() == m_credits;
    co_await ApplyCreditDialog::run(m_register, std::move(credit));
    if (alive && keyed)
        KitKeyboard::backAfterDialog(m_credits, m_creditsStack);
}

// True while either list is being read, so it turns false only when both reads are over.
bool FeesAdminPaymentsPage::isLoading() const { return m_register->paymentsBusy() || m_register->creditsBusy(); }

// Redraws the page from the controller's state and may be called any number of times. It starts no
// load itself, so it cannot set off a loop through the changed signal.
void FeesAdminPaymentsPage::render() {
    const int payments = int(m_register->payments().size());
    const int credits = int(m_register->credits().size());
    const bool paymentsUnread = m_register->paymentsUnread();
    const bool creditsUnread = m_register->creditsUnread();
    if (QTabBar *bar = m_frame->tabStrip()) {
        // A dash stands for a list that could not be told yet, so that "0" is kept for one that
        // was read and is empty.
        bar->setTabText(0, QStringLiteral("Payments (%1)").arg(paymentsUnread ? QStringLiteral("-") : QString::number(payments)));
        bar->setTabText(1, QStringLiteral("Credits (%1)").arg(creditsUnread ? QStringLiteral("-") : QString::number(credits)));
    }
    // The order of the tests matters. Busy comes first and hides even rows already held; then rows
    // win over the unread state; only with no rows does unread choose the failure page over "No
    // payments found". So 5 payments held and unread set still show the list.
    m_paymentsStack->setCurrentIndex(m_register->paymentsBusy() ? 0 : payments > 0 ? 2 : paymentsUnread ? 3 : 1);
    m_creditsStack->setCurrentIndex(m_register->creditsBusy() ? 0 : credits > 0 ? 2 : creditsUnread ? 3 : 1);
    QList<qint64> paymentIds, creditIds;
    QList<int> paymentHeights;
    for (const FeePayment &p : m_register->payments()) {
        paymentIds << p.paymentId;
        paymentHeights << fees_admin_payments_page_detail::paymentHeight(p);
    }
    for (const AccountCredit &c : m_register->credits())
        creditIds << c.creditId;
    // Compared before showRows, which replaces m_shownPayments with the new ids; asked afterwards,
    // the answer would be true every time. If a plain payment is reversed with a reason, the ids
    // stay equal while its height goes from 70 to 90, and the view must lay its rows out again.
    const bool sameRows = paymentIds == m_shownPayments;
    fees_admin_payments_page_detail::showRows(m_payments, m_shownPayments, std::move(paymentIds));
    // The same payments read again may have grown or lost a line (one reversed with its reason).
    if (sameRows && paymentHeights != m_paymentHeights)
        m_payments->rowsResized();
    m_paymentHeights = std::move(paymentHeights);
    fees_admin_payments_page_detail::showRows(m_credits, m_shownCredits, std::move(creditIds));
}

// Paints from the top down with a running y. The steps must add up to paymentHeight(), or the last
// line would leave the card or a gap would open under it.
void FeesAdminPaymentsPage::paintPayment(QPainter *p, const QRect &r, int row, bool current) const {
    using namespace fees_admin_payments_page_detail;
    if (row >= m_register->payments().size())
        return;
    const FeePayment &pay = m_register->payments().at(row);
    card(p, r, current);
    const bool isReversed = reversed(pay);
    const QRect button = buttonRect(r);
    const int left = r.left() + 24;
    // The text stops 12 px before the button. In a 400 px row at x = 0 it runs from 24 for 279 -
    // 12 - 24 = 243 px, and longer lines are cut with an ellipsis measured in the font just set.
    const int width = button.left() - 12 - left;
    int y = r.top() + 14;
    QFont amount = CollectionsUi::cardFont(17, 700);
    amount.setStrikeOut(isReversed);
    p->setFont(amount);
    p->setPen(isReversed ? kGrey : kBlue);
    p->drawText(QRect(left, y, width, 22), Qt::AlignLeft | Qt::AlignVCenter, MoneyFormat{}.format(pay.amount));
    y += 24;
    p->setFont(CollectionsUi::cardFont(13));
    p->setPen(kMuted);
    p->drawText(QRect(left, y, width, 18), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(p->font()).elidedText(paymentLine(pay), Qt::ElideRight, width));
    y += 20;
    if (isReversed && !pay.reversalReason.isEmpty()) {
        p->setPen(redInk());
        p->drawText(QRect(left, y, width, 18), Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(p->font()).elidedText(QStringLiteral("Reversed: ") + pay.reversalReason, Qt::ElideRight, width));
        y += 20;
    }
    if (!pay.notes.isEmpty()) {
        p->setFont(CollectionsUi::cardFont(12));
        p->setPen(kMuted);
        p->drawText(QRect(left, y, width, 16), Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(p->font()).elidedText(pay.notes, Qt::ElideRight, width));
    }
    // The pill is chosen by the same order of states as the spoken text. While a reversal is
    // running, the remaining "Reverse" pills turn pale grey, as onAction ignores them then.
    if (isReversed)
        pill(p, button, QStringLiteral("Reversed"), QColor(0xFFEEEEEE), kMuted);
    else if (m_register->reversalUnsure(pay.paymentId))
        pill(p, button, QStringLiteral("Sent"), QColor(0xFFEEEEEE), kMuted);
    else
        pill(p, button, QStringLiteral("Reverse"), m_register->isReversing() ? QColor(0xFFF5F5F5) : kReversePill,
             KitColors::darkenedToRead(kRed, kReversePill));
}

// Paints the same frame and text column as a payment, but with four fixed lines, so the y steps
// have to fit the fixed row height set in the constructor.
void FeesAdminPaymentsPage::paintCredit(QPainter *p, const QRect &r, int row, bool current) const {
    using namespace fees_admin_payments_page_detail;
    if (row >= m_register->credits().size())
        return;
    const AccountCredit &c = m_register->credits().at(row);
    card(p, r, current);
    const QRect button = buttonRect(r);
    const int left = r.left() + 24;
    const int width = button.left() - 12 - left;
    int y = r.top() + 14;
    p->setFont(CollectionsUi::cardFont(17, 700));
    p->setPen(greenInk());
    p->drawText(QRect(left, y, width, 22), Qt::AlignLeft | Qt::AlignVCenter, MoneyFormat{}.format(c.balance));
    y += 24;
    p->setFont(CollectionsUi::cardFont(14));
    p->setPen(kInk);
    p->drawText(QRect(left, y, width, 18), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(p->font()).elidedText(c.parentName, Qt::ElideRight, width));
    y += 20;
    p->setFont(CollectionsUi::cardFont(12));
    p->setPen(kMuted);
    p->drawText(QRect(left, y, width, 16), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(p->font()).elidedText(sourceLine(c), Qt::ElideRight, width));
    y += 18;
    p->setFont(CollectionsUi::cardFont(11));
    p->drawText(QRect(left, y, width, 16), Qt::AlignLeft | Qt::AlignVCenter, c.createdAt);
    // An unsure credit shows "Sent" and has no button area. The others turn pale green while any
    // credit is being applied, since a press does nothing until that ends.
    if (m_register->creditUnsure(c.creditId))
        pill(p, button, QStringLiteral("Sent"), QColor(0xFFEEEEEE), kMuted);
    else
        pill(p, button, QStringLiteral("Apply"), m_register->isApplying() ? QColor(0xFFA5D6A7) : greenInk(), Qt::white);
}
