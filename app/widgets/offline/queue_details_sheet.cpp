#include "widgets/offline/queue_details_sheet.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>
#include <memory>

#include "core/clock.h"
#include "core/di.h"
#include "core/toaster.h"
#include "utils/gateway/sent_for.h"
#include "utils/offline/offline_queue_manager.h"
#include "utils/type_util.h"
#include "widgets/buttons/k_button.h"
#include "widgets/kit_modal.h"
#include "widgets/settings/settings_ui.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"
#include "widgets/text/kit_text.h"

namespace queue_details_sheet_detail {
const QColor kOrange = QColor::fromRgba(0xFFFF9800);
const QColor kRed = QColor::fromRgba(0xFFF44336);
const QColor kBlue = QColor::fromRgba(0xFF2196F3);
const QColor kGrey = QColor::fromRgba(0xFF757575);
// Texts in those colours: the same hues dark enough to read at 4.5:1 on white, on the cards'
// tints and on the list's grey.
const QColor kOrangeText = QColor::fromRgba(0xFFA84300);
const QColor kRedText = KitColors::red;
const QColor kGreyText = KitColors::mutedText;
QColor textShade(const QColor &c) {
    if (c == kOrange)
        return kOrangeText;
    if (c == kRed)
        return kRedText;
    return c == kGrey ? kGreyText : c;
}
constexpr char16_t kQueue = 0xe03c;          // queue
constexpr char16_t kPendingActions = 0xf1bb; // pending_actions
constexpr char16_t kDescription = 0xe873;    // description
constexpr char16_t kUpload = 0xe2c6;         // cloud_upload
constexpr char16_t kSync = 0xe627;

QLabel *text(const QString &t, const QColor &c, int px, bool bold, QWidget *parent) {
    auto *l = new QLabel(t, parent);
    l->setTextFormat(Qt::PlainText);
    QFont f = l->font();
    f.setPixelSize(px);
    f.setBold(bold);
    l->setFont(f);
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(c.name()));
    return l;
}

QWidget *statusCard(const QString &label, const QColor &c, char16_t icon, int n, QWidget *parent) {
    auto *card = new QFrame(parent);
    card->setObjectName(QStringLiteral("statusCard") + label);
    card->setStyleSheet(QStringLiteral("QFrame#%1 { background: rgba(%2,%3,%4,26); border: 1px solid rgba(%2,%3,%4,77); border-radius: 12px; }")
                            .arg(card->objectName()).arg(c.red()).arg(c.green()).arg(c.blue()));
    auto *lay = new QVBoxLayout(card);
    lay->setAlignment(Qt::AlignCenter);
    lay->addWidget(MaterialIcons::label(icon, 24, c, card), 0, Qt::AlignCenter);
    auto *count = text(QString::number(n), textShade(c), 24, true, card);
    count->setObjectName(QStringLiteral("statusCount"));
    lay->addWidget(count, 0, Qt::AlignCenter);
    lay->addWidget(text(label, textShade(c), 13, false, card), 0, Qt::AlignCenter);
    return card;
}

// A reason of at most two lines at the label's width, the second cut with an ellipsis; a label
// held to two lines' height drew a longer one cut through its first and last lines.
class TwoLineLabel : public QLabel {
public:
    TwoLineLabel(const QString &full, QWidget *parent) : QLabel(full, parent), m_full(full) {
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
    }
    // Once laid out, the height its lines take at the width it has (a wrapped label's own hint is
    // for a width of its choosing).
    QSize sizeHint() const override {
        QSize s = QLabel::sizeHint();
        if (width() > 0)
            s.setHeight(heightForWidth(width()));
        return s;
    }
protected:
    void resizeEvent(QResizeEvent *e) override {
        QLabel::resizeEvent(e);
        fit();
    }
    void showEvent(QShowEvent *e) override {
        QLabel::showEvent(e);
        fit();
    }
    void changeEvent(QEvent *e) override {
        QLabel::changeEvent(e);
        if (e->type() == QEvent::FontChange)
            fit();
    }

private:
    void fit() {
        // Cut only at the width it is shown at: the sizes a layout tries first are not that.
        if (!isVisible())
            return;
        const QString shown = cut(m_full, font(), contentsRect().width());
        if (shown != text())
            setText(shown);
    }
    static QString cut(const QString &full, const QFont &font, int width) {
        if (width <= 0 || full.isEmpty())
            return full;
        if (KitText::linesWithin(full, font, width, 3).size() <= 2)
            return full; // two lines or fewer: as it is, wrapped by the label
        return KitText::linesWithin(full, font, width, 2).join(QLatin1Char('\n'));
    }
    QString m_full;
};

QWidget *operationTile(const QueuedOperation &op, const QString &label, const QColor &c, QWidget *parent) {
    auto *tile = new QWidget(parent);
    tile->setObjectName(QStringLiteral("operationTile"));
    auto *lay = new QHBoxLayout(tile);
    lay->setContentsMargins(4, 4, 4, 4);
    lay->addWidget(MaterialIcons::label(kDescription, 20, c, tile));
    auto *col = new QVBoxLayout;
    col->setSpacing(0);
    col->addWidget(text(OfflineQueueManager::operationDescription(op.endpoint), Qt::black, 14, false, tile));
    // The plain words on the tile; the stored text, which may be technical, in its tooltip. A long
    // reason (the backend's own words) takes two lines at the tile's width, the second cut with an
    // ellipsis, and is read whole: on one line it widened the tile past a small window's sheet,
    // cutting off its end and the priority.
    const QString said = op.errorMessage.isEmpty() ? label : label + QStringLiteral(" - ") + OfflineQueueManager::readableError(op.errorMessage);
    auto *status = new TwoLineLabel(said, tile);
    QFont small = status->font();
    small.setPixelSize(12);
    status->setFont(small);
    status->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(textShade(c).name()));
    status->setAccessibleName(said);
    status->setObjectName(QStringLiteral("operationStatus"));
    if (!op.errorMessage.isEmpty())
        KitText::setPlainToolTip(status, op.errorMessage);
    col->addWidget(status);
    lay->addLayout(col, 1);
    lay->addWidget(text(QStringLiteral("Priority: ") + QString::number(op.priority), kGreyText, 12, false, tile));
    return tile;
}

// A scrolling part that asks for the height of all it holds (the sheet is as tall as its
// content where the window has room), and scrolls when it gets less.
class WholeContentScroll : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    QSize sizeHint() const override {
        const QSize inner = widget() ? widget()->sizeHint() : QSize();
        return QSize(inner.width(), inner.height()) + QSize(2 * frameWidth(), 2 * frameWidth());
    }
    QSize minimumSizeHint() const override { return QSize(0, 0); }
};

void snack(const QString &title, const QString &message, quint32 argb, int ms = 3000) {
    Toaster::post({title, message, argb, ToastRequest::Position::Bottom, ms});
}

// The counts, the last sync and the queued writes, as the scrolling part of the sheet shows them.
QWidget *sheetBody(const Json &status, const QList<QueuedOperation> &pending, const QList<QueuedOperation> &failed) {
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("queueSheetBodyContent"));
    auto *bodyLay = new QVBoxLayout(body);
    bodyLay->setContentsMargins(0, 0, 0, 0);
    bodyLay->setSpacing(12);
    auto *cards = new QHBoxLayout;
    cards->addWidget(statusCard(QStringLiteral("Pending"), kOrange, kPendingActions, OfflineQueueManager::countIn(status, "pendingCount"), body));
    cards->addWidget(statusCard(QStringLiteral("Failed"), kRed, MaterialIcons::error, OfflineQueueManager::countIn(status, "failedCount"), body));
    bodyLay->addLayout(cards);

    const Json &last = TypeUtil::field(status, "lastSyncTime");
    if (last.is_string())
        bodyLay->addWidget(text(QStringLiteral("Last sync: ") + QueueDetailsSheet::formatDateTime(jsonString(last), Clock::now()), kGreyText, 13, false, body));

    if (!pending.isEmpty() || !failed.isEmpty()) {
        bodyLay->addWidget(text(QStringLiteral("Queued Operations:"), Qt::black, 14, true, body));
        auto *list = new QWidget(body);
        list->setObjectName(QStringLiteral("queuedOperationsList"));
        list->setAutoFillBackground(true); // the rows on the window's grey, as a list
        auto *rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 0, 0);
        for (const auto &op : pending)
            rows->addWidget(operationTile(op, QStringLiteral("Pending"), kOrange, list));
        for (const auto &op : failed)
            rows->addWidget(operationTile(op, OfflineQueueManager::mayHaveBeenSaved(op) ? QStringLiteral("Not confirmed") : QStringLiteral("Failed"),
                                          kRed, list));
        bodyLay->addWidget(list);
    }
    bodyLay->addStretch();
    return body;
}

// What the sheet shows is made of: two states giving the same text show the same.
QByteArray shownState(const Json &status, const QList<QueuedOperation> &pending, const QList<QueuedOperation> &failed, bool syncing) {
    Json made = Json::array();
    made.push_back(status);
    made.push_back(syncing);
    for (const QList<QueuedOperation> *list : {&pending, &failed}) {
        Json ops = Json::array();
        for (const QueuedOperation &op : *list)
            ops.push_back(Json::array({op.id, op.endpoint, op.errorMessage, op.priority}));
        made.push_back(std::move(ops));
    }
    return dumpJson(made);
}
} // namespace queue_details_sheet_detail

QString QueueDetailsSheet::formatDateTime(const QString &iso, const QDateTime &now) {
    if (iso.isEmpty())
        return QStringLiteral("Never");
    const QDateTime t = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (!t.isValid())
        return QStringLiteral("Unknown");
    const qint64 secs = t.secsTo(now);
    if (secs < 60)
        return QStringLiteral("Just now");
    if (secs >= 3600) {
        if (secs >= 86400)
            return QString::number(secs / 86400) + QStringLiteral("d ago");
        return QString::number(secs / 3600) + QStringLiteral("h ago");
    }
    return QString::number(secs / 60) + QStringLiteral("m ago");
}

QueueDetailsSheet::QueueDetailsSheet(const Json &status, const QList<QueuedOperation> &pending,
                                     const QList<QueuedOperation> &failed, bool syncing, std::function<void()> onSync,
                                     QWidget *parent)
    : QWidget(parent) {
    using namespace queue_details_sheet_detail;
    setObjectName(QStringLiteral("queueDetailsSheet"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QWidget#queueDetailsSheet { background: white; border-top-left-radius: 20px; border-top-right-radius: 20px; }"));
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(20, 16, 20, 20);
    lay->setSpacing(12);

    auto *header = new QHBoxLayout;
    header->addWidget(MaterialIcons::label(kQueue, 24, kBlue, this));
    header->addWidget(text(QStringLiteral("Queue Status"), Qt::black, 20, true, this), 1);
    auto *close = new QToolButton(this);
    close->setObjectName(QStringLiteral("queueSheetClose"));
    close->setAccessibleName(QStringLiteral("Close"));
    close->setIcon(MaterialIcons::icon(MaterialIcons::close, Qt::black, 22));
    close->setAutoRaise(true);
    connect(close, &QToolButton::clicked, this, [this] { KitModal::close(this); });
    header->addWidget(close);
    lay->addLayout(header);

    // Between the header and "Sync Now": the counts, the last sync and the queued writes, in one
    // scrolling part. The sheet may be shorter than all of it (in a small window it gets a little
    // over half the height): then this part scrolls and nothing is squeezed or covered.
    QWidget *body = sheetBody(status, pending, failed);
    m_shown = shownState(status, pending, failed, syncing);
    auto *scroll = new WholeContentScroll(this);
    m_scroll = scroll;
    scroll->setObjectName(QStringLiteral("queueSheetBody"));
    // It holds texts alone: without the focus of its own, what it scrolls away could not be
    // brought back from the keyboard.
    SettingsUi::readableByKeyboard(scroll, QStringLiteral("Queued Operations"));
    scroll->setWidget(body);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false); // the sheet's white behind the cards
    body->setAutoFillBackground(false);               // (the scroll area set it)
    lay->addWidget(scroll, 1);

    KButtonOptions o;
    o.color = kBlue;
    o.icon = syncing ? kSync : kUpload;
    o.disabled = syncing;
    o.onTap = [onSync] {
        if (onSync)
            onSync();
    };
    auto *sync = new KButton(syncing ? QStringLiteral("Syncing...") : QStringLiteral("Sync Now"), o, this);
    m_sync = sync;
    sync->setObjectName(QStringLiteral("queueSheetSync"));
    sync->setAccessibleName(sync->text());
    lay->addWidget(sync);
    // The sheet's one action: the keyboard starts on it (Enter sends what is queued), not on the
    // header's close. During a sync it is off, and the keyboard is left where the sheet puts it.
    if (!syncing)
        sync->setFocus(Qt::OtherFocusReason);
}

void QueueDetailsSheet::refresh(const Json &status, const QList<QueuedOperation> &pending, const QList<QueuedOperation> &failed,
                                bool syncing) {
    using namespace queue_details_sheet_detail;
    QByteArray now = shownState(status, pending, failed, syncing);
    if (now == m_shown)
        return;
    m_shown = std::move(now);
    // The button stays the same widget, so a keyboard or screen reader on it stays there: busy
    // while a sync runs, "Sync Now" again after one (also when the sheet opened during a sync).
    if (!m_sync->options().disabled) {
        m_sync->setBusy(syncing);
    } else if (!syncing) {
        m_sync->setText(QStringLiteral("Sync Now"));
        m_sync->setAccessibleName(m_sync->text());
        m_sync->setDisabledState(false);
    }
    const int scrolled = m_scroll->verticalScrollBar()->value();
    QWidget *old = m_scroll->takeWidget();
    QWidget *body = sheetBody(status, pending, failed);
    m_scroll->setWidget(body);
    body->setAutoFillBackground(false);
    if (old)
        old->deleteLater();
    m_scroll->verticalScrollBar()->setValue(scrolled);
}

namespace queue_details_sheet_detail {
// `onDiscarded` is told whether the card's Discard had its window's keyboard as it went.
QWidget *failedCard(const QueuedOperation &op, QWidget *parent, std::function<void(QWidget *card, bool hadKeyboard)> onDiscarded) {
    auto *card = new QFrame(parent);
    card->setObjectName(QStringLiteral("failedOperationCard"));
    card->setFrameShape(QFrame::StyledPanel);
    auto *lay = new QHBoxLayout(card);
    lay->addWidget(MaterialIcons::label(MaterialIcons::error, 22, kRed, card));
    auto *col = new QVBoxLayout;
    col->setSpacing(2);
    col->addWidget(text(OfflineQueueManager::operationDescription(op.endpoint), Qt::black, 14, true, card));
    const QString reason = OfflineQueueManager::readableError(op.errorMessage);
    auto *err = new TwoLineLabel(reason, card);
    QFont small = err->font();
    small.setPixelSize(12);
    err->setFont(small);
    err->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(kRedText.name()));
    err->setObjectName(QStringLiteral("failedOperationError"));
    err->setAccessibleName(reason); // read whole, also when cut
    if (!op.errorMessage.isEmpty())
        KitText::setPlainToolTip(err, op.errorMessage); // the stored text, which may be technical, out of the way
    col->addWidget(err);
    col->addWidget(text(QStringLiteral("Tried ") + QString::number(op.retryCount) + QStringLiteral(" times"), kGreyText, 11, false, card));
    lay->addLayout(col, 1);
    auto *discard = new QToolButton(card);
    discard->setObjectName(QStringLiteral("discardOperation"));
    // Named for its operation: a screen reader tells one card's button from the next.
    const QDateTime when = (op.clientTimestamp.isValid() ? op.clientTimestamp : op.queuedAt).toLocalTime();
    const QString name = QStringLiteral("Discard ") + OfflineQueueManager::operationDescription(op.endpoint) +
                         (when.isValid() ? QStringLiteral(" of ") + when.toString(QStringLiteral("d MMM yyyy, HH:mm:ss")) : QString());
    discard->setToolTip(name);
    discard->setAccessibleName(name);
    discard->setIcon(MaterialIcons::icon(MaterialIcons::deleteIcon, kGrey, 20));
    discard->setAutoRaise(true);
    const QString id = op.id;
    QObject::connect(discard, &QToolButton::clicked, card, [id, card, discard, onDiscarded] {
        auto *q = Di::tryFind<OfflineQueueManager>();
        if (!q || !q->discardOperation(id))
            return;
        // The window's own keyboard is asked: pressed by a screen reader, another window is active.
        const bool hadKeyboard = card->window()->focusWidget() == discard;
        // Gone from the queue: its card goes too, so it is neither listed nor discarded again.
        card->hide();
        if (onDiscarded)
            onDiscarded(card, hadKeyboard);
    });
    lay->addWidget(discard);
    return card;
}
} // namespace queue_details_sheet_detail

QCoro::Task<> FailedOperationsDialog::show() {
    using namespace queue_details_sheet_detail;
    auto *q = Di::tryFind<OfflineQueueManager>();
    const QList<QueuedOperation> failed = q ? q->listedFailedOperations() : QList<QueuedOperation>{};
    if (failed.isEmpty()) {
        snack(QStringLiteral("No Failed Operations"), QStringLiteral("All your changes have been saved successfully."), 0xE64CAF50);
        co_return;
    }
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("failedOperationsDialog"));
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QStringLiteral("QWidget#failedOperationsDialog { background: white; border-radius: 8px; }"));
    auto *lay = new QVBoxLayout(box);
    lay->setContentsMargins(20, 16, 20, 8);
    auto *title = new QHBoxLayout;
    title->addWidget(MaterialIcons::label(MaterialIcons::warning, 24, kOrange, box));
    const auto heading = [](qsizetype n) { return QStringLiteral("Failed Operations (") + QString::number(n) + QLatin1Char(')'); };
    QLabel *titleText = text(heading(failed.size()), Qt::black, 18, true, box);
    title->addWidget(titleText, 1);
    lay->addLayout(title);
    auto *list = new QWidget;
    auto *rows = new QVBoxLayout(list);
    auto left = std::make_shared<qsizetype>(failed.size());
    // DISCARD ALL and RETRY ALL act on the changes listed here: one that failed after the dialog
    // opened (a sync going on meanwhile) was never seen, and may even be one already saved.
    QSet<QString> listed;
    // Those a newer change of their record has overtaken: RETRY ALL leaves them, never to be sent.
    int overtaken = 0;
    for (const auto &op : failed) {
        listed.insert(op.id);
        overtaken += OfflineQueueManager::isSuperseded(op) ? 1 : 0;
    }
    // A Discard pressed from the keyboard goes with its card: the keyboard moves to the next card's
    // Discard (the one before when it was the last), or to CLOSE once none is left.
    auto cards = std::make_shared<QList<QPointer<QWidget>>>();
    auto closing = std::make_shared<QPointer<QWidget>>();
    const auto discarded = [titleText, left, heading, cards, closing](QWidget *card, bool hadKeyboard) {
        titleText->setText(heading(--*left));
        if (!hadKeyboard)
            return;
        const qsizetype at = cards->indexOf(QPointer<QWidget>(card));
        QWidget *next = nullptr;
        for (qsizetype i = at + 1; i < cards->size() && !next; ++i)
            if (cards->at(i) && !cards->at(i)->isHidden())
                next = cards->at(i);
        for (qsizetype i = at - 1; i >= 0 && !next; --i)
            if (cards->at(i) && !cards->at(i)->isHidden())
                next = cards->at(i);
        QWidget *to = next ? next->findChild<QToolButton *>(QStringLiteral("discardOperation")) : closing->data();
        if (to)
            to->setFocus(Qt::OtherFocusReason);
    };
    for (const auto &op : failed) {
        QWidget *card = failedCard(op, list, discarded);
        cards->append(card);
        rows->addWidget(card);
    }
    rows->addStretch();
    auto *scroll = new QScrollArea(box);
    scroll->setWidget(list);
    scroll->setWidgetResizable(true);
    scroll->setFixedHeight(300);
    scroll->setFrameShape(QFrame::NoFrame);
    lay->addWidget(scroll);
    auto *actions = new QHBoxLayout;
    actions->addStretch();
    auto *closeB = new QPushButton(QStringLiteral("CLOSE"), box);
    *closing = closeB;
    auto *discardAll = new QPushButton(QStringLiteral("DISCARD ALL"), box);
    discardAll->setStyleSheet(QStringLiteral("color: %1;").arg(kRedText.name()));
    auto *retryAll = new QPushButton(QStringLiteral("RETRY ALL"), box);
    int n = 0;
    for (auto *b : {closeB, discardAll, retryAll}) {
        b->setFlat(true);
        b->setAccessibleName(b->text());
        b->setObjectName(QStringLiteral("failedOpsAction%1").arg(n++));
        actions->addWidget(b);
    }
    lay->addLayout(actions);
    // It opens on CLOSE: on the first card's Discard, an Enter or Space meant for the dialog threw
    // that change away.
    closeB->setFocus(Qt::OtherFocusReason);
    QObject::connect(closeB, &QPushButton::clicked, box, [box] { KitModal::close(box, QStringLiteral("close")); });
    QObject::connect(discardAll, &QPushButton::clicked, box, [box] { KitModal::close(box, QStringLiteral("discard")); });
    QObject::connect(retryAll, &QPushButton::clicked, box, [box] { KitModal::close(box, QStringLiteral("retry")); });
    KitModal::Options o;
    o.maxWidth = 520;
    // The changes listed are this session's at this school, and so is the word on what became of
    // them: after a sign-out, another sign-in or another school chosen meanwhile, nothing is said.
    const SentFor sent = SentFor::now();
    const QString choice = (co_await KitModal::show(box, o)).toString();
    auto *queue = Di::tryFind<OfflineQueueManager>();
    if (!queue || !sent.unchanged())
        co_return;
    if (choice == QLatin1String("discard")) {
        queue->clearFailedOperations(listed);
        snack(QStringLiteral("Cleared"), QStringLiteral("All failed operations discarded"), 0xE6FF9800);
    } else if (choice == QLatin1String("retry")) {
        const Json r = co_await queue->retryFailedOperations(listed);
        if (!sent.unchanged())
            co_return;
        const int ok = OfflineQueueManager::countIn(r, "succeeded");
        const int bad = OfflineQueueManager::countIn(r, "failed");
        if (bad == 0 && ok > 0)
            snack(QStringLiteral("Success"), QStringLiteral("All operations saved successfully!"), 0xE64CAF50);
        else if (ok > 0)
            snack(QStringLiteral("Partial Success"), QString::number(ok) + QStringLiteral(" saved, ") + QString::number(bad) +
                                                          QStringLiteral(" still failed"), 0xE6FF9800);
        // Nothing saved is said too: the dialog closed, and silence read as a retry that never ran.
        else if (bad > 0)
            snack(QStringLiteral("Retry Failed"), QStringLiteral("0 saved, ") + QString::number(bad) + QStringLiteral(" still failed"),
                  0xE6F44336);
        else if (TypeUtil::field(r, "success") == Json(false)) {
            const Json &m = TypeUtil::field(r, "message");
            // A run already going takes them up when it ends (the queue follows it with another).
            const QString why = m.is_string() && jsonString(m) != QLatin1String("Sync already in progress")
                                    ? jsonString(m)
                                    : QStringLiteral("They will be sent when the sync in progress ends");
            snack(QStringLiteral("Not Sent"), why, 0xE6FF9800);
        } else if (overtaken > 0) {
            // Every change listed was one not to be sent again: the dialog closed with nothing sent.
            snack(QStringLiteral("Not Sent"),
                  QStringLiteral("No failed operations to retry: ") +
                      (overtaken == 1 ? QStringLiteral("a newer change of this record was saved after it")
                                      : QStringLiteral("a newer change of each of these records was saved after it")),
                  0xE6FF9800);
        }
    }
}
