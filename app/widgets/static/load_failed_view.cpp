#include "widgets/static/load_failed_view.h"

#include <QHBoxLayout>
#include <QFontMetrics>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "widgets/buttons/k_button.h"
#include "widgets/kit_keyboard.h"
#include "widgets/style/material_icons.h"

namespace load_failed_view_detail {
// Set on a Retry pressed while it had the focus: the view that replaces it takes the focus over.
inline constexpr const char *kPressed = "kitRetryPressed";
inline const QColor kIconRed = QColor::fromRgba(0xFFF44336);

KTextStyle defaultStyle(LoadFailedOptions::Form form) {
    KTextStyle s;
    s.size = form == LoadFailedOptions::Form::Inline ? 14 : 15;
    s.weight = 500;
    // The kit's dark red: the inline message reads at 4.5:1 or better on white and on the page
    // background alike (a material red read at under 3:1 on the page).
    s.color = form == LoadFailedOptions::Form::Inline ? KitColors::red : QColor::fromRgba(0xFF212121);
    return s;
}

// The inline message: on one line where the room allows, broken at words where it does not. Held
// to one line, it made the view, and every page and dialog holding it, at least as wide as the
// whole message and Retry, so in a narrow one they ran past its edge.
class InlineMessage : public QLabel {
public:
    using QLabel::QLabel;
    QSize sizeHint() const override {
        const QMargins m = contentsMargins();
        const int w = QFontMetrics(font()).horizontalAdvance(text()) + m.left() + m.right() + 2 * margin() + 1;
        return QSize(w, heightForWidth(w));
    }
};

QAbstractButton *retryButton(LoadFailedOptions::Button kind, const QString &text, std::function<void()> press) {
    if (kind == LoadFailedOptions::Button::Filled)
        return new KButton(text, {.onTap = std::move(press), .icon = MaterialIcons::refresh}); // as wide as its text
    auto *b = new QPushButton(KitKeyboard::shownAsWritten(text));
    b->setCursor(Qt::PointingHandCursor);
    b->setAutoDefault(true);
    QObject::connect(b, &QPushButton::clicked, b, [f = std::move(press)] { f(); });
    return b;
}
} // namespace load_failed_view_detail

LoadFailedView::LoadFailedView(const QString &message, LoadFailedOptions options, QWidget *parent)
    : QWidget(parent), m_o(std::move(options)) {
    namespace d = load_failed_view_detail;
    KitKeyboard::ensureInstalled();
    if (!m_o.objectName.isEmpty())
        setObjectName(m_o.objectName);
    const bool inlineForm = m_o.form == LoadFailedOptions::Form::Inline;

    m_message = inlineForm ? new d::InlineMessage(this) : new QLabel(this);
    m_message->setObjectName(m_o.messageName);
    m_message->setTextFormat(Qt::PlainText); // a reply's text is shown as written, never as markup
    m_message->setFocusPolicy(Qt::NoFocus);
    m_o.messageStyle.value_or(d::defaultStyle(m_o.form)).applyTo(m_message);
    m_message->setWordWrap(true);
    if (!inlineForm)
        m_message->setAlignment(Qt::AlignCenter);

    QPointer<LoadFailedView> self(this);
    const QString retryText = m_o.retryText.isEmpty() ? QStringLiteral("Retry") : m_o.retryText;
    m_retry = d::retryButton(m_o.button, retryText, [self] {
        if (self)
            self->retry();
    });
    m_retry->setParent(this);
    m_retry->setObjectName(m_o.retryName);
    m_retry->setAccessibleName(m_o.retryAccessibleName.isEmpty() ? retryText : m_o.retryAccessibleName);
    m_retry->setFocusPolicy(Qt::StrongFocus);
    setFocusProxy(m_retry);
    setMessage(message);

    if (inlineForm) {
        auto *row = new QHBoxLayout(this);
        row->addWidget(m_message);
        row->addWidget(m_retry, 0, Qt::AlignVCenter); // as wide as its text
        row->addStretch();
        return;
    }
    auto *column = new QVBoxLayout(this);
    if (m_o.fill)
        column->addStretch();
    if (m_o.icon)
        column->addWidget(MaterialIcons::label(MaterialIcons::errorOutline, 56, d::kIconRed, this), 0, Qt::AlignCenter);
    column->addWidget(m_message);
    column->addWidget(m_retry, 0, Qt::AlignCenter);
    if (m_o.fill)
        column->addStretch();
}

void LoadFailedView::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    // The focus is nowhere, or still on the Retry just pressed in the view this one replaces.
    QWidget *focused = window()->focusWidget();
    const bool replacesPressed = focused && focused != m_retry && focused->property(load_failed_view_detail::kPressed).toBool();
    const bool parked = KitKeyboard::parkedAfterPress(focused);
    if ((!focused || replacesPressed || parked) && m_retry->isEnabled()) {
        if (replacesPressed)
            focused->setProperty(load_failed_view_detail::kPressed, false);
        if (parked)
            KitKeyboard::clearParked(focused);
        m_retry->setFocus(Qt::OtherFocusReason);
    }
}

QString LoadFailedView::message() const { return m_message->text(); }

void LoadFailedView::setMessage(const QString &message) {
    m_message->setText(message); // the message is named by its text
    m_retry->setAccessibleDescription(message); // what Retry is for, read after its name
}

void LoadFailedView::retry() {
    // Copied first: the press may rebuild the page and delete this view.
    const std::function<void()> onRetry = m_o.onRetry;
    // The window's own keyboard is asked, so this holds too when another window is the active one
    // (a screen reader's press).
    m_retry->setProperty(load_failed_view_detail::kPressed, window()->focusWidget() == m_retry);
    KitKeyboard::keepOnPageWhenGone(m_retry); // the read comes back and the view goes
    QPointer<LoadFailedView> self(this);
    if (onRetry)
        onRetry();
    if (self)
        emit retryRequested();
}
