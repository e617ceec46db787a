/*
 * Builds the widgets the fee administration pages share and runs the modal and reply handling
 * around them. ListPanel switches one stack between loading, empty, rows and failed, and carries
 * the keyboard focus over a reload: showLoading records the focused button and showRows gives
 * focus back once the new cards are in. FormSheet only emits its Cancel and Save signals;
 * connectSheet turns them into a close and a callback, while showSheet waits for the modal to end.
 * succeededReply awaits a backend call and hands back the reply only on success, telling most
 * other outcomes through notice.
 */
#include "views/fee_admin/fee_admin_ui.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <utility>

#include "core/toaster.h"
#include "widgets/builders/app_bar_page.h"
#include "views/fee_admin/fee_admin_replies.h"
#include "widgets/kit_keyboard.h"
#include "widgets/kit_modal.h"
#include "widgets/static/load_failed_view.h"
#include "widgets/static/loading_indicator.h"
#include "widgets/style/material_icons.h"
#include "widgets/text/k_wrap_label.h"
#include "widgets/utils/layout_reset.h"

namespace fee_admin_ui_detail {
constexpr quint32 kLightGreen = 0xFFC8E6C9; // green shade 100
constexpr quint32 kDarkGreen = 0xFF1B5E20;  // green shade 900
constexpr quint32 kLightRed = 0xFFFFCDD2;   // red shade 100
constexpr quint32 kDarkRed = 0xFFB71C1C;    // red shade 900

// Appended to the style of textButton, whose "border: none" would otherwise leave no border to
// mark keyboard focus.
const QString kFocus = QStringLiteral("QPushButton:focus { border: 1px solid #424242; border-radius: 6px; }");
} // namespace fee_admin_ui_detail

// The position also decides stacking: a bottom notice is stacked, a top one is not. Both stay for
// three seconds.
void FeeAdminUi::titledNotice(const QString &title, const QString &message, bool isError, Where where) {
    using namespace fee_admin_ui_detail;
    Toaster::post({.title = title, .message = message, .argb = isError ? kLightRed : kLightGreen,
                   .position = where == Where::Top ? ToastRequest::Position::Top : ToastRequest::Position::Bottom,
                   .durationMs = 3000, .textArgb = isError ? kDarkRed : kDarkGreen, .stacked = where == Where::Bottom});
}

void FeeAdminUi::notice(const QString &message, bool isError, Where where) {
    titledNotice(isError ? QStringLiteral("Error") : QStringLiteral("Success"), message, isError, where);
}

// The colour goes into the style sheet through color.name(), which has the form #RRGGBB, so an
// alpha value in `color` is lost. Callers may append to the returned label's style sheet, as
// ListPanel does for its italic title.
QLabel *FeeAdminUi::text(const QString &s, int px, const QColor &color, int weight) {
    auto *l = new KWrapLabel(s); // a long word of a record (a reference, an address) breaks at the line's end
    l->setWordWrap(true);
    // Record text is shown literally; with Qt's automatic format, a name holding tags could be
    // rendered as rich text.
    l->setTextFormat(Qt::PlainText);
    l->setStyleSheet(QStringLiteral("color: %1; font-size: %2px; font-weight: %3;").arg(color.name()).arg(px).arg(weight));
    return l;
}

// An `icon` of 0 means no icon. The object name matters beyond styling: ListPanel finds a card's
// button again by it after a reload, and a button without a name is not remembered.
QPushButton *FeeAdminUi::textButton(const QString &label, char16_t icon, const QColor &color, const QString &objectName) {
    auto *b = new QPushButton(label);
    b->setObjectName(objectName);
    b->setAccessibleName(label);
    b->setCursor(Qt::PointingHandCursor);
    if (icon)
        b->setIcon(MaterialIcons::icon(icon, color, 18));
    b->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 4px 10px; color: %1; font-weight: 600; }").arg(color.name()) +
                     fee_admin_ui_detail::kFocus);
    return b;
}

QLabel *FeeAdminUi::chip(const QString &s, const QColor &background, const QColor &foreground) {
    auto *l = new QLabel(s);
    l->setTextFormat(Qt::PlainText);
    // The background keeps its alpha through HexArgb, so a translucent chip colour works; the
    // foreground is written without alpha.
    l->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 10px; padding: 2px 8px; font-size: 12px;")
                         .arg(background.name(QColor::HexArgb), foreground.name()));
    return l;
}

QPushButton *FeeAdminUi::addButton(const QString &accessibleName) {
    auto *b = new QPushButton();
    b->setObjectName(QStringLiteral("feeAdminAdd"));
    b->setAccessibleName(accessibleName);
    b->setToolTip(accessibleName);
    b->setIcon(MaterialIcons::icon(MaterialIcons::add, Qt::white, 20));
    b->setFixedSize(36, 36);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { background: #2196F3; border-radius: 18px; }"
                                    "QPushButton:focus { border: 2px solid #0D47A1; }"));
    return b;
}

// The object name is also the style sheet's id selector, which keeps the border and white
// background on the card itself instead of spreading them to the widgets inside. It must therefore
// be a non-empty name that is valid in a selector. The layout makes `content` a child of the card.
QWidget *FeeAdminUi::card(QWidget *content, const QString &objectName) {
    auto *f = new QWidget();
    f->setObjectName(objectName);
    f->setAttribute(Qt::WA_StyledBackground);
    f->setStyleSheet(QStringLiteral("#%1 { background: white; border: 1px solid #E0E0E0; border-radius: 10px; }").arg(objectName));
    auto *l = new QVBoxLayout(f);
    l->setContentsMargins(12, 12, 12, 12);
    l->addWidget(content);
    return f;
}

FeeAdminUi::ListPanel::ListPanel(const QString &heading, char16_t emptyIcon, const QString &emptyTitle,
                                 const QString &emptyLine, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("feeAdminPanel"));
    // A QWidget subclass does not paint a style sheet background by itself; this attribute makes
    // it do so.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#feeAdminPanel { background: white; border-radius: 12px; }"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(16, 16, 16, 16);
    col->addWidget(text(heading, 18, QColor(0x21, 0x21, 0x21), 700));
    m_stack = new QStackedWidget();
    auto *loading = new QWidget();
    auto *lc = new QVBoxLayout(loading);
    lc->addWidget(new LoadingIndicator(32), 0, Qt::AlignCenter);
    auto *empty = new QWidget();
    empty->setObjectName(QStringLiteral("feeAdminEmpty"));
    auto *ec = new QVBoxLayout(empty);
    ec->addWidget(MaterialIcons::label(emptyIcon, 64, QColor(0x9E, 0x9E, 0x9E)), 0, Qt::AlignCenter);
    auto *t = text(emptyTitle, 16, QColor(0x75, 0x75, 0x75));
    t->setStyleSheet(t->styleSheet() + QStringLiteral(" font-style: italic;"));
    t->setAlignment(Qt::AlignCenter);
    ec->addWidget(t);
    auto *line = text(emptyLine, 13, QColor(0x75, 0x75, 0x75));
    line->setAlignment(Qt::AlignCenter);
    ec->addWidget(line);
    m_rows = new QWidget();
    m_rowsLayout = new QVBoxLayout(m_rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(10);
    // The order fixes the page numbers used throughout the class: 0 loading, 1 empty, 2 rows. The
    // failed view is added later, behind these, so it does not shift them.
    m_stack->addWidget(loading);
    m_stack->addWidget(empty);
    m_stack->addWidget(m_rows);
    m_stack->setCurrentIndex(1);
    col->addWidget(m_stack);
}

// Focus is recorded before the page switch, because hiding the rows makes Qt move the focus away
// from the pressed button and its row could no longer be told.
void FeeAdminUi::ListPanel::showLoading() {
    holdFocus(window()->focusWidget());
    m_stack->setCurrentIndex(0);
}

// Remembers which button of which card had the keyboard, so that returnFocus can find its
// counterpart among the rebuilt cards. Focus outside the rows, or on an unnamed control, is left
// alone. A second showLoading before the rows arrive keeps the first record, since the focus is
// then on the panel itself and not inside m_rows.
void FeeAdminUi::ListPanel::holdFocus(QWidget *pressed) {
    if (!pressed || !m_rows->isAncestorOf(pressed) || pressed->objectName().isEmpty())
        return;
    for (int i = 0; i < m_rowsLayout->count(); ++i) {
        QWidget *row = m_rowsLayout->itemAt(i)->widget();
        if (row && row->isAncestorOf(pressed)) {
            // Three things are kept since the card may be replaced: the button's name, the row's
            // key and its position. For a button in the third card the position is 2, used when
            // the key is not found again.
            m_held = HeldFocus{pressed->objectName(), row->property("feeAdminRowKey").toString(), i};
            setFocus(Qt::OtherFocusReason); // waits here while the rows are out of sight
            return;
        }
    }
}

void FeeAdminUi::ListPanel::returnFocus() {
    // Taking the record out clears it even when the focus is not moved, so an old record cannot
    // pull the keyboard back after a later load.
    const std::optional<HeldFocus> held = std::exchange(m_held, std::nullopt);
    // Not when the keyboard has gone on elsewhere meanwhile.
    if (!held || window()->focusWidget() != this)
        return;
    QList<QWidget *> rows;
    for (int i = 0; i < m_rowsLayout->count(); ++i)
        if (QWidget *row = m_rowsLayout->itemAt(i)->widget())
            rows << row;
    QWidget *row = nullptr;
    // The key finds the same record even if the backend's order changed. An empty key matches
    // nothing, as otherwise cards without one would all seem to be the same row.
    for (QWidget *r : rows)
        if (!held->key.isEmpty() && r->property("feeAdminRowKey").toString() == held->key)
            row = r;
    // The record is gone, for instance deleted: the card now at its position is taken, or the last
    // one. With position 2 and two cards left, min(2, 1) picks the card at 1.
    if (!row && !rows.isEmpty())
        row = rows.value(std::min<int>(held->row, int(rows.size()) - 1));
    // With no cards left the focus goes to the control given through setEmptyFocus. When cards
    // exist but the chosen one has no button of that name, the focus stays on the panel.
    QWidget *to = row ? row->findChild<QWidget *>(held->button) : nullptr;
    if (!to && rows.isEmpty())
        to = m_emptyFocus;
    if (to)
        to->setFocus(Qt::OtherFocusReason);
}
bool FeeAdminUi::ListPanel::isShowingLoading() const { return m_stack->currentIndex() == 0; }
bool FeeAdminUi::ListPanel::isShowingEmpty() const { return m_stack->currentIndex() == 1; }
bool FeeAdminUi::ListPanel::isShowingFailed() const { return m_failed && m_stack->currentWidget() == m_failed; }

// The view is built on the first failure and reused after that. Its button calls whatever m_retry
// holds when pressed, so a later call can replace the callback without rebuilding the view, and
// setMessage brings the text up to date.
void FeeAdminUi::ListPanel::showFailed(const QString &message, std::function<void()> retry) {
    m_retry = std::move(retry);
    if (!m_failed) {
        m_failed = new LoadFailedView(message, {.objectName = QStringLiteral("feeAdminLoadFailed"),
                                                .retryName = QStringLiteral("feeAdminRetry"),
                                                .onRetry = [this] {
                                                    if (m_retry)
                                                        m_retry();
                                                },
                                                .icon = true});
        m_stack->addWidget(m_failed);
    }
    m_failed->setMessage(message);
    m_stack->setCurrentWidget(m_failed);
    m_held.reset(); // Retry is the next control from here
}

// Puts the new cards in place of the old ones, with an empty list leading to the empty page. Focus
// is returned last because returnFocus searches the cards now in the layout and needs their page
// to be the visible one. The cards become children of the panel's row widget through the layout.
void FeeAdminUi::ListPanel::showRows(const QList<QWidget *> &rows) {
    LayoutReset::clear(m_rowsLayout);
    for (QWidget *w : rows)
        m_rowsLayout->addWidget(w);
    m_stack->setCurrentIndex(rows.isEmpty() ? 1 : 2);
    returnFocus();
}

FeeAdminUi::FormSheet::FormSheet(const QString &title, const QList<QWidget *> &column, const QString &saveLabel,
                                 QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("feeAdminSheet"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 8, 16, 16);
    auto *handle = new QWidget();
    handle->setFixedSize(40, 4);
    handle->setAttribute(Qt::WA_StyledBackground);
    handle->setStyleSheet(QStringLiteral("background: #BDBDBD; border-radius: 2px;"));
    outer->addWidget(handle, 0, Qt::AlignHCenter);
    auto *heading = text(title, 20, QColor(0x21, 0x21, 0x21), 700);
    heading->setObjectName(QStringLiteral("feeAdminSheetTitle"));
    outer->addWidget(heading);
    auto *body = new QWidget();
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    for (QWidget *w : column)
        col->addWidget(w);
    // Takes up the spare height, so that a short form stays at the top of the sheet.
    col->addStretch(1);
    // Only the form scrolls. Cancel and Save sit in the outer layout below it and stay in reach
    // when the fields do not fit the sheet's height.
    auto *scroll = new QScrollArea();
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);
    auto *row = new QHBoxLayout();
    m_cancel = new QPushButton(QStringLiteral("Cancel"));
    m_cancel->setObjectName(QStringLiteral("feeAdminSheetCancel"));
    m_cancel->setAccessibleName(QStringLiteral("Cancel"));
    m_cancel->setMinimumHeight(40);
    m_cancel->setStyleSheet(QStringLiteral("QPushButton { background: #9E9E9E; color: white; border: none; border-radius: 10px; }"
                                           "QPushButton:focus { border: 2px solid #424242; }"));
    m_save = new QPushButton(saveLabel);
    m_save->setObjectName(QStringLiteral("feeAdminSheetSave"));
    m_save->setAccessibleName(saveLabel);
    m_save->setMinimumHeight(40);
    m_save->setDefault(true);
    // The sheet is no dialog of Qt's, so the default button alone is not what Enter presses: Enter
    // goes from field to field and presses Save from the last one.
    KitKeyboard::setMainButton(m_save);
    m_save->setStyleSheet(QStringLiteral("QPushButton { background: #2196F3; color: white; border: none; border-radius: 10px; }"
                                         "QPushButton:focus { border: 2px solid #0D47A1; }"));
    row->addWidget(m_cancel, 1);
    row->addWidget(m_save, 1);
    outer->addLayout(row);
    // The sheet does not close itself on either button; whoever handles the signals decides, which
    // lets a refused form stay open.
    connect(m_cancel, &QPushButton::clicked, this, &FormSheet::cancelPressed);
    connect(m_save, &QPushButton::clicked, this, &FormSheet::savePressed);
}

// Gives true when the modal was closed with a result and false when it ended without one. As
// connectSheet closes with true for Cancel and Save alike, true means that a button ended the
// sheet, not that anything was saved.
QCoro::Task<bool> FeeAdminUi::showSheet(FormSheet *sheet, double heightFraction) {
    KitModal::Options o;
    o.sheet = true;
    o.heightFraction = heightFraction;
    o.escapeCloses = true;
    const QVariant closedBy = co_await KitModal::show(sheet, o);
    co_return closedBy.isValid();
}

// Does nothing for a null sheet or one that is not among the open modals, so callers need not
// track whether the sheet is still up.
void FeeAdminUi::closeSheet(FormSheet *sheet, const QVariant &result) {
    if (sheet && KitModal::openContents().contains(sheet))
        KitModal::close(sheet, result);
}

QCoro::Task<bool> FeeAdminUi::confirmDelete(QString title, QString message) {
    using namespace fee_admin_ui_detail;
    auto *d = new QWidget();
    d->setObjectName(QStringLiteral("feeAdminConfirm"));
    d->setAttribute(Qt::WA_StyledBackground);
    d->setStyleSheet(QStringLiteral("#feeAdminConfirm { background: white; border-radius: 12px; }"));
    d->setMinimumWidth(320);
    auto *col = new QVBoxLayout(d);
    col->setContentsMargins(24, 20, 24, 16);
    col->addWidget(text(title, 18, QColor(0x21, 0x21, 0x21), 700));
    auto *body = text(message, 14);
    body->setObjectName(QStringLiteral("feeAdminConfirmText"));
    col->addWidget(body);
    auto *row = new QHBoxLayout();
    row->addStretch(1);
    auto *cancel = textButton(QStringLiteral("CANCEL"), 0, QColor(0x15, 0x65, 0xC0), QStringLiteral("feeAdminConfirmCancel"));
    auto *remove = textButton(QStringLiteral("DELETE"), 0, QColor(0xD3, 0x2F, 0x2F), QStringLiteral("feeAdminConfirmDelete"));
    row->addWidget(cancel);
    row->addWidget(remove);
    col->addLayout(row);
    // The click handlers hold the dialog weakly and have it as their context, so they neither keep
    // it alive nor run once it is destroyed.
    QPointer<QWidget> dialog(d);
    QObject::connect(cancel, &QPushButton::clicked, d, [dialog] { KitModal::close(dialog, false); });
    QObject::connect(remove, &QPushButton::clicked, d, [dialog] { KitModal::close(dialog, true); });
    KitModal::Options o;
    o.escapeCloses = true;
    o.maxWidth = 460;
    const QVariant answer = co_await KitModal::show(d, o);
    // DELETE answers true and CANCEL false; a dialog ended without an answer leaves the variant
    // invalid and counts as no, so nothing is deleted by dismissing it.
    co_return answer.isValid() && answer.toBool();
}

namespace FeeAdminUi {
QVBoxLayout *sectionColumn(QWidget *section) {
    auto *col = new QVBoxLayout(section);
    col->setContentsMargins(16, 16, 16, 16);
    col->setSpacing(14);
    return col;
}

QWidget *divider() {
    auto *line = new QFrame();
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: #E0E0E0;"));
    return line;
}

// The icon keeps its place at the top while the text column takes the remaining width, so a long
// line wraps beside the icon.
QWidget *infoBox(const QString &iconName, const QColor &iconColor, const QString &title, const QString &line, const QColor &background) {
    auto *info = new QWidget();
    auto *ic = new QHBoxLayout(info);
    ic->addWidget(MaterialIcons::label(MaterialIcons::byName(iconName), 40, iconColor), 0, Qt::AlignTop);
    auto *it = new QVBoxLayout();
    it->addWidget(text(title, 16, QColor(0x21, 0x21, 0x21), 700));
    it->addWidget(text(line, 13, QColor(0x42, 0x42, 0x42)));
    ic->addLayout(it, 1);
    KRoundedContainerOptions io;
    io.color = background;
    return new KRoundedContainer(info, io);
}

QPushButton *sectionButton(const QString &label, const QString &objectName, const QString &iconName, const QString &fill,
                           const QString &disabledFill, const QString &focusBorder) {
    auto *b = new QPushButton(label);
    b->setObjectName(objectName);
    b->setAccessibleName(label);
    b->setIcon(MaterialIcons::icon(MaterialIcons::byName(iconName), Qt::white, 18));
    b->setMinimumHeight(44);
    // Off while its ring turns only so that it is not pressed twice: it keeps its fill meanwhile,
    // which its white words read on (the pale fill of an off button carries them at 2.5:1).
    b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 8px; }"
                                    "QPushButton:disabled { background: %2; }"
                                    "QPushButton[ringTurning=\"true\"]:disabled { background: %1; }"
                                    "QPushButton:focus { border: 2px solid %3; }")
                         .arg(fill, disabledFill, focusBorder));
    return b;
}

// Deletion waits for the event loop, so a panel can be dropped from a handler of one of its own
// buttons. The caller's pointer is cleared at once, and a second call does nothing.
void dropPanel(QWidget *&panel) {
    if (panel) {
        panel->deleteLater();
        panel = nullptr;
    }
}

// Wraps `body` and adds the result to `holder`, whose parent widget then owns it. The returned
// pointer can be kept for dropPanel.
QWidget *addPanel(QVBoxLayout *holder, QWidget *body, const QString &objectName, KRoundedContainerOptions options) {
    auto *panel = new KRoundedContainer(body, std::move(options));
    panel->setObjectName(objectName);
    holder->addWidget(panel);
    return panel;
}

// Ties the sheet's buttons to the page for as long as `context` lives. Both closes pass true,
// which is how showSheet tells a pressed button from a sheet that was dismissed with its input
// unfinished.
void connectSheet(FormSheet *sheet, QObject *context, std::function<bool()> accepted, std::function<void()> onCancel,
                  std::function<void()> onSave) {
    QPointer<FormSheet> s(sheet);
    QObject::connect(sheet, &FormSheet::cancelPressed, context, [s, onCancel] {
        closeSheet(s, true);
        onCancel();
    });
    QObject::connect(sheet, &FormSheet::savePressed, context, [s, accepted, onSave] {
        // The check comes before the close, so a refused form stays on screen with its input and
        // onSave is not called. Once accepted, the sheet is told to close before onSave runs.
        if (!accepted())
            return;
        closeSheet(s, true);
        onSave();
    });
}

void listPage(QWidget *page, const QString &pageTitle, const QString &heading, const QString &addName, std::function<void()> onAdd,
              ListPanel *panel) {
    auto *content = new QWidget();
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(16, 16, 16, 16);
    col->setSpacing(16);
    auto *header = new QHBoxLayout();
    header->addWidget(text(heading, 22, QColor(0x21, 0x21, 0x21), 700), 1);
    auto *add = addButton(addName);
    QObject::connect(add, &QPushButton::clicked, page, std::move(onAdd));
    header->addWidget(add);
    // When a reload leaves no cards, for instance after the last one was deleted, the keyboard
    // goes to the add button instead of being left on the panel.
    panel->setEmptyFocus(add);
    col->addLayout(header);
    col->addWidget(panel);
    col->addStretch(1);

    AppBarPage::fill(page, pageTitle, content);
}

// Returns the reply on success and nothing otherwise, so a caller need only test the result. The
// refusal text is the reply's own message or `refusedText`; an exception's text gets `errorPrefix`
// in front. Parameters are taken by value because the coroutine outlives the call that started it.
QCoro::Task<std::optional<Json>> succeededReply(QPointer<QObject> owner, QCoro::Task<Json> call, QString refusedText, QString errorPrefix,
                                                std::optional<SentFor> sender) {
    QString failure;
    try {
        const Json reply = co_await std::move(call);
        // The owner can be destroyed while the call is awaited, so it is tested after the wait,
        // and again in the handler for a call that threw. Without an owner the outcome is dropped
        // with no notice.
        if (!owner)
            co_return std::nullopt;
        // A success is handed back whatever `sender` says; that test applies to the notice only.
        if (FeeAdminReplies::succeeded(reply))
            co_return reply;
        if (FeeAdminReplies::refusalShown(reply))
            co_return std::nullopt;
        failure = FeeAdminReplies::messageOr(reply, refusedText);
    } catch (const std::exception &e) {
        if (!owner)
            co_return std::nullopt;
        failure = errorPrefix + QString::fromUtf8(e.what());
    }
    // Without a `sender` the notice is always shown. With one, it is shown only while stillHere()
    // holds, so a failure does not appear under a session or school chosen since.
    if (!sender || sender->stillHere())
        notice(failure, true);
    co_return std::nullopt;
}
} // namespace FeeAdminUi
