/*
 * Builds a form field from its options: an optional label, a one-line or multi-line editor with an
 * optional trailing icon, and an error line that takes room only while it has text. Typing goes
 * from the editor to the controller and then to onChanged; a text set on the controller comes back
 * into the editor without calling onChanged. The controller is kept as a plain pointer and is not
 * owned, so it must stay alive as long as the user can type here.
 */
#include "widgets/builders/custom_text_field.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "widgets/text/kit_text.h"

CustomTextField::CustomTextField(CustomTextFieldOptions options, QWidget *parent) : QWidget(parent), m_o(std::move(options)) {
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 8, 0, 8);
    lay->setSpacing(4);
    if (!m_o.label.isEmpty()) {
        auto *l = KitText::plainLabel(m_o.label, this);
        l->setObjectName("label");
        lay->addWidget(l);
    }
    auto *row = new QHBoxLayout;
    const QString style = "border: 1px solid #9E9E9E; border-radius: 8px; padding: 12px 16px; background: white;";
    const QString focus = "border: 2px solid palette(highlight);";
    const QString initial = m_o.controller ? m_o.controller->text() : QString();
    // Exactly one of the two editors is created, which text() and editor() rely on; a maxLines of
    // 0 or less also gives the one-line editor.
    if (m_o.maxLines <= 1) {
        m_line = new QLineEdit(initial, this);
        KitText::keepOneLine(m_line);
        m_line->setPlaceholderText(m_o.hint);
        m_line->setStyleSheet("QLineEdit {" + style + "} QLineEdit:focus {" + focus + "}");
        // textEdited fires for the user's edits but not for setText(), so this path needs no
        // m_syncing check.
        connect(m_line, &QLineEdit::textEdited, this, [this](const QString &t) {
            if (m_o.controller)
                m_o.controller->setText(t);
            if (m_o.onChanged)
                m_o.onChanged(t);
        });
        row->addWidget(m_line);
    } else {
        m_multi = new QPlainTextEdit(initial, this);
        m_multi->setPlaceholderText(m_o.hint);
        m_multi->setStyleSheet("QPlainTextEdit {" + style + "} QPlainTextEdit:focus {" + focus + "}");
        m_multi->setFixedHeight(m_o.maxLines * QFontMetrics(m_multi->font()).lineSpacing() + 30);
        connect(m_multi, &QPlainTextEdit::textChanged, this, [this] {
            // textChanged also fires for setPlainText(); without this check a text coming from the
            // controller would be written back to it and reported through onChanged as if typed.
            if (m_syncing)
                return;
            const QString t = m_multi->toPlainText();
            if (m_o.controller)
                m_o.controller->setText(t);
            if (m_o.onChanged)
                m_o.onChanged(t);
        });
        row->addWidget(m_multi);
    }
    editor()->setObjectName("input");
    // Read by its label (else its hint): the label above it is not tied to it.
    editor()->setAccessibleName(m_o.label.isEmpty() ? m_o.hint : m_o.label);
    if (m_o.suffixIcon) {
        m_o.suffixIcon->setParent(this);
        row->addWidget(m_o.suffixIcon);
    }
    lay->addLayout(row);
    m_error = KitText::plainLabel(QString(), this);
    m_error->setObjectName("error");
    m_error->setStyleSheet("color: #D32F2F; font-size: 12px;");
    lay->addWidget(m_error);
    setErrorText(m_o.errorText);
    if (m_o.controller)
        connect(m_o.controller, &KTextController::textChanged, this, [this](const QString &t) {
            // Text typed here comes back through the controller already equal; setting it again
            // would move the cursor.
            if (t == text())
                return;
            m_syncing = true;
            if (m_line)
                m_line->setText(t);
            else
                m_multi->setPlainText(t);
            m_syncing = false;
        });
}

QString CustomTextField::text() const { return m_line ? m_line->text() : m_multi->toPlainText(); }
QWidget *CustomTextField::editor() const { return m_line ? static_cast<QWidget *>(m_line) : m_multi; }

void CustomTextField::setErrorText(const QString &error) {
    m_error->setText(error);
    m_error->setVisible(!error.isEmpty());
}
