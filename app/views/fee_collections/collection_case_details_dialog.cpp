#include "views/fee_collections/collection_case_details_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "controllers/fee_collections/collections_controller.h"
#include "core/async.h"
#include "utils/fee_collections/collection_labels.h"
#include "utils/money/money_format.h"
#include "views/accounting/accounting_ui.h"
#include "views/fee_collections/collections_ui.h"
#include "widgets/kit_keyboard.h"
#include "widgets/kit_modal.h"
#include "widgets/style/app_style.h"
#include "widgets/utils/unsaved_input.h"

namespace collection_case_details_dialog_detail {
const QColor kMuted(0xFF757575);

char16_t activityIcon(const QString &type) {
    if (type == QLatin1String("email"))
        return 0xe0be;
    if (type == QLatin1String("call"))
        return 0xe0b0;
    if (type == QLatin1String("meeting"))
        return 0xe7fb;
    if (type == QLatin1String("payment"))
        return 0xe870;
    if (type == QLatin1String("escalation"))
        return 0xe5d8;
    return 0xe89c; // note
}

QWidget *activityCard(const CollectionActivity &a) {
    auto *w = new QFrame;
    w->setObjectName(QStringLiteral("activityCard"));
    w->setStyleSheet(QStringLiteral("QFrame#activityCard { background: #FAFAFA; border-radius: 6px; }"));
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(10, 8, 10, 8);
    l->setSpacing(4);
    auto *top = new QHBoxLayout;
    top->addWidget(AccountingUi::icon(activityIcon(a.activityType), 16, QColor(0xFF3279B6)));
    top->addWidget(AccountingUi::text(a.getActivityTypeDisplay(), 13, 700), 1);
    if (!a.activityDate.isEmpty())
        top->addWidget(AccountingUi::text(CollectionLabels::dateOrText(a.activityDate, QStringLiteral("MMM dd, HH:mm")), 11, 400,
                                          KitColors::mutedText)); // on the card's grey, not the dialog's white
    l->addLayout(top);
    if (!a.description.isEmpty()) {
        QLabel *d = AccountingUi::text(a.description, 13);
        d->setWordWrap(true);
        l->addWidget(d);
    }
    if (!a.performedBy.isNull()) {
        QLabel *by = AccountingUi::text(QStringLiteral("By: ") + a.performedBy, 11, 400, KitColors::mutedText);
        // On further lines: held on one, a long name made the activities wider than the dialog,
        // cutting the activity's date and the note field behind a sideways scroll bar.
        by->setWordWrap(true);
        QFont f = by->font();
        f.setItalic(true);
        by->setFont(f);
        l->addWidget(by);
    }
    return w;
}
} // namespace collection_case_details_dialog_detail

CollectionCaseDetailsDialog::CollectionCaseDetailsDialog(CollectionCase c, std::function<void()> onAdded, QWidget *parent)
    : QWidget(parent), m_case(std::move(c)), m_onAdded(std::move(onAdded)) {
    using namespace collection_case_details_dialog_detail;
    setObjectName(QStringLiteral("collectionCaseDialog"));
    auto *body = new QWidget;
    auto *bl = new QVBoxLayout(body);
    bl->setContentsMargins(0, 0, 0, 0);
    bl->setSpacing(2);
    const QString invoice = m_case.invoiceNumber.isNull() ? QStringLiteral("N/A") : m_case.invoiceNumber;
    bl->addWidget(CollectionsUi::detailRow(QStringLiteral("Invoice"), invoice, 100));
    bl->addWidget(CollectionsUi::detailRow(QStringLiteral("Stage"), m_case.getStageDisplay(), 100));
    bl->addWidget(CollectionsUi::detailRow(QStringLiteral("Status"), m_case.getStatusDisplay(), 100));
    bl->addWidget(CollectionsUi::detailRow(QStringLiteral("Balance Due"),
                                           MoneyFormat{.space = false, .grouping = false}.format(m_case.balanceDue), 100));
    if (!m_case.assignedTo.isNull())
        bl->addWidget(CollectionsUi::detailRow(QStringLiteral("Assigned To"), m_case.assignedTo, 100));
    if (!m_case.notes.isEmpty())
        bl->addWidget(CollectionsUi::detailRow(QStringLiteral("Notes"), m_case.notes, 100));
    bl->addSpacing(10);
    bl->addWidget(AccountingUi::text(QStringLiteral("Activities"), 15, 700));
    if (!m_case.activities || m_case.activities->isEmpty()) {
        QLabel *none = AccountingUi::text(QStringLiteral("No activities recorded"), 13, 400, kMuted);
        none->setObjectName(QStringLiteral("noActivities"));
        bl->addWidget(none);
    } else {
        for (const CollectionActivity &a : *m_case.activities)
            bl->addWidget(activityCard(a));
    }
    bl->addSpacing(10);
    bl->addWidget(AccountingUi::text(QStringLiteral("Add Activity"), 15, 700));
    m_note = new QPlainTextEdit;
    m_note->setObjectName(QStringLiteral("activityNote"));
    m_note->setAccessibleName(QStringLiteral("Add Activity"));
    m_note->setPlaceholderText(QStringLiteral("Enter note or activity details..."));
    m_note->setTabChangesFocus(true);
    m_note->setFixedHeight(m_note->fontMetrics().lineSpacing() * 3 + 16);
    bl->addWidget(m_note);
    QWidget *scroll = CollectionsUi::dialogScroll(body, 540);
    // Above the note lie only texts: from the keyboard the note was all Tab reached, and the
    // activities it scrolled away could not be brought back. The body takes the focus itself and
    // scrolls with the arrow and page keys.
    scroll->setObjectName(QStringLiteral("caseDetailsScroll"));
    scroll->setProperty("kitScrollFocus", true);
    scroll->setFocusPolicy(Qt::StrongFocus);
    scroll->setAccessibleName(QStringLiteral("Case details"));

    auto *close = new QPushButton(QStringLiteral("Close"));
    close->setObjectName(QStringLiteral("caseClose"));
    close->setAccessibleName(QStringLiteral("Close"));
    m_add = new QPushButton(QStringLiteral("Add Note"));
    m_add->setObjectName(QStringLiteral("caseAddNote"));
    m_add->setAccessibleName(QStringLiteral("Add Note"));
    QWidget *content = AccountingUi::dialog(
        AccountingUi::text(QStringLiteral("Collection Case #") + QString::number(m_case.caseId), 18, 700), scroll, {close, m_add}, 480);
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(content);
    // Close, Escape and a click outside ask before a note typed and not added goes.
    connect(close, &QPushButton::clicked, this, [this] { KitModal::dismiss(this); });
    connect(m_add, &QPushButton::clicked, this, [this] { fireAndForget(addActivity(), QStringLiteral("add collection note")); });
    UnsavedInput::watchFields(this, {m_note}, [this] { return m_submitting; });
}

QCoro::Task<> CollectionCaseDetailsDialog::addActivity() {
    QPointer alive(this);
    if (m_submitting)
        co_return;
    const QString text = m_note->toPlainText();
    if (text.trimmed().isEmpty())
        co_return;
    m_submitting = true;
    // Pressed from the keyboard, the button going off handed the keyboard on, back into the note,
    // where the next Space typed; it waits on the dialog and is back on the button after a failure.
    KitKeyboard::setOffKeepingKeyboard(m_add, true, this);
    CollectionsUi::setButtonBusy(m_add, true, QStringLiteral("Add Note"));
    KitModal::setBusy(this, true); // stays to tell the note's outcome and reload the case list
    // Close still closes the dialog while the note is out: the cases are read again all the same
    // once it may be on the case.
    const auto reload = m_onAdded;
    const CollectionsController::NoteResult result = co_await CollectionsController::addNote(m_case.caseId, text, this);
    const bool mayBeAdded = result == CollectionsController::NoteResult::Added || result == CollectionsController::NoteResult::Unknown;
    if (!alive) {
        if (mayBeAdded && reload)
            reload();
        co_return;
    }
    KitModal::setBusy(this, false);
    m_submitting = false;
    KitKeyboard::setOffKeepingKeyboard(m_add, false, this);
    CollectionsUi::setButtonBusy(m_add, false, QStringLiteral("Add Note"));
    if (result == CollectionsController::NoteResult::LeftBehind) {
        KitModal::close(this); // the last school's case: no second note goes out under this school
        co_return;
    }
    // No reply in time: the dialog's activities were read before the note went out and cannot show
    // whether it landed, so it closes and the cases are read again rather than offer a second send.
    if (!mayBeAdded)
        co_return;
    m_note->clear();
    KitModal::close(this);
    if (reload)
        reload();
}
