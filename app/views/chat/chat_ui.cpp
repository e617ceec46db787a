/*
 * Builds the labels, icon buttons, pills, waiting states and dialogs that the chat screens put
 * together, and sends their snack bars to the toaster. Text widgets go through one styling helper,
 * while the wrapping and one-line labels keep the words as written for assistive technology even
 * when what is drawn differs. Both kinds of dialog are handed to the navigator: a question
 * suspends its caller until an answer comes back, whereas the busy indicator returns at once and
 * remembers its box and a shared ended flag, so its opener must close it.
 */
#include "views/chat/chat_ui.h"

#include <algorithm>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/async.h"
#include "core/toaster.h"
#include "ui/navigator.h"
#include "utils/formatters.h"
#include "widgets/buttons/k_button.h"
#include "widgets/kit_accessibility.h"
#include "widgets/static/loading_indicator.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"
#include "widgets/text/kit_text.h"

QColor ChatUi::toneColor(Tone tone) {
    switch (tone) {
    case Tone::Error: return red;
    case Tone::Success: return green;
    case Tone::Notice: return orange;
    case Tone::Info: return blue;
    }
    // Reached just for a value outside the four tones; leaving out a default case lets a compiler
    // that checks switches point at a newly added tone.
    return blue;
}

// The two parts are joined with a space and the ending is fixed: "The approval" and "will be sent"
// give "The approval will be sent once you are back online."
void ChatUi::savedOffline(const QString &what, const QString &then) {
    snack(Tone::Notice, QStringLiteral("Saved offline"), what + QLatin1Char(' ') + then + QStringLiteral(" once you are back online."));
}

QLabel *ChatUi::waitingToSend() {
    // The darkened orange of the pills: it reads on the cards' white and cream.
    auto *l = wrapping(QStringLiteral("Saved offline: the decision is waiting to be sent"), 12, pillFill(ChatUi::orange), 600);
    l->setObjectName(QStringLiteral("waitingToSend"));
    return l;
}

QLabel *ChatUi::savedCopyNotice(const QString &objectName, const QString &text) {
    auto *l = wrapping(text, 13, QColor::fromRgba(0xFF8D4B00));
    l->setObjectName(objectName);
    // The rule names this one label by its object name, so the name must be set to the same text
    // and be a valid style sheet identifier.
    l->setStyleSheet(QStringLiteral("QLabel#%1 { background: #FFF3E0; padding: 6px 12px; }").arg(objectName));
    // An explicit hide survives the parent being shown, so the band stays away until its owner
    // calls setVisible.
    l->hide();
    return l;
}

void ChatUi::snack(Tone tone, const QString &title, const QString &message, bool top, int durationMs) {
    Toaster::post({.title = title, .message = message, .argb = toneColor(tone).rgba(),
                   .position = top ? ToastRequest::Position::Top : ToastRequest::Position::Bottom, .durationMs = durationMs,
                   .textArgb = 0xFFFFFFFF});
}

QToolButton *ChatUi::iconButton(char16_t icon, const QString &name, const QColor &color, std::function<void()> onPress,
                                QWidget *parent, int size) {
    auto *b = new QToolButton(parent);
    b->setIcon(MaterialIcons::icon(icon, color, size));
    b->setIconSize(QSize(size, size));
    b->setAutoRaise(true);
    b->setToolTip(name);
    b->setAccessibleName(name);
    b->setFocusPolicy(Qt::StrongFocus);
    b->setCursor(Qt::PointingHandCursor);
    // The callback lives inside the connection for as long as the button does, so whatever it
    // captures must last as long or be guarded. An empty callback gives a button that does
    // nothing.
    QObject::connect(b, &QToolButton::clicked, b, [onPress = std::move(onPress)] {
        if (onPress)
            onPress();
    });
    return b;
}

namespace chat_ui_detail {
// Starts from the label's own font and palette and changes just size, weight and word colour, so
// the family and the other colour roles stay.
void style(QLabel *l, int pixelSize, const QColor &color, int weight) {
    QFont f = l->font();
    f.setPixelSize(pixelSize);
    f.setWeight(kitFontWeight(weight));
    l->setFont(f);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, color);
    l->setPalette(p);
}
} // namespace chat_ui_detail

// Starts from the application's default font, for painting where there is no label to take one
// from.
QFont ChatUi::font(int pixelSize, int weight, bool italic) {
    QFont f;
    f.setPixelSize(pixelSize);
    f.setWeight(kitFontWeight(weight));
    f.setItalic(italic);
    return f;
}

QLabel *ChatUi::label(const QString &text, int pixelSize, const QColor &color, int weight, QWidget *parent) {
    // The kit's label: a word wider than the room left (a class, a learner's or a teacher's name)
    // breaks where the line ends instead of holding the page wider than the window.
    QLabel *l = KitText::plainLabel(text, parent);
    chat_ui_detail::style(l, pixelSize, color, weight);
    l->setWordWrap(true);
    return l;
}

QString ChatUi::breakable(const QString &text) { return KitText::breakable(text); }

QLabel *ChatUi::wrapping(const QString &text, int pixelSize, const QColor &color, int weight, QWidget *parent) {
    QLabel *l = label(breakable(text), pixelSize, color, weight, parent);
    // The label's text may now hold zero-width spaces, so the accessible name gets the original.
    // Code that reads text() back must pass it through withoutBreaks before comparing or storing
    // it.
    l->setAccessibleName(text);
    return l;
}

QString ChatUi::withoutBreaks(QString text) { return KitText::withoutBreaks(text); }

void ChatUi::selectable(QLabel *wrappingLabel) {
    // Mouse selection alone gives the label focus on a click but does not add it to the Tab order.
    wrappingLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    KitText::copyAsWritten(wrappingLabel);
}

ChatUi::OneLineLabel::OneLineLabel(QWidget *parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
}

void ChatUi::OneLineLabel::setFullText(const QString &text) {
    // Stored first because elide() and sizeHint() both work from m_full, not from the text on
    // show.
    m_full = text;
    setAccessibleName(text);
    KitText::setPlainToolTip(this, text);
    elide();
    // The wanted width follows the full text, which can change while the cut text stays the same,
    // so the layout is told explicitly.
    updateGeometry();
}

// Measures the whole text: a hint taken from the cut text would keep the label narrow after the
// window widens. Words 200 wide with side margins of 4 ask for 208.
QSize ChatUi::OneLineLabel::sizeHint() const {
    const QMargins m = contentsMargins();
    return {fontMetrics().horizontalAdvance(m_full) + m.left() + m.right(), QLabel::sizeHint().height()};
}

// A minimum width of zero lets a layout squeeze the label below its text, which is what makes the
// ellipsis possible.
QSize ChatUi::OneLineLabel::minimumSizeHint() const { return {0, QLabel::minimumSizeHint().height()}; }

void ChatUi::OneLineLabel::resizeEvent(QResizeEvent *e) {
    QLabel::resizeEvent(e);
    elide();
}

// Cuts from m_full each time, so widening brings words back. The width is held at zero when
// margins exceed the label.
void ChatUi::OneLineLabel::elide() { setText(fontMetrics().elidedText(m_full, Qt::ElideRight, std::max(0, contentsRect().width()))); }

ChatUi::OneLineLabel *ChatUi::oneLine(const QString &text, int pixelSize, const QColor &color, int weight, QWidget *parent) {
    auto *l = new OneLineLabel(parent);
    chat_ui_detail::style(l, pixelSize, color, weight);
    // Set after the style, since the cut is measured in the label's current font and a later font
    // change does not redo it.
    l->setFullText(text);
    return l;
}

QProgressBar *ChatUi::busyBar(QWidget *parent) {
    auto *bar = new QProgressBar(parent);
    // Equal minimum and maximum put the bar in its busy state, with no percentage.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(160, 6);
    bar->setAccessibleName(QStringLiteral("Loading"));
    bar->setStyleSheet(QStringLiteral("QProgressBar{border:none;background:#E3F2FD;border-radius:3px}"
                                      "QProgressBar::chunk{background:#3279B6;border-radius:3px}"));
    return bar;
}

QWidget *ChatUi::spinner(QWidget *parent) {
    auto *box = new QWidget(parent);
    auto *l = new QVBoxLayout(box);
    // A turning ring: the busy bar it replaces, 160 wide, ran past the boxes narrower than that
    // (the 120-wide wait while duplicate rooms are looked for).
    auto *ring = new LoadingIndicator(36, box);
    ring->setStroke(4);
    ring->setColor(blue);
    ring->setObjectName(QStringLiteral("chatSpinner"));
    l->addStretch();
    l->addWidget(ring, 0, Qt::AlignCenter);
    l->addStretch();
    return box;
}

QWidget *ChatUi::emptyState(char16_t icon, const QColor &iconColor, const QString &heading, const QString &line, QWidget *parent) {
    auto *box = new QWidget(parent);
    auto *l = new QVBoxLayout(box);
    l->addStretch();
    l->addWidget(MaterialIcons::label(icon, 72, iconColor), 0, Qt::AlignCenter);
    auto *h = label(heading, 20, grey, 600);
    h->setAlignment(Qt::AlignCenter);
    h->setObjectName(QStringLiteral("emptyHeading"));
    l->addWidget(h);
    if (!line.isEmpty()) {
        auto *s = label(line, 14, grey);
        s->setAlignment(Qt::AlignCenter);
        s->setObjectName(QStringLiteral("emptyLine"));
        l->addWidget(s);
    }
    l->addStretch();
    return box;
}

// 99 gives "99" and 100 gives "99+". Zero gives "0", so a caller wanting no badge must check for
// it first.
QString ChatUi::badgeCount(int count) { return count >= 100 ? QStringLiteral("99+") : QString::number(count); }

QColor ChatUi::pillFill(const QColor &color) {
    // Contrast can be worked out for an opaque fill alone; under a see-through one it depends on
    // what lies behind.
    return color.alpha() == 255 ? KitColors::darkenedToRead(color, Qt::white) : color;
}

QString ChatUi::aboutMessage(const QString &sender, const QString &text) {
    constexpr qsizetype kWords = 30; // enough to tell two messages apart, short enough to hear
    // Break marks go first because simplified() does not count a zero-width space as whitespace;
    // it then turns line breaks and runs of spaces into single spaces.
    QString words = withoutBreaks(text).simplified();
    if (words.size() > kWords) {
        // The search runs backwards from index 30, so a space right there still keeps 30
        // characters of whole words. With spaces at 10 and 27 the cut is at 27; with the last at
        // 10, or none, it is at 30, as a space must lie beyond 15 to be used.
        const qsizetype space = words.lastIndexOf(QLatin1Char(' '), kWords);
        words = Formatters::leftWhole(words, space > kWords / 2 ? space : kWords) + QChar(0x2026);
    }
    const QString who = sender.simplified();
    // With either part missing the other stands alone, without a stray colon.
    if (who.isEmpty() || words.isEmpty())
        return who + words;
    return who + QStringLiteral(": ") + words;
}

QWidget *ChatUi::pill(const QString &text, const QColor &color, char16_t icon, QWidget *parent) {
    auto *box = new QWidget(parent);
    box->setAttribute(Qt::WA_StyledBackground, true);
    // The rule has no selector, so it reaches the child labels too. The colour is written with its
    // alpha to keep a see-through fill see-through.
    box->setStyleSheet(QStringLiteral("background:%1;border-radius:10px;").arg(pillFill(color).name(QColor::HexArgb)));
    auto *l = new QHBoxLayout(box);
    l->setContentsMargins(8, 2, 8, 2);
    l->setSpacing(3);
    if (icon)
        l->addWidget(MaterialIcons::label(icon, 12, Qt::white));
    auto *t = label(text, 12, Qt::white, 700);
    t->setWordWrap(false);
    // Undoes the inherited background, which would otherwise be painted a second time behind the
    // words and show on a see-through fill.
    t->setStyleSheet(QStringLiteral("background:transparent;"));
    l->addWidget(t);
    box->setAccessibleName(text);
    return box;
}

// Arguments are taken by value because the coroutine outlives the call expression: references to a
// caller's temporaries could dangle once it suspends. The content widgets become children of the
// box, so the caller must not delete them or reuse them in a second dialog.
QCoro::Task<std::optional<int>> ChatUi::ask(QString title, QList<QWidget *> content, QList<DialogButton> buttons,
                                            bool dismissible, char16_t titleIcon, QColor titleIconColor) {
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("chatDialog"));
    box->setAttribute(Qt::WA_StyledBackground, true);
    box->setStyleSheet(QStringLiteral("#chatDialog{background:white;border-radius:12px;}"));
    box->setMinimumWidth(320);
    box->setMaximumWidth(520);
    auto *l = new QVBoxLayout(box);
    l->setContentsMargins(20, 20, 20, 16);
    l->setSpacing(12);
    auto *t = label(title, 18, QColor::fromRgba(0xFF212121), 700);
    t->setObjectName(QStringLiteral("dialogTitle"));
    t->setAccessibleName(title);
    if (titleIcon) {
        auto *head = new QHBoxLayout;
        head->setSpacing(8);
        QLabel *icon = MaterialIcons::label(titleIcon, 24, titleIconColor.isValid() ? titleIconColor : QColor::fromRgba(0xFF212121));
        icon->setObjectName(QStringLiteral("dialogTitleIcon"));
        KitAccessibility::setDecorative(icon); // the title says it
        head->addWidget(icon);
        head->addWidget(t, 1);
        l->addLayout(head);
    } else {
        l->addWidget(t);
    }
    KitAccessibility::setDialogTitle(box, title);
    for (QWidget *w : content)
        l->addWidget(w);
    auto *row = new QHBoxLayout;
    row->addStretch();
    for (int i = 0; i < buttons.size(); ++i) {
        const DialogButton b = buttons.at(i);
        KButtonOptions o;
        // A button without a colour is drawn as blue words on nothing; one with a colour is filled
        // with it and has white words.
        o.color = b.color.isValid() ? b.color : QColor(Qt::transparent);
        o.textColor = b.color.isValid() ? QColor(Qt::white) : blue;
        o.height = 38;
        // The check runs before anything closes, and the box is held by a guarded pointer because
        // that check may itself have destroyed it. The index travels back as the dialog's result.
        o.onTap = [i, accept = b.accept, dialog = QPointer<QWidget>(box)] {
            if (accept && !accept())
                return;
            // This dialog only: the check may have opened something over it, or closed it.
            Navigator::instance().backFrom(dialog, QVariant(i));
        };
        auto *button = new KButton(b.label, o, box);
        button->setObjectName(b.objectName.isEmpty() ? QStringLiteral("dialogButton%1").arg(i) : b.objectName);
        button->setAccessibleName(b.label);
        row->addWidget(button);
    }
    l->addLayout(row);
    DialogOptions o;
    o.dismissible = dismissible;
    o.name = title;
    const QVariant answer = co_await Navigator::instance().showDialog(box, o);
    // A dismissal carries no value, while the first button answers with a valid 0, so the two are
    // not confused.
    if (!answer.isValid() || answer.isNull())
        co_return std::nullopt;
    co_return answer.toInt();
}

void ChatUi::BusyIndicator::open(const QString &waitingFor) { show(waitingFor, false); }
void ChatUi::BusyIndicator::openForRead() { show({}, true); }

void ChatUi::BusyIndicator::show(const QString &waitingFor, bool escapable) {
    // A second open while one is up changes nothing: the first wording and Escape rule stay. One
    // that was given up does not block a new one.
    if (m_content && !givenUp())
        return;
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("chatBusy"));
    const QString title = waitingFor.isEmpty() ? QStringLiteral("Loading") : waitingFor;
    KitAccessibility::setDialogTitle(box, title); // what a screen reader says the window is
    auto *l = new QVBoxLayout(box);
    l->addWidget(spinner(box));
    if (waitingFor.isEmpty()) {
        box->setFixedSize(120, 80);
    } else {
        auto *text = label(waitingFor, 14, QColor::fromRgba(0xFF212121), 400, box);
        text->setAlignment(Qt::AlignCenter);
        l->addWidget(text);
        box->setMinimumWidth(260);
    }
    m_content = box;
    DialogOptions o;
    o.dismissible = false;
    o.escapeCloses = escapable;
    o.name = title;
    // The flag is shared with the navigator, so it can still be read after the box is destroyed.
    // Each opening replaces it, which clears an earlier give-up.
    m_ended = Navigator::instance().openDialog(box, o);
}

void ChatUi::BusyIndicator::close() {
    if (!m_content)
        return;
    // A wait already given up has no dialog left to close.
    if (!givenUp())
        Navigator::instance().backFrom(m_content);
    // Makes isOpen() false at once, even if the box is destroyed later. The ended flag stays and
    // is set by this closing too, so a caller must ask givenUp() before close() to tell whether
    // the user gave up.
    m_content.clear();
}
