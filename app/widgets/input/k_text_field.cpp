#include "widgets/input/k_text_field.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QSpacerItem>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QResizeEvent>
#include <QTextBlock>
#include <QTextLayout>
#include <QVBoxLayout>

#include "core/async.h"
#include "core/clock.h"
#include "widgets/calendar/k_date_pickers.h"
#include "widgets/kit_accessibility.h"
#include "widgets/kit_env.h"
#include "widgets/kit_keyboard.h"
#include "widgets/style/app_style.h"
#include "widgets/text/k_clamped_label.h"
#include "widgets/text/k_elided_label.h"
#include "widgets/text/kit_text.h"

namespace k_text_field_detail {
KTextField::DatePicker &picker() {
    static KTextField::DatePicker p;
    return p;
}

// The calendar dialog: OK gives the chosen day, Cancel (or a click outside) nothing.
QCoro::Task<std::optional<QDate>> calendarDialog(QDate first, QDate initial, QDate last) {
    KDayDialogNames names;
    names.calendar = QStringLiteral("datePicker");
    return KDatePickers::pickDay(first, initial, last, std::move(names));
}
} // namespace k_text_field_detail

KInputFilter digitsOnlyFilter() {
    return [](const QString &s) {
        // A digit of another script (full-width ones pasted from a document, Arabic-Indic) is kept
        // as its ASCII digit: left as it was, the number read from the text was 0 or nothing.
        QString out;
        for (QChar c : s)
            if (c.isDigit() && c.digitValue() >= 0 && c.digitValue() <= 9)
                out.append(QChar(u'0' + c.digitValue()));
        return out;
    };
}

KTextField::KTextField(const QString &label, KTextFieldOptions options, QWidget *parent)
    : QWidget(parent), m_label(label), m_o(std::move(options)) {
    KitKeyboard::ensureInstalled();
    m_ctrl = m_o.controller;
    if (!m_ctrl) {
        m_ctrl = new KTextController({}, this);
        m_ownController = true;
    }
    if (m_o.keyboardType == KInputKind::Number)
        m_o.inputFormatters.prepend(digitsOnlyFilter());
    if (m_o.masked && m_o.keyboardType == KInputKind::Multiline)
        m_o.keyboardType = KInputKind::Text;

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(2);
    m_box = new QFrame(this);
    m_box->setObjectName("box");
    outer->addWidget(m_box);
    // A long message goes on to a second line at the field's width and is cut there (whole in its
    // tool tip and read whole): on one line it held the field, and its form, wider than the window.
    m_error = new KClampedLabel(QString(), 2, this);
    m_error->setObjectName("error");
    m_error->setStyleSheet("color: " + KitColors::css(KitColors::red) + "; font-size: 12px;");
    m_error->hide();
    outer->addWidget(m_error);

    auto *row = new QHBoxLayout(m_box);
    row->setContentsMargins(0, 2, 8, 2);
    row->setSpacing(0);
    if (!m_o.removePrefix) {
        auto *slot = new QWidget(m_box);
        slot->setFixedWidth(60);
        auto *slotLay = new QHBoxLayout(slot);
        slotLay->setContentsMargins(4, 0, 11, 0);
        m_tile = new QFrame(slot);
        m_tile->setObjectName("tile");
        m_tile->setFixedHeight(45);
        m_tile->setStyleSheet("#tile { background: " + KitColors::css(KitColors::withAlpha(KitColors::primary, 0.2)) +
                              "; border-radius: 8px; }");
        auto *tileLay = new QHBoxLayout(m_tile);
        tileLay->setContentsMargins(0, 0, 0, 0);
        m_icon = new QLabel(m_tile);
        m_icon->setObjectName("prefixIcon");
        m_icon->setAlignment(Qt::AlignCenter);
        m_icon->setFont(KitIcons::font(24));
        tileLay->addWidget(m_icon);
        slotLay->addWidget(m_tile);
        row->addWidget(slot);
    }
    auto *col = new QVBoxLayout;
    col->setContentsMargins(12, 0, 0, 0);
    col->setSpacing(0);
    // Its buddy makes a lone '&' a shortcut mark. A long label is cut with an ellipsis rather than
    // holding the field, and its form, wider than the window; the editor is named by it whole.
    m_floatLabel = new KElidedLabel(KitKeyboard::shownAsWritten(m_label), m_box);
    m_floatLabel->setObjectName("label");
    // While the label is hidden its line is kept as the two spacers around the text line, so
    // typing does not grow the field and the resting label (or a lone hint) is centred.
    m_column = col;
    m_restAbove = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    m_restBelow = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    col->addSpacerItem(m_restAbove);
    col->addWidget(m_floatLabel);

    const bool multi = m_o.keyboardType == KInputKind::Multiline;
    QWidget *ed = nullptr;
    if (multi) {
        m_multi = new QPlainTextEdit(m_box);
        m_multi->setTabChangesFocus(true);
        m_multi->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_multi->setFrameShape(QFrame::NoFrame);
        m_multi->document()->setDocumentMargin(2);
        connect(m_multi, &QPlainTextEdit::textChanged, this, [this] {
            if (!m_syncing)
                onUserEdit(m_multi->toPlainText());
            fitLines();
        });
        ed = m_multi;
    } else {
        m_line = new QLineEdit(m_box);
        KitText::keepOneLine(m_line); // a pasted line end is not sent on with the text
        m_line->setFrame(false);
        m_line->setTextMargins(0, 2, 0, 2);
        if (m_o.masked)
            m_line->setEchoMode(QLineEdit::Password);
        connect(m_line, &QLineEdit::textEdited, this, &KTextField::onUserEdit);
        connect(m_line, &QLineEdit::returnPressed, this, [this] {
            // In a form with a main button: the next field, or the main button from the last one.
            if (KitKeyboard::submitFrom(m_line))
                return;
            // Action key: next field for e-mail input, done for every other kind. Done keeps the
            // focus here: cleared, it would leave the window without one (inside a dialog, Tab
            // and Enter would then reach the page behind it and Escape would no longer close it).
            if (m_o.keyboardType == KInputKind::Email && !m_o.masked)
                focusNextChild();
        });
        ed = m_line;
    }
    ed->setObjectName("input");
    ed->setProperty("kitFocusFrame", QVariant::fromValue<QObject *>(m_box));
    // Read by its label (the floating one, or the hint when it has none).
    ed->setAccessibleName(m_label.isEmpty() ? hint() : m_label);
    m_floatLabel->setBuddy(ed);
    ed->installEventFilter(this);
    if (m_multi)
        m_multi->viewport()->installEventFilter(this);
    if (m_o.prefixText.isEmpty()) {
        col->addWidget(ed);
    } else {
        // A fixed text before the typed one (a currency): part of the field, not of the value.
        auto *typed = new QHBoxLayout;
        typed->setContentsMargins(0, 0, 0, 0);
        typed->setSpacing(0);
        m_prefixText = new QLabel(m_o.prefixText, m_box);
        m_prefixText->setObjectName("prefixText");
        m_prefixText->setTextFormat(Qt::PlainText);
        typed->addWidget(m_prefixText);
        typed->addWidget(ed, 1);
        col->addLayout(typed);
    }
    col->addSpacerItem(m_restBelow);
    row->addLayout(col, 1);
    if (m_o.suffixIcon) {
        m_o.suffixIcon->setParent(m_box);
        m_o.suffixIcon->setObjectName(m_o.suffixIcon->objectName().isEmpty() ? "suffix" : m_o.suffixIcon->objectName());
        m_o.suffixIcon->installEventFilter(this);
        // Tappable only with an action: then a button (named by the caller) that Enter and Space press.
        if (m_o.onSuffixTap) {
            m_o.suffixIcon->setCursor(Qt::PointingHandCursor);
            KitAccessibility::setPressable(m_o.suffixIcon, [this] {
                const auto tap = m_o.onSuffixTap;
                tap();
            });
        }
        row->addWidget(m_o.suffixIcon);
    }

    // Typing is off when read-only or editing is disabled; only read-only disables the field.
    const bool noTyping = m_o.readOnly || m_o.disbaleEditing;
    if (m_line)
        m_line->setReadOnly(noTyping);
    if (m_multi)
        m_multi->setReadOnly(noTyping);
    ed->setEnabled(!m_o.readOnly);
    if (m_o.readOnly)
        ed->setFocusPolicy(Qt::NoFocus);

    if (m_o.width)
        setFixedWidth(*m_o.width);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    setEditorText(m_ctrl->text());
    connect(m_ctrl, &KTextController::textChanged, this, [this](const QString &t) {
        if (t != text())
            setEditorText(t);
        refresh();
    });
    refresh();
}

void KTextField::setEditorText(const QString &t) {
    m_syncing = true;
    if (m_line)
        m_line->setText(t);
    if (m_multi)
        m_multi->setPlainText(t);
    m_syncing = false;
    fitLines();
}

QString KTextField::text() const { return m_line ? m_line->text() : m_multi->toPlainText(); }

QWidget *KTextField::editor() const { return m_line ? static_cast<QWidget *>(m_line) : m_multi; }

int KTextField::maxLines() const { return m_o.keyboardType == KInputKind::Multiline && !m_o.masked ? 5 : 1; }

QColor KTextField::titleColor() const {
    if (m_o.readOnly)
        return KitColors::grey600;
    if (!m_ownController && m_touched && m_ctrl && m_ctrl->text().isEmpty())
        return KitColors::red;
    return KitColors::primary;
}

QString KTextField::hint() const {
    if (!m_o.hintText.isEmpty())
        return m_o.hintText;
    if (!m_o.prefixText.isEmpty())
        return QString(); // the prefix stands where the text goes: no "Enter here" beside it
    return KitEnv::localized("Enter here", "Voer hier in", "Faka lapha");
}

void KTextField::setTexts(const QString &label, const QString &hintText) {
    m_label = label;
    m_o.hintText = hintText;
    m_floatLabel->setText(KitKeyboard::shownAsWritten(m_label));
    editor()->setAccessibleName(m_label.isEmpty() ? hint() : m_label);
    refresh();
}

void KTextField::markChecked() {
    m_touched = true;
    refresh();
}

void KTextField::onUserEdit(const QString &raw) {
    m_touched = true;
    QString t = raw;
    for (const auto &f : m_o.inputFormatters)
        if (f)
            t = f(t);
    if (t != raw && m_line) {
        const int pos = qMax(0, m_line->cursorPosition() - int(raw.size() - t.size()));
        m_syncing = true;
        m_line->setText(t);
        m_line->setCursorPosition(qMin(pos, int(t.size())));
        m_syncing = false;
    } else if (t != raw && m_multi) {
        setEditorText(t);
        m_multi->moveCursor(QTextCursor::End);
    }
    if (m_ctrl)
        m_ctrl->setText(t);
    if (m_o.onChange)
        m_o.onChange(t);
    refresh();
}

void KTextField::fitLines(int width) {
    if (!m_multi)
        return;
    const QFontMetrics fm(m_multi->font());
    // The lines the text wraps to at the editor's width, counted here: the document lays its
    // blocks out only once shown, so a text set while the field was hidden (a form filled from a
    // record before its page shows) counted one line, and a window made narrower never refitted.
    if (width < 0)
        width = m_multi->width();
    const qreal avail = width - m_multi->contentsMargins().left() - m_multi->contentsMargins().right() -
                        2 * m_multi->document()->documentMargin() - 4; // and the cursor's room
    const QTextOption wrap = m_multi->document()->defaultTextOption();
    int lines = 0;
    // At most five lines show: a long text is not laid out past them on every key.
    for (QTextBlock b = m_multi->document()->begin(); b.isValid() && lines < 5; b = b.next()) {
        QTextLayout layout(b.text(), m_multi->font());
        layout.setTextOption(wrap);
        int n = 0;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid() && n <= 5; line = layout.createLine(), ++n)
            line.setLineWidth(std::max<qreal>(avail, 1));
        layout.endLayout();
        lines += qMax(1, n);
    }
    lines = qBound(qBound(1, m_o.minLines, 5), lines, 5);
    m_multi->setFixedHeight(lines * fm.lineSpacing() + 8);
}

void KTextField::refresh() {
    const QColor c = titleColor();
    restyle(m_box, "#box { background: white; border: 2px solid " + KitColors::css(c) + "; border-radius: 12px; }");
    const bool floating = m_focused || !text().isEmpty();
    const bool raised = floating && !m_label.isEmpty();
    QFont lf = m_floatLabel->font();
    lf.setPixelSize(15);
    lf.setWeight(QFont::DemiBold);
    m_floatLabel->setFont(lf);
    m_floatLabel->setVisible(raised);
    const int line = raised ? 0 : m_floatLabel->sizeHint().height();
    if (m_restAbove->sizeHint().height() != line / 2 || m_restBelow->sizeHint().height() != line - line / 2) {
        m_restAbove->changeSize(0, line / 2, QSizePolicy::Minimum, QSizePolicy::Fixed);
        m_restBelow->changeSize(0, line - line / 2, QSizePolicy::Minimum, QSizePolicy::Fixed);
        m_column->invalidate();
        m_box->layout()->invalidate(); // the box's row keeps the column's old size otherwise
        m_box->updateGeometry();
    }
    restyle(m_floatLabel, "color: " + KitColors::css(c) + ";");
    // Empty and unfocused, the label stands where the text goes; focused, the hint does.
    const QString placeholder = floating || m_label.isEmpty() ? hint() : m_label;
    if (m_line)
        m_line->setPlaceholderText(placeholder);
    if (m_multi)
        m_multi->setPlaceholderText(placeholder);
    const KTextStyle &st = kTextFieldStyle();
    QFont ef = st.font();
    editor()->setFont(ef);
    if (m_prefixText) {
        // As the hint: only once the label has moved up out of the text line.
        m_prefixText->setFont(ef);
        restyle(m_prefixText, "color: " + KitColors::css(st.color) + "; background: transparent;");
        m_prefixText->setVisible(floating);
    }
    if (m_icon) {
        const bool pencil = m_focused;
        m_icon->setText(QString(QChar(pencil ? char16_t(0xe3c9) : m_o.prefixIcon)));
        const QColor ic = m_o.readOnly ? KitColors::grey600 : pencil ? QColor(0, 0, 0, 138) : QColor(Qt::black);
        restyle(m_icon, "color: " + KitColors::css(ic) + "; background: transparent;");
    }
    fitLines();
}

QString KTextField::validate() {
    const QString err = m_o.validator ? m_o.validator(text()) : QString();
    m_error->setFullText(err);
    m_error->setVisible(!err.isEmpty());
    // The message under the box is said with the field: a screen reader reaching the field hears
    // what is wrong with it, not only its name and text.
    editor()->setAccessibleDescription(err);
    return err;
}

bool KTextField::validateForm(const QList<KTextField *> &fields) {
    KTextField *first = nullptr;
    QString reason;
    for (KTextField *f : fields) {
        if (!f)
            continue;
        const QString err = f->validate();
        if (!err.isEmpty() && !first) {
            first = f;
            reason = err;
        }
    }
    if (first)
        KitKeyboard::toRefusedField(first->editor(), reason);
    return !first;
}

QCoro::Task<> KTextField::handleTap() {
    if (m_o.readOnly)
        co_return;
    QPointer<KTextField> alive(this);
    if (m_o.selectDate) {
        const auto day = co_await selectDateTime();
        if (!alive)
            co_return;
        if (day && !m_ownController && m_ctrl)
            m_ctrl->setText(day->toString("yyyy-MM-dd"));
    }
    if (m_o.onClick)
        m_o.onClick();
}

bool KTextField::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_o.suffixIcon && event->type() == QEvent::MouseButtonRelease) {
        if (m_o.onSuffixTap)
            m_o.onSuffixTap();
        return true;
    }
    if (watched == m_multi && event->type() == QEvent::Resize) {
        const auto *r = static_cast<QResizeEvent *>(event);
        if (r->size().width() != r->oldSize().width())
            fitLines(r->size().width());
    }
    if (watched == editor()) {
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
            m_focused = event->type() == QEvent::FocusIn;
            refresh();
        }
    }
    if (watched == editor() && event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(event);
        const bool enter = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
        const bool plain = k->modifiers() == Qt::NoModifier || k->modifiers() == Qt::KeypadModifier;
        // A held Enter submits once, as on a focused button.
        if (enter && m_line && k->isAutoRepeat())
            return true;
        // A field that takes no typing but acts on a tap (a date, a chooser) acts on Enter or Space.
        const bool tappable = !m_o.readOnly && m_o.disbaleEditing && (m_o.onClick || m_o.selectDate);
        if (tappable && plain && (enter || k->key() == Qt::Key_Space)) {
            if (!k->isAutoRepeat())
                fireAndForget(handleTap(), "KTextField tap");
            return true;
        }
    }
    const bool onText = watched == editor() || (m_multi && watched == m_multi->viewport());
    if (onText && event->type() == QEvent::MouseButtonRelease)
        fireAndForget(handleTap(), "KTextField tap");
    return QWidget::eventFilter(watched, event);
}

QSize KTextField::sizeHint() const {
    QSize s = QWidget::sizeHint();
    if (m_o.width)
        s.setWidth(*m_o.width);
    return s;
}

QCoro::Task<std::optional<QDate>> KTextField::selectDateTime(std::optional<QDate> firstDate) {
    const QDate today = Clock::now().date();
    const QDate first = firstDate ? *firstDate : QDate(today.year(), today.month(), 1).addMonths(-1);
    const QDate initial = firstDate && *firstDate > today ? *firstDate : today;
    const QDate last(today.year() + 1, 1, 1);
    // A copy: a test or the shell may replace the picker while the dialog is open.
    if (const DatePicker pick = k_text_field_detail::picker())
        co_return co_await pick(first, initial, last);
    co_return co_await k_text_field_detail::calendarDialog(first, initial, last);
}

QCoro::Task<std::optional<QDate>> KTextField::pickDate(QDate first, QDate initial, QDate last) {
    if (const DatePicker pick = k_text_field_detail::picker())
        co_return co_await pick(first, initial, last);
    co_return co_await k_text_field_detail::calendarDialog(first, initial, last);
}

void KTextField::setDatePicker(DatePicker p) { k_text_field_detail::picker() = std::move(p); }
