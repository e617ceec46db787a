/*
 * Builds the marks dialogs and turns a button press, or a dismissal, into the value their
 * coroutines return. A press takes a copy of the texts, passes it to the button's accept check,
 * then either closes at once or starts the button's write and stays open. The closing texts and
 * the write's progress live in a shared Pending, held by the dialog, its click handlers and ask(),
 * because the widgets are gone by the time ask() reads the answer. A refusal stays inside the
 * dialog: it is shown, announced and the keyboard moved to the field concerned.
 */
#include "views/marks/marks_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "core/async.h"
#include "widgets/kit_accessibility.h"
#include "widgets/kit_keyboard.h"
#include "widgets/kit_modal.h"
#include "widgets/style/material_icons.h"
#include "widgets/text/kit_text.h"
#include "widgets/utils/unsaved_input.h"

namespace marks_dialog_detail {
// What outlives the dialog's content: the texts it closed with and the write still running.
struct Pending {
    // Filled only when a button closes the dialog or its write succeeds, so it stays empty after a
    // plain dismissal.
    QStringList values;
    std::shared_ptr<KitModal::ConfirmedWrite> write = std::make_shared<KitModal::ConfirmedWrite>();
};

// A filled button ignores `red`, and one that is not filled ignores `fill`; an invalid colour, the
// default of QColor, selects the standard blue.
QString buttonStyle(bool red, bool filled, const QColor &fill) {
    if (filled)
        return QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 6px; padding: 6px 14px;"
                              " font-weight: 600; } QPushButton:focus { border: 2px solid #424242; }")
            .arg(fill.isValid() ? fill.name() : QStringLiteral("#3279B6"));
    return QStringLiteral("QPushButton { border: none; padding: 6px 14px; color: %1; font-weight: 600; }"
                          "QPushButton:focus { border: 1px solid #424242; border-radius: 6px; }")
        .arg(red ? QStringLiteral("#D32F2F") : QStringLiteral("#1565C0"));
}
} // namespace marks_dialog_detail

MarksDialog::MarksDialog(const QString &title, const QString &subtitle, QList<MarksDialogField> fields,
                         QList<MarksDialogButton> buttons)
    : m_pending(std::make_shared<marks_dialog_detail::Pending>()) {
    setObjectName(QStringLiteral("marksDialog"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#marksDialog { background: white; border-radius: 12px; }"));
    setMinimumWidth(340);
    setMaximumWidth(480);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(24, 20, 24, 16);
    col->setSpacing(10);
    auto *t = KitText::plainLabel(title);
    t->setObjectName(QStringLiteral("marksDialogTitle"));
    t->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 600; color: #212121;"));
    t->setWordWrap(true);
    col->addWidget(t);
    if (!subtitle.isEmpty()) {
        auto *s = KitText::plainLabel(subtitle);
        s->setObjectName(QStringLiteral("marksDialogText"));
        s->setWordWrap(true);
        s->setStyleSheet(QStringLiteral("font-size: 13px; color: #757575;"));
        col->addWidget(s);
    }
    for (const MarksDialogField &f : fields) {
        auto *label = new QLabel(f.label);
        label->setStyleSheet(QStringLiteral("font-size: 12px; color: #616161;"));
        auto *edit = new QLineEdit(f.initial);
        edit->setObjectName(f.objectName);
        edit->setPlaceholderText(f.hint);
        edit->setAccessibleName(f.label);
        edit->setMinimumHeight(34);
        // The pattern limits the characters (digits, comma, dot, minus), not their order: "1-2"
        // and an empty text pass too, and this class checks the number no further.
        if (f.number)
            edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral(R"([0-9.,\-]*)")), edit));
        else
            KitText::keepOneLine(edit); // a task's name pasted with a line break would be saved with it
        label->setBuddy(edit);
        col->addWidget(label);
        col->addWidget(edit);
        m_edits << edit;
        // Added for every field, so m_required and m_edits share their indexes. The label doubles
        // as the flag, which means a required field with an empty label counts as optional.
        m_required << (f.required ? f.label : QString());
    }
    m_error = KitText::plainLabel(QString());
    m_error->setObjectName(QStringLiteral("marksDialogError"));
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("font-size: 12px; color: #C62828;"));
    m_error->hide();
    col->addWidget(m_error);
    auto *row = new QHBoxLayout();
    row->addStretch(1);
    for (int i = 0; i < buttons.size(); ++i) {
        const MarksDialogButton &button = buttons[i];
        auto *b = new QPushButton(button.label);
        b->setObjectName(button.objectName);
        b->setAccessibleName(button.label);
        b->setCursor(Qt::PointingHandCursor);
        b->setMinimumHeight(34);
        b->setStyleSheet(marks_dialog_detail::buttonStyle(button.red, button.filled, button.fill));
        // Outside a QDialog this is off by default, and a focused QPushButton then answers to
        // Space but not to Enter.
        b->setAutoDefault(true);
        QPointer<MarksDialog> self(this);
        // The handler gets its own copies, since `buttons` is gone once the constructor returns.
        auto accept = button.accept;
        auto write = button.confirmWrite;
        auto pending = m_pending;
        connect(b, &QPushButton::clicked, this, [self, i, accept, write, pending] {
            // One write at a time: a press that arrives while one is running is dropped, also if
            // it comes from another button.
            if (!self || pending->write->running)
                return;
            // Taken once, so the texts checked, written and returned are the same even if a field
            // is edited while the write runs.
            const QStringList values = self->values();
            if (accept) {
                if (const auto refusal = accept(values)) {
                    // A refusal without a text gets the list of empty required fields. If that is
                    // empty as well, the error line is hidden and the dialog merely stays open.
                    self->showRefusal(refusal->text.isEmpty() ? self->missingText(values) : refusal->text, refusal->field);
                    return;
                }
            }
            if (write) {
                self->m_error->hide();
                self->setWriting(true);
                // On success the texts are stored even if the dialog was dismissed meanwhile,
                // because ask() still returns them. The buttons are touched only while the dialog
                // exists.
                const auto settled = [self, pending, values](bool ok) {
                    if (ok)
                        pending->values = values;
                    if (self)
                        self->setWriting(false);
                };
                // Started without waiting, so the click handler returns at once. The button's
                // index goes along as the answer to close with.
                fireAndForget(KitModal::runConfirmedWrite(pending->write, self.data(), write(values), i, settled),
                              QStringLiteral("marks dialog write"));
                return;
            }
            // Stored before closing, as ask() reads the texts from `pending` once the dialog has
            // closed.
            pending->values = values;
            KitModal::close(self, i);
        });
        row->addWidget(b);
        m_buttons << b;
    }
    col->addLayout(row);
    // Enter in a field presses the dialog's own action (Add, Save), as a dialog's default button
    // would; the keyboard stays in the field, so a refusal can be corrected at once.
    for (int i = 0; i < buttons.size(); ++i)
        if (buttons[i].filled) {
            // m_buttons was filled in the order of `buttons`, so the index fits both. The loop
            // ends at the first filled button: with Cancel plain and Save filled, Enter in any
            // field presses Save.
            QPushButton *action = m_buttons[i];
            for (QLineEdit *edit : std::as_const(m_edits))
                connect(edit, &QLineEdit::returnPressed, action, [action] {
                    if (action->isEnabled())
                        action->click();
                });
            break;
        }
    if (!m_edits.isEmpty())
        m_edits.first()->setFocus();
    // Escape or a click outside asks before what was typed goes (a write on its way is waited for).
    UnsavedInput::watchFields(this, QList<QWidget *>(m_edits.begin(), m_edits.end()),
                              [pending = m_pending] { return pending->write->running; });
}

// Compares the whole visible text and returns the first match, or null when no button carries it.
QPushButton *MarksDialog::button(const QString &label) const {
    for (QPushButton *b : m_buttons)
        if (b->text() == label)
            return b;
    return nullptr;
}

// Only the buttons are blocked; the fields can still be edited, which does not affect the copy
// already handed to the write.
void MarksDialog::setWriting(bool writing) {
    for (QPushButton *b : m_buttons)
        b->setEnabled(!writing);
}

// Without a word Add or Save seemed to do nothing, and a screen reader said nothing either.
void MarksDialog::showRefusal(const QString &text, int field) {
    m_error->setText(text);
    m_error->setVisible(!text.isEmpty());
    if (text.isEmpty())
        return;
    KitAccessibility::announce(m_error);
    // The field to put right takes the keyboard: the one the refusal names (a maximum or weight
    // out of range), else the first required one left empty, else a dialog's only field.
    QLineEdit *refused = m_edits.value(field, m_edits.size() == 1 ? m_edits.first() : nullptr);
    // Searches only when no field was named, so a named one is kept. With field -1, a filled
    // required Name and an empty required Total, the second field is chosen.
    for (int i = 0; field < 0 && i < m_required.size() && i < m_edits.size(); ++i)
        if (!m_required[i].isEmpty() && m_edits[i]->text().trimmed().isEmpty()) {
            refused = m_edits[i];
            break;
        }
    if (refused)
        KitKeyboard::toRefusedField(refused, text);
}

// Spaces alone count as empty. Required fields "Name" holding two spaces and "Total" holding
// nothing give "Please fill in: Name, Total".
QString MarksDialog::missingText(const QStringList &values) const {
    QStringList empty;
    for (int i = 0; i < m_required.size() && i < values.size(); ++i)
        if (!m_required[i].isEmpty() && values[i].trimmed().isEmpty())
            empty << m_required[i];
    return empty.isEmpty() ? QString() : QStringLiteral("Please fill in: ") + empty.join(QStringLiteral(", "));
}

// isHidden() reports the label's own state, so the text is found even before the dialog is on
// screen, where isVisible() would be false.
QString MarksDialog::errorText() const { return m_error->isHidden() ? QString() : m_error->text(); }

QStringList MarksDialog::values() const {
    QStringList out;
    for (QLineEdit *e : m_edits)
        out << e->text();
    return out;
}

// The arguments are taken by value because the coroutine is suspended while the dialog is open and
// a caller's temporaries could be gone by then.
QCoro::Task<MarksDialogAnswer> MarksDialog::ask(QString title, QString subtitle, QList<MarksDialogField> fields,
                                                QList<MarksDialogButton> buttons) {
    auto *d = new MarksDialog(title, subtitle, std::move(fields), std::move(buttons));
    // The texts are kept when a button closes the dialog; the content is gone afterwards.
    const auto pending = d->m_pending;
    KitModal::Options o;
    o.escapeCloses = true;
    o.maxWidth = 480;
    const QVariant shown = co_await KitModal::show(d, o);
    // Dismissing the dialog does not cancel a running write, so its outcome is awaited before the
    // answer is settled; a success then still counts as that button.
    const QVariant answer = co_await KitModal::answerAfterWrite(pending->write, shown);
    MarksDialogAnswer out;
    // -1 marks a dismissal. The values are then an empty list, not one empty text per field, so
    // callers should test the button before indexing them.
    out.button = answer.isValid() ? answer.toInt() : -1;
    out.values = pending->values;
    co_return out;
}

QCoro::Task<bool> MarksDialog::confirmDelete(QString title, QString message, QString deleteLabel) {
    // The order matters: Cancel answers 0 and the delete button 1, which is the number compared
    // below. Escape gives -1 and so also counts as no.
    QList<MarksDialogButton> buttons{{QStringLiteral("Cancel"), QStringLiteral("marksDialogCancel")},
                                     {deleteLabel, QStringLiteral("marksDialogDelete"), true}};
    const QList<MarksDialogField> noFields;
    const MarksDialogAnswer a = co_await ask(title, message, noFields, buttons);
    co_return a.button == 1;
}

QCoro::Task<int> MarksDialog::choose(QList<QPair<char16_t, QString>> entries, QString title, QString said) {
    auto *sheet = new QWidget();
    sheet->setObjectName(QStringLiteral("marksOptionsSheet"));
    sheet->setAccessibleName(said);
    sheet->setAttribute(Qt::WA_StyledBackground);
    sheet->setStyleSheet(QStringLiteral("#marksOptionsSheet { background: white; }"));
    auto *col = new QVBoxLayout(sheet);
    col->setContentsMargins(8, 12, 8, 12);
    if (!title.isEmpty()) {
        // A visible title replaces `said` as the spoken name, so the sheet is announced by the
        // words it shows.
        sheet->setAccessibleName(title);
        QLabel *heading = KitText::plainLabel(title);
        heading->setObjectName(QStringLiteral("marksOptionsTitle"));
        heading->setStyleSheet(QStringLiteral("font-weight: 700; font-size: 16px; padding: 0 10px 4px 10px;"));
        col->addWidget(heading);
    }
    for (int i = 0; i < entries.size(); ++i) {
        auto *b = new QPushButton(entries[i].second);
        b->setObjectName(QStringLiteral("marksOption%1").arg(i));
        b->setAccessibleName(entries[i].second);
        b->setIcon(MaterialIcons::icon(entries[i].first, QColor(0x42, 0x42, 0x42), 22));
        b->setStyleSheet(QStringLiteral("QPushButton { text-align: left; border: none; padding: 10px; font-size: 15px; }"
                                        "QPushButton:focus { background: #EEEEEE; }"));
        QPointer<QWidget> s(sheet);
        QObject::connect(b, &QPushButton::clicked, sheet, [s, i] { KitModal::close(s, i); });
        col->addWidget(b);
    }
    KitModal::Options o;
    o.sheet = true;
    o.escapeCloses = true;
    const QVariant answer = co_await KitModal::show(sheet, o);
    // 0 is a real answer, the first entry, so a caller must compare with -1 rather than test for
    // zero.
    co_return answer.isValid() ? answer.toInt() : -1;
}
