#pragma once
// The marks screens' dialogs: a titled form of labelled fields with a row of buttons, a
// confirmation, and the criterion options sheet. Each is a modal entry of the navigator; a tap
// outside (or Escape) closes it without an answer. Tests find them with KitModal::top<MarksDialog>().
// A button may carry the write it stands for: the dialog stays open with what was typed until
// the write is confirmed.
#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class QLineEdit;
class QPushButton;
namespace marks_dialog_detail {
struct Pending;
}

struct MarksDialogField {
    QString label;
    QString hint;
    QString initial;
    bool number = false;  // a numbers keyboard: digits, "." and "-" only
    QString objectName;
    bool required = false; // named in the refusal when left empty (see MarksDialogButton::accept)
};

// A button's refusal: the text said, and the field it is about (its index; -1: the first required
// field left empty, else a dialog's only field), which takes the keyboard with the text.
struct MarksRefusal {
    MarksRefusal(QString text = QString(), int field = -1) : text(std::move(text)), field(field) {}
    QString text;
    int field = -1;
};

struct MarksDialogButton {
    QString label;
    QString objectName;
    bool red = false;
    bool filled = false;
    // Asked before the dialog closes on this button: none lets it close; a text keeps it open
    // and is shown under the fields, and said to a screen reader (an empty text: a required field
    // is empty, and the text names the required fields left empty).
    std::function<std::optional<MarksRefusal>(const QStringList &values)> accept;
    // The write behind this button, run once `accept` lets the texts through. While it runs the
    // buttons are disabled; true closes the dialog on this button, false keeps it open as typed
    // (the write shows its own error).
    std::function<QCoro::Task<bool>(QStringList values)> confirmWrite;
    // A filled button's own colour (the brand blue when not given).
    QColor fill;
};

// What the dialog answered: the button pressed (-1 when dismissed) and the fields' texts as typed.
// A button with a write answers only once its write was confirmed, also when the dialog was
// dismissed while the write ran.
struct MarksDialogAnswer {
    int button = -1;
    QStringList values;
};

class MarksDialog : public QWidget {
    Q_OBJECT
public:
    MarksDialog(const QString &title, const QString &subtitle, QList<MarksDialogField> fields, QList<MarksDialogButton> buttons);

    static QCoro::Task<MarksDialogAnswer> ask(QString title, QString subtitle, QList<MarksDialogField> fields,
                                              QList<MarksDialogButton> buttons);
    // "Cancel" and a red "Delete": true when "Delete" was pressed.
    static QCoro::Task<bool> confirmDelete(QString title, QString message, QString deleteLabel = QStringLiteral("Delete"));
    // A bottom sheet of entries, under `title` when one is given (the sheet is said by it, else by
    // `said`); the index chosen, -1 when dismissed.
    static QCoro::Task<int> choose(QList<QPair<char16_t, QString>> entries, QString title = QString(), QString said = QString());

    QLineEdit *fieldEdit(int i) const { return m_edits.value(i); }
    QPushButton *button(int i) const { return m_buttons.value(i); }
    QPushButton *button(const QString &label) const;
    QStringList values() const;
    QString errorText() const;

private:
    void setWriting(bool writing);
    void showRefusal(const QString &text, int field = -1);
    // "Please fill in: ..." with the required fields left empty in `values`; "" when none is.
    QString missingText(const QStringList &values) const;

    QList<QLineEdit *> m_edits;
    QStringList m_required; // the labels of the required fields, "" for the others
    QList<QPushButton *> m_buttons;
    class QLabel *m_error = nullptr;
    std::shared_ptr<marks_dialog_detail::Pending> m_pending; // outlives the dialog: its answer and a write still running
};
