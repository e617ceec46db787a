#pragma once
// The labelled text field of the kit's forms: a white box whose 2-px border tells the field's
// state (grey read-only, red empty once the user has typed in it or its form was checked, else
// blue), an icon tile at its left, the caller's text controller inside, optional date picking on
// tap and an optional tappable part at its right. Its height does not change as text comes and
// goes. Enter moves to the form's next field or presses its main button (kit_keyboard.h), once
// per press (a held Enter does not repeat it); a field without typing that acts on a tap (a date
// field, a chooser) acts on Enter or Space instead.
#include <QDate>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

#include "controllers/forms/k_text_controller.h"

class KClampedLabel;
class QLabel;
class QSpacerItem;
class QVBoxLayout;
class QLineEdit;
class QPlainTextEdit;

enum class KInputKind { Multiline, Text, Number, SignedNumber, DecimalNumber, Email, Phone, Url };

// Filters typed or pasted text (applied on every user change).
using KInputFilter = std::function<QString(const QString &)>;
KInputFilter digitsOnlyFilter();

struct KTextFieldOptions {
    KTextController *controller = nullptr;          // owned by the caller
    QString hintText{};                               // empty: the localised "Enter here"
    KInputKind keyboardType = KInputKind::Multiline;
    QList<KInputFilter> inputFormatters{};
    std::function<void(const QString &)> onChange{};  // every user change
    std::function<void()> onClick{};                  // every tap on the text area
    char16_t prefixIcon = 0xe745;                   // edit note
    QString prefixText{};                           // fixed text before the typed text ("R "), shown once the label floats
    bool removePrefix = false;
    bool readOnly = false;                          // grey and inert
    bool disbaleEditing = false;                    // no typing, taps still work
    bool required = false;
    bool selectDate = false;                        // a tap picks a date into the controller
    QWidget *suffixIcon = nullptr;                  // shown at the right end, taken over by the field
    std::function<void()> onSuffixTap{};
    std::function<QString(const QString &)> validator{}; // error text, or empty when valid
    std::optional<int> width{};
    bool masked = false;                            // password fields
    int minLines = 1;                               // multi-line input: the lines its box shows at least (up to five)
};

class KTextField : public QWidget {
    Q_OBJECT
public:
    explicit KTextField(const QString &label, KTextFieldOptions options = {}, QWidget *parent = nullptr);

    QString text() const;
    KTextController *controller() const { return m_ctrl; }
    // The title colour (border and floating label): grey read-only, red with an empty controller
    // once the field was edited or checked, else blue.
    QColor titleColor() const;
    // The form was checked (a submit): an empty field now shows as an error.
    void markChecked();
    QString hint() const;
    // New wording for the label and the hint (a language switch); the text typed stays.
    void setTexts(const QString &label, const QString &hintText);
    bool hasTextFocus() const { return m_focused; }
    int maxLines() const;
    // The editing widget (a line edit, or a plain text edit for multi-line input).
    QWidget *editor() const;
    // Runs the validator, shows its message under the box and returns it (empty when valid).
    QString validate();
    // A form's Save: validates each field, in the form's order; the first refused one takes the
    // keyboard, its message said with it (KitKeyboard::toRefusedField). True when none is refused.
    static bool validateForm(const QList<KTextField *> &fields);
    // A tap on the text area, as the mouse or the keyboard gives it.
    QCoro::Task<> handleTap();

    // Shows the date picker: earliest day firstDate (or the first of last month), initial day
    // firstDate when later than today (else today), latest day 1 January next year. Empty when cancelled.
    static QCoro::Task<std::optional<QDate>> selectDateTime(std::optional<QDate> firstDate = std::nullopt);
    using DatePicker = std::function<QCoro::Task<std::optional<QDate>>(QDate first, QDate initial, QDate last)>;
    // The date picker over the given days (the test picker when one is set). Empty when cancelled.
    static QCoro::Task<std::optional<QDate>> pickDate(QDate first, QDate initial, QDate last);
    // Replaces the picker (tests answer with the next date); null restores the calendar dialog.
    static void setDatePicker(DatePicker picker);

    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onUserEdit(const QString &text);
    void refresh();
    void fitLines(int width = -1); // -1: the editor's width now
    void setEditorText(const QString &text);

    QString m_label;
    KTextFieldOptions m_o;
    // The caller's controller can die before the field (a page's member controller dies before the
    // page's children, and the field still reacts to losing focus then).
    QPointer<KTextController> m_ctrl;
    bool m_ownController = false;
    bool m_focused = false;
    bool m_syncing = false;
    bool m_touched = false; // edited by the user or checked by its form
    QLineEdit *m_line = nullptr;
    QPlainTextEdit *m_multi = nullptr;
    QLabel *m_floatLabel = nullptr;
    // Empty and unfocused, the label's line is split above and below the text line, so the
    // label shown there stands in the middle of the box.
    QVBoxLayout *m_column = nullptr;
    QSpacerItem *m_restAbove = nullptr;
    QSpacerItem *m_restBelow = nullptr;
    QLabel *m_icon = nullptr;
    QWidget *m_tile = nullptr;
    KClampedLabel *m_error = nullptr;
    QLabel *m_prefixText = nullptr;
    QWidget *m_box = nullptr;
};
