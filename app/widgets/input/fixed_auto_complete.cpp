#include "widgets/input/fixed_auto_complete.h"

#include "widgets/kit_accessibility.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/async.h"
#include "core/clock.h"
#include "core/console.h"
#include "widgets/input/k_text_field.h"
#include "widgets/kit_env.h"
#include "widgets/kit_modal.h"
#include "widgets/static/loading_indicator.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"
#include "widgets/utils/cell_press.h"

namespace fixed_auto_complete_detail {
QLabel *fieldLabel(const QString &label, bool required, QWidget *parent) {
    auto *l = new QLabel(label + (required ? " *" : ""), parent);
    l->setTextFormat(Qt::PlainText);
    l->setStyleSheet("font-size: 16px; font-weight: 500;");
    l->setVisible(!label.isEmpty());
    return l;
}

// The tappable field of the narrow form: the value (or "Tap to search...") and a search icon.
QWidget *modalTrigger(QLabel *&text, const QColor &border, QWidget *parent) {
    auto *box = new QFrame(parent);
    box->setObjectName("trigger");
    box->setCursor(Qt::PointingHandCursor);
    box->setStyleSheet("#trigger { background: white; border: 2px solid " + KitColors::css(border) + "; border-radius: 12px; }");
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(14, 12, 14, 12);
    text = new QLabel(box);
    text->setObjectName("triggerText");
    text->setTextFormat(Qt::PlainText); // the chosen value, as written
    row->addWidget(text, 1);
    auto *icon = new QLabel(QString(QChar(char16_t(0xe8b6))), box);
    icon->setFont(KitIcons::font(22));
    icon->setStyleSheet("color: " + KitColors::css(border) + ";");
    row->addWidget(icon);
    return box;
}

// The trigger reads as the field's label and what it shows ("Merit, Tap to search...").
void showTriggerText(QWidget *trigger, QLabel *l, const QString &label, const QString &value) {
    l->setText(value.isEmpty() ? QStringLiteral("Tap to search...") : value);
    l->setStyleSheet(value.isEmpty() ? "color: #9E9E9E; font-size: 16px;" : "color: #212121; font-size: 16px;");
    if (!label.isEmpty())
        trigger->setAccessibleName(label + QStringLiteral(", ") + l->text());
}
} // namespace fixed_auto_complete_detail

FixedAutoComplete::FixedAutoComplete(KTextController *controller, std::function<void(const QString &)> onTapCallback,
                                     KSuggestionsLoader suggestionsLoader, const QString &label, bool required,
                                     int debounceMs, QWidget *parent)
    : FixedAutoComplete(controller, std::move(onTapCallback), KSuggestions::asSearch(std::move(suggestionsLoader)), label,
                        required, debounceMs, parent) {}

FixedAutoComplete::FixedAutoComplete(KTextController *controller, std::function<void(const QString &)> onTapCallback,
                                     KSearchLoader suggestionsLoader, const QString &label, bool required,
                                     int debounceMs, QWidget *parent)
    : QWidget(parent), m_ctrl(controller), m_onTap(std::move(onTapCallback)), m_loader(std::move(suggestionsLoader)),
      m_label(label), m_required(required), m_debounceMs(debounceMs) {
    using namespace fixed_auto_complete_detail;
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(6);
    lay->addWidget(fieldLabel(label, required, this));

    m_inline = new QWidget(this);
    auto *il = new QVBoxLayout(m_inline);
    il->setContentsMargins(0, 0, 0, 0);
    il->setSpacing(2);
    m_field = new KTextField("", {.controller = controller, .hintText = "Type to search...",
                                  .keyboardType = KInputKind::Text,
                                  .onChange = [this](const QString &t) { onTextChanged(t); }, .required = required});
    m_field->setParent(m_inline);
    // Read by the caller's label above it; the placeholder stays the visible hint.
    if (QWidget *editor = m_field->editor(); editor && !label.isEmpty())
        editor->setAccessibleName(label);
    il->addWidget(m_field);
    m_box = new QListWidget(m_inline);
    m_box->setAccessibleName(QStringLiteral("Suggestions"));
    m_box->setObjectName("suggestions");
    m_box->setMaximumHeight(200);
    m_box->setStyleSheet("QListWidget { background: white; border: 1px solid #E0E0E0; border-radius: 4px; }"
                         "QListWidget::item { color: #3279B6; font-size: 14px; border-bottom: 1px solid #EEEEEE; padding: 6px; }");
    CellPress::connect(m_box, [this](const QModelIndex &i) { onSuggestionSelected(i.data(Qt::DisplayRole).toString()); });
    if (QWidget *editor = m_field->editor()) {
        CellPress::steerFrom(editor, m_box);
        editor->installEventFilter(this); // Escape closes the suggestions first
    }
    il->addWidget(m_box);
    // While a search runs: the suggestions' white box, 50 high, with a turning ring in its middle.
    m_spinner = new QFrame(m_inline);
    m_spinner->setObjectName("loading");
    m_spinner->setStyleSheet("#loading { background: white; border: 1px solid #E0E0E0; border-radius: 4px; }");
    m_spinner->setFixedHeight(50);
    auto *sl = new QVBoxLayout(m_spinner);
    sl->setContentsMargins(0, 0, 0, 0);
    auto *ring = new LoadingIndicator(24, m_spinner);
    ring->setAccessibleName(QStringLiteral("Searching"));
    sl->addWidget(ring, 0, Qt::AlignCenter);
    il->addWidget(m_spinner);
    // The search could not be made: said under the field, not shown as no suggestions.
    m_failedLine = new QWidget(m_inline);
    m_failedLine->setObjectName("searchFailedLine");
    auto *fl = new QHBoxLayout(m_failedLine);
    fl->setContentsMargins(0, 0, 0, 0);
    auto *failedText = new QLabel("Could not search. Check the connection and try again.", m_failedLine);
    failedText->setObjectName("searchFailed");
    failedText->setWordWrap(true);
    failedText->setStyleSheet("color: #C62828;");
    fl->addWidget(failedText, 1);
    auto *retryButton = new QPushButton("Try again", m_failedLine);
    retryButton->setObjectName("searchRetry");
    retryButton->setAccessibleName(label.isEmpty() ? QStringLiteral("Try again") : QStringLiteral("Try again: ") + label);
    connect(retryButton, &QPushButton::clicked, this, &FixedAutoComplete::retry);
    fl->addWidget(retryButton);
    il->addWidget(m_failedLine);
    lay->addWidget(m_inline);

    m_trigger = fixed_auto_complete_detail::modalTrigger(m_triggerText, required ? KitColors::red : KitColors::primary, this);
    m_trigger->installEventFilter(this);
    KitAccessibility::setPressable(m_trigger, [this] { fireAndForget(openSearchModal(), "FixedAutoComplete sheet"); },
                                   QAccessible::ComboBox);
    lay->addWidget(m_trigger);
    showTriggerText(m_trigger, m_triggerText, m_label, m_ctrl ? m_ctrl->text() : QString());
    if (m_ctrl)
        connect(m_ctrl, &KTextController::textChanged, this,
                [this](const QString &t) { showTriggerText(m_trigger, m_triggerText, m_label, t); });
    m_timer = Clock::createTimer(this, debounceMs, true);
    connect(m_timer, &ClockTimer::timeout, this,
            [this] { fireAndForget(getSuggestions(m_pending), "FixedAutoComplete suggestions"); });
    renderSuggestions();
    applyForm();
}

bool FixedAutoComplete::usesModal() const {
    const QWidget *w = window();
    return KitLayout::isNarrow(w ? w->width() : width());
}

void FixedAutoComplete::applyForm() {
    const bool modal = usesModal();
    m_inline->setVisible(!modal);
    m_trigger->setVisible(modal);
}

void FixedAutoComplete::resizeEvent(QResizeEvent *) { applyForm(); }
void FixedAutoComplete::showEvent(QShowEvent *) { applyForm(); }

bool FixedAutoComplete::eventFilter(QObject *o, QEvent *e) {
    if (o == m_trigger && e->type() == QEvent::MouseButtonRelease) {
        fireAndForget(openSearchModal(), "FixedAutoComplete sheet");
        return true;
    }
    // Escape closes the suggestions (and a search waiting or on its way, which would bring them
    // back), keeping the text; with none shown it goes on to the dialog or page, which it closes.
    if (m_field && o == m_field->editor() && e->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(e)->key() == Qt::Key_Escape && (suggestionBoxShown() || (m_timer && m_timer->isActive()))) {
        m_timer->stop();
        ++m_querySeq;
        m_loading = false;
        m_suggestions.clear();
        renderSuggestions();
        e->accept();
        return true;
    }
    return QWidget::eventFilter(o, e);
}

bool FixedAutoComplete::suggestionBoxShown() const { return !m_suggestions.isEmpty() || m_loading; }

void FixedAutoComplete::onTextChanged(const QString &text) {
    m_timer->stop();
    m_pending = text;
    m_timer->start(m_debounceMs);
}

QCoro::Task<> FixedAutoComplete::getSuggestions(QString query) {
    QPointer<FixedAutoComplete> alive(this);
    const quint64 seq = ++m_querySeq;
    m_loading = true;
    renderSuggestions();
    try {
        const KSearchLoader load = m_loader; // a copy: the field may go while it loads
        const std::optional<QStringList> answer = co_await load(query);
        if (!alive || seq != m_querySeq)
            co_return; // an older query's answer (or one a choice made since ended): the newest settles the list
        m_suggestions = answer.value_or(QStringList{});
        m_failed = !answer;
        m_loading = false;
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Error getting suggestions: ") + QString::fromUtf8(e.what()));
        if (!alive || seq != m_querySeq)
            co_return; // an older query's failure: the newest one settles the list
        m_suggestions.clear();
        m_failed = true;
        m_loading = false;
    }
    renderSuggestions();
}

void FixedAutoComplete::renderSuggestions() {
    m_box->clear();
    for (const QString &s : m_suggestions) {
        // Each with a small blue person icon before it (drawn, not read).
        auto *it = new QListWidgetItem(MaterialIcons::icon(MaterialIcons::person, KitColors::primary, 18), s, m_box);
        it->setData(Qt::AccessibleTextRole, s);
    }
    m_box->setVisible(!m_loading && !m_suggestions.isEmpty());
    m_box->setFixedHeight(qMin(200, int(m_suggestions.size()) * 34 + 4));
    m_spinner->setVisible(m_loading);
    m_failedLine->setVisible(searchFailed());
}

void FixedAutoComplete::retry() {
    // Pressed from the keyboard, Try again hides while the search runs: the keyboard goes back to
    // the field, from where the suggestions are chosen.
    if (m_failedLine->isAncestorOf(window()->focusWidget()) && m_field->editor())
        m_field->editor()->setFocus(Qt::OtherFocusReason);
    m_timer->stop();
    fireAndForget(getSuggestions(m_pending), "FixedAutoComplete suggestions");
}

void FixedAutoComplete::onSuggestionSelected(const QString &text) {
    Console::line(QStringLiteral("FixedAutoComplete: suggestion tapped"));
    // Chosen by a click on the list or Enter on it, the list has the keyboard and hides with the
    // choice: the keyboard goes back to the field rather than on to the next control of the form.
    if (window()->focusWidget() == m_box && m_field->editor())
        m_field->editor()->setFocus(Qt::OtherFocusReason);
    if (m_ctrl)
        m_ctrl->setText(text);
    // The searches of the text typed before the choice, waiting or on their way, no longer count.
    m_timer->stop();
    ++m_querySeq;
    m_loading = false;
    m_failed = false;
    m_suggestions.clear();
    renderSuggestions();
    Console::line(QStringLiteral("FixedAutoComplete: suggestion selected"));
    if (m_onTap)
        m_onTap(text);
    Console::line(QStringLiteral("FixedAutoComplete: callback called"));
}

QCoro::Task<> FixedAutoComplete::openSearchModal() {
    QPointer<FixedAutoComplete> alive(this);
    auto *sheet = new SearchSheet(m_label, m_ctrl ? m_ctrl->text() : QString(), m_loader, m_debounceMs);
    const QVariant v = co_await KitModal::show(sheet, {.sheet = true, .heightFraction = 0.85});
    if (!alive || !v.isValid() || v.isNull())
        co_return;
    onSuggestionSelected(v.toString());
}
