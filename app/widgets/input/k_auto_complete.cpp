/*
 * Lets the user pick one text from a fixed list of options, either by typing in a line edit with a
 * completer or, in a narrow window, by pressing a box that opens a search sheet. Both forms are
 * built once, and resize and show events decide which is visible. They share the text in
 * m_controller: an edit in the field goes into it, and its change signal updates the field and the
 * box. Typing alone changes just that text, while picking a completion or getting an answer from
 * the sheet also calls m_onSelected.
 */
#include "widgets/input/k_auto_complete.h"

#include "widgets/kit_accessibility.h"

#include <QCompleter>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QStringListModel>
#include <QVBoxLayout>

#include "core/async.h"
#include "widgets/input/search_sheet.h"
#include "widgets/kit_env.h"
#include "widgets/kit_modal.h"
#include "widgets/style/app_style.h"
#include "widgets/text/kit_text.h"

KAutoComplete::KAutoComplete(const QStringList &options, const QString &label,
                             std::function<void(const QString &)> onSelected, bool required, QWidget *parent)
    : QWidget(parent), m_options(options), m_label(label), m_onSelected(std::move(onSelected)), m_required(required) {
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);

    m_inline = new QFrame(this);
    m_inline->setObjectName("inlineBox");
    auto *il = new QVBoxLayout(m_inline);
    il->setContentsMargins(12, 8, 12, 8);
    auto *l1 = KitText::plainLabel(label, m_inline);
    kTextFieldStyle().applyTo(l1);
    il->addWidget(l1);
    m_edit = new QLineEdit(m_inline);
    KitText::keepOneLine(m_edit);
    m_edit->setObjectName("input");
    m_edit->setAccessibleName(label);
    m_edit->setFrame(false);
    auto *completer = new QCompleter(new QStringListModel(options, this), this);
    // Case is ignored and a match may start anywhere, so typing "town" offers "Cape Town".
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setFilterMode(Qt::MatchContains);
    completer->setMaxVisibleItems(6); // about 200 px of rows
    m_edit->setCompleter(completer);
    connect(completer, qOverload<const QString &>(&QCompleter::activated), this, &KAutoComplete::chooseInline);
    il->addWidget(m_edit);
    lay->addWidget(m_inline);

    m_trigger = new QFrame(this);
    m_trigger->setObjectName("trigger");
    m_trigger->setCursor(Qt::PointingHandCursor);
    auto *tl = new QVBoxLayout(m_trigger);
    tl->setContentsMargins(12, 8, 12, 8);
    auto *l2 = KitText::plainLabel(label, m_trigger);
    kTextFieldStyle().applyTo(l2);
    tl->addWidget(l2);
    auto *row = new QHBoxLayout;
    m_triggerText = KitText::plainLabel("Tap to search...", m_trigger);
    m_triggerText->setObjectName("triggerText");
    m_triggerText->setStyleSheet("color: #9E9E9E; font-size: 16px;");
    row->addWidget(m_triggerText, 1);
    m_triggerIcon = new QLabel(QString(QChar(char16_t(0xe8b6))), m_trigger);
    m_triggerIcon->setFont(KitIcons::font(22));
    row->addWidget(m_triggerIcon);
    tl->addLayout(row);
    m_trigger->installEventFilter(this);
    // Gives the box the same action as a mouse release on it, which eventFilter handles.
    KitAccessibility::setPressable(m_trigger, [this] { fireAndForget(openSearchModal(), "KAutoComplete sheet"); },
                                   QAccessible::ComboBox);
    lay->addWidget(m_trigger);
    // One text for both forms: what is typed or picked inline is the value, and a window that
    // crosses the narrow width shows the same text in the other form.
    connect(m_edit, &QLineEdit::textChanged, this, [this](const QString &t) { m_controller.setText(t); });
    // Closes the loop between field and controller. The comparison keeps typing from being written
    // back into the field, since setText would move the cursor to the end and drop the undo
    // history.
    connect(&m_controller, &KTextController::textChanged, this, [this](const QString &t) {
        if (m_edit->text() != t)
            m_edit->setText(t);
        m_triggerText->setText(t.isEmpty() ? QStringLiteral("Tap to search...") : t);
        m_triggerText->setStyleSheet(t.isEmpty() ? "color: #9E9E9E; font-size: 16px;" : "color: #212121; font-size: 16px;");
    });
    // Needs both frames and the icon, so it comes after they are built.
    applyBorder();
    applyForm();
}

void KAutoComplete::applyBorder() {
    // One colour serves both frames and the icon, so the forms look alike when they swap. The "#"
    // selectors keep the border off the labels and the edit inside.
    const QString border = KitColors::css(borderColor());
    m_inline->setStyleSheet("#inlineBox { background: white; border: 2px solid " + border + "; border-radius: 12px; }");
    m_trigger->setStyleSheet("#trigger { background: white; border: 2px solid " + border + "; border-radius: 12px; }");
    m_triggerIcon->setStyleSheet("color: " + border + ";");
}

void KAutoComplete::setRequired(bool required) {
    if (m_required == required)
        return;
    m_required = required;
    applyBorder();
}

QColor KAutoComplete::borderColor() const { return m_required ? KitColors::red : KitColors::primary; }

QStringList KAutoComplete::inlineOptions(const QString &text) const {
    return text.isEmpty() ? QStringList{} : SearchSheet::filter(m_options, text);
}

bool KAutoComplete::usesModal() const {
    // The window's width decides, not the field's own, so a slim column in a wide window keeps the
    // inline form.
    const QWidget *w = window();
    return KitLayout::isNarrow(w ? w->width() : width());
}

void KAutoComplete::applyForm() {
    // Both visibilities come from one value, so the two forms are never shown or hidden together.
    const bool modal = usesModal();
    m_inline->setVisible(!modal);
    m_trigger->setVisible(modal);
}

void KAutoComplete::resizeEvent(QResizeEvent *) { applyForm(); }
// The window can differ from the one known at construction, so the form is chosen again on show.
void KAutoComplete::showEvent(QShowEvent *) { applyForm(); }

bool KAutoComplete::eventFilter(QObject *o, QEvent *e) {
    if (o == m_trigger && e->type() == QEvent::MouseButtonRelease) {
        fireAndForget(openSearchModal(), "KAutoComplete sheet");
        return true;
    }
    return QWidget::eventFilter(o, e);
}

void KAutoComplete::chooseInline(const QString &option) {
    // The text is set first, so it is already in m_controller when the callback runs.
    m_edit->setText(option);
    if (m_onSelected)
        m_onSelected(option);
}

QCoro::Task<> KAutoComplete::openSearchModal() {
    // The widget may be destroyed while the sheet is open, so this is tested before any member is
    // touched after the wait.
    QPointer<KAutoComplete> alive(this);
    auto *sheet = new SearchSheet(m_label, m_controller.text(), m_options);
    const QVariant v = co_await KitModal::show(sheet, {.sheet = true, .heightFraction = 0.85});
    if (!alive || !v.isValid() || v.isNull())
        co_return;
    // A sheet closed without an answer leaves the text as it was and calls nobody. An answer
    // reaches the field and the box through the controller's signal, then the callback.
    m_controller.setText(v.toString());
    if (m_onSelected)
        m_onSelected(v.toString());
}
