/*
 * Keeps one table from watched objects to predicates that tell whether they hold unsaved input.
 * watch() fills the table and installs mayDismiss() as the navigator's guard; watchFields() builds
 * its predicate from a snapshot of the fields. any() asks the whole table, while holds() asks the
 * part of it under one widget, and from that answer mayDismiss() either lets the content go or
 * starts the discard question.
 */
#include "widgets/utils/unsaved_input.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QHash>
#include <QLineEdit>
#include <QObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QWidget>

#include "core/async.h"
#include "ui/navigator.h"
#include "widgets/dialogs/k_popup.h"
#include "widgets/kit_modal.h"

namespace unsaved_input_detail {
// inside() calls parent() on the keys, so an entry must not outlive its object; watch() removes it
// on destroyed().
QHash<QObject *, std::function<bool()>> &watched() {
    static QHash<QObject *, std::function<bool()>> pages;
    return pages;
}

bool inside(const QObject *o, const QObject *within) {
    for (; o; o = o->parent())
        if (o == within)
            return true;
    return false;
}

// What a field holds, as far as losing it matters.
QVariant held(const QWidget *field) {
    if (auto *e = qobject_cast<const QLineEdit *>(field))
        return e->text();
    if (auto *e = qobject_cast<const QPlainTextEdit *>(field))
        return e->toPlainText();
    if (auto *e = qobject_cast<const QTextEdit *>(field))
        return e->toPlainText();
    if (auto *c = qobject_cast<const QComboBox *>(field))
        return c->currentIndex();
    if (auto *b = qobject_cast<const QAbstractButton *>(field))
        return b->isChecked();
    // A field of the kit's: the text edit inside it.
    if (auto *e = field->findChild<QLineEdit *>())
        return e->text();
    if (auto *e = field->findChild<QPlainTextEdit *>())
        return e->toPlainText();
    // An empty value equals the empty one in the snapshot, so a widget with nothing to read does
    // not count as changed.
    return {};
}

QCoro::Task<> askDiscard(QPointer<QWidget> content) {
    QWidget *question = KPopup::leaveQuestion(
        QStringLiteral("Discard changes?"),
        QStringLiteral("You have changes that are not saved. If you close this now, they will be lost."),
        QStringLiteral("Keep Editing"), QStringLiteral("Discard Changes"), QStringLiteral("discardChanges"));
    // The form may be deleted while this waits, hence the QPointer taken by value and tested
    // afterwards. An empty answer converts to false and leaves the form open.
    const QVariant answer = co_await KitModal::show(question, {.dismissible = false, .escapeCloses = true});
    // Only the form asked about goes, and only while it is on top again.
    if (answer.toBool() && content)
        Navigator::instance().backFrom(content);
}
} // namespace unsaved_input_detail

namespace UnsavedInput {
void watch(QObject *page, std::function<bool()> has) {
    if (!page || !has)
        return;
    // A second watch() on the same object only replaces its predicate, as the removal is already
    // connected.
    if (!unsaved_input_detail::watched().contains(page))
        QObject::connect(page, &QObject::destroyed, [page] { unsaved_input_detail::watched().remove(page); });
    unsaved_input_detail::watched().insert(page, std::move(has));
    // Dialogs and sheets ask only about what is watched, so the guard is needed from the first watch on.
    Navigator::instance().setDismissGuard(&UnsavedInput::mayDismiss);
}

void watchFields(QWidget *form, const QList<QWidget *> &fields, std::function<bool()> settled) {
    QList<QPair<QPointer<QWidget>, QVariant>> opened;
    for (QWidget *f : fields)
        if (f)
            opened.append({QPointer<QWidget>(f), unsaved_input_detail::held(f)});
    watch(form, [opened, settled = std::move(settled)] {
        if (settled && settled())
            return false;
        // A field deleted since the snapshot is skipped. Only the value now counts, not the edits
        // on the way: "Ann" changed to "Anna" and back to "Ann" is no unsaved input.
        for (const auto &[field, value] : opened)
            if (field && unsaved_input_detail::held(field) != value)
                return true;
        return false;
    });
}

bool any() {
    for (const std::function<bool()> &has : std::as_const(unsaved_input_detail::watched()))
        if (has())
            return true;
    return false;
}

bool holds(const QObject *within) {
    if (!within)
        return false;
    const auto &all = unsaved_input_detail::watched();
    // The parent chain is checked first, so predicates of objects outside `within` are not run.
    for (auto it = all.cbegin(); it != all.cend(); ++it)
        if (unsaved_input_detail::inside(it.key(), within) && it.value()())
            return true;
    return false;
}

bool mayDismiss(QWidget *content) {
    if (!holds(content))
        return true;
    // The question runs on its own while false goes back at once and keeps the content open; a
    // later yes closes it through askDiscard().
    fireAndForget(unsaved_input_detail::askDiscard(QPointer<QWidget>(content)), QStringLiteral("Discard changes"));
    return false;
}
} // namespace UnsavedInput
