/*
 * Builds the widgets and styling that media panels put together: round icon buttons, tinted boxes,
 * message boxes, a video area and a terms dialog. Builders return widgets without a parent, and
 * the layout a caller adds them to takes ownership. Looks that change with state are set by
 * separate functions (setRoundButton, softShadow, paintBox, tintHead), which can be called again
 * on the same widget. Boxes are styled through sheets that select them by object name, so the name
 * is part of how they are drawn. The keyboard pair works around a change: keyboardOn is asked
 * before it, keepKeyboard acts after it.
 */
#include "views/media/media_panel_ui.h"

#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <algorithm>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariant>

#include "core/toaster.h"
#include "ui/navigator.h"
#include "views/notes/note_ui.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"
#include "widgets/text/k_clamped_label.h"

namespace media_panel_ui_detail {
// Its content fills it (a layout of its own would set its height instead).
class WideArea : public QWidget {
public:
    // Takes ownership of `content` by becoming its parent, so `content` must not be null and goes
    // when the area goes.
    explicit WideArea(QWidget *content) : m_content(content) { content->setParent(this); }
    bool hasHeightForWidth() const override { return true; }
    // Integer arithmetic that rounds down: a width of 320 gives 2880 / 16 = 180, the same pair as
    // sizeHint, and 321 still gives 180.
    int heightForWidth(int w) const override { return w * 9 / 16; }
    QSize sizeHint() const override { return {320, 180}; }
    QSize minimumSizeHint() const override { return {160, 90}; }

protected:
    // With no layout here, this is the one place where the content gets its geometry; without it
    // the content would keep its old size as the panel is resized.
    void resizeEvent(QResizeEvent *) override { m_content->setGeometry(rect()); }

private:
    QWidget *m_content;
};
} // namespace media_panel_ui_detail

QWidget *MediaPanelUi::wideArea(const QString &objectName, QWidget *content) {
    auto *area = new media_panel_ui_detail::WideArea(content);
    area->setObjectName(objectName);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Repeats in the size policy what WideArea answers in hasHeightForWidth; setting a policy
    // replaces the whole of the old one, so the flag has to be on the new one before it is set.
    policy.setHeightForWidth(true);
    area->setSizePolicy(policy);
    return area;
}

// The button starts with an empty text, since the icon is all it shows; `accessible` is the
// wording passed on for it. The icon is white through setRoundButton's default.
QPushButton *MediaPanelUi::roundButton(char16_t icon, int diameter, const QColor &fill, const QString &objectName, const QString &accessible) {
    QPushButton *b = NoteUi::button(QString(), objectName, accessible);
    setRoundButton(b, icon, diameter, fill);
    return b;
}

// Size, icon and sheet are all replaced on each call, so a button can change its look with its
// state and nothing of the former look remains.
void MediaPanelUi::setRoundButton(QPushButton *b, char16_t icon, int diameter, const QColor &fill, const QColor &iconColor) {
    b->setFixedSize(diameter, diameter);
    // The icon takes two fifths of the diameter, rounded down, and never less than 8: a diameter
    // of 40 gives 16, while 19 would give 7 and is raised to 8.
    const int glyph = std::max(8, diameter * 2 / 5);
    b->setIcon(MaterialIcons::icon(icon, iconColor, glyph));
    b->setIconSize(QSize(glyph, glyph));
    // A radius of half the fixed size makes the square button a circle. The numbers fill %1 to %5
    // in the order of the calls, so the radius must come first and the alpha last.
    b->setStyleSheet(QStringLiteral("QPushButton { border-radius: %1px; background: rgba(%2, %3, %4, %5); border: none; }"
                                    "QPushButton:focus { border: 2px solid #212121; }")
                         .arg(diameter / 2)
                         .arg(fill.red())
                         .arg(fill.green())
                         .arg(fill.blue())
                         .arg(fill.alpha()));
}

void MediaPanelUi::softShadow(QWidget *button, const QColor &color) {
    // A widget holds one graphics effect at a time. A shadow from an earlier call is found here
    // and only recoloured; with no effect, or one of another kind, the cast gives null and a new
    // shadow is installed, which deletes the other effect.
    auto *shadow = qobject_cast<QGraphicsDropShadowEffect *>(button->graphicsEffect());
    if (!shadow) {
        shadow = new QGraphicsDropShadowEffect(button);
        shadow->setBlurRadius(8);
        shadow->setOffset(0, 0);
        button->setGraphicsEffect(shadow);
    }
    QColor c = color;
    // Replaces whatever alpha `color` came with, so a translucent colour gives the same strength
    // of shadow as an opaque one.
    c.setAlphaF(0.3);
    shadow->setColor(c);
}

void MediaPanelUi::snack(const QString &title, const QString &message, const QColor &background, int durationMs) {
    Toaster::post({title, message, background.rgba(), ToastRequest::Position::Bottom, durationMs, false, 0xFFFFFFFF});
}

bool MediaPanelUi::keyboardOn(const QWidget *panel) {
    const QWidget *focused = panel->window()->focusWidget();
    // isAncestorOf does not count the widget itself, so the panel holding the focus is tested
    // separately.
    return focused && (focused == panel || panel->isAncestorOf(focused));
}

// Focus that lies outside the panel is also moved to `target`, so ask keyboardOn before the change
// and call this only if it said yes. `target` must be enabled by then, as Qt ignores setFocus on a
// disabled widget.
void MediaPanelUi::keepKeyboard(QWidget *panel, QWidget *target) {
    const QWidget *now = panel->window()->focusWidget();
    const bool stillHere = now && (now == panel || panel->isAncestorOf(now)) && now->isVisible() && now->isEnabled();
    // The second case hands the focus on from the panel itself: a panel that took it while busy
    // gives it to the control named as `target` once there is one.
    if (!stillHere || (now == panel && target != panel))
        target->setFocus(Qt::OtherFocusReason);
}

QWidget *MediaPanelUi::iconRow(char16_t icon, const QColor &iconColor, QLabel *text) {
    auto *w = new QWidget;
    auto *l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(6);
    l->addWidget(MaterialIcons::label(icon, 16, iconColor), 0, Qt::AlignTop);
    l->addWidget(text, 1);
    return w;
}

// The parameters are taken by value because this coroutine is suspended while the dialog is open:
// the caller's own strings and list may be gone before it resumes.
QCoro::Task<bool> MediaPanelUi::termsDialog(QString objectName, char16_t titleIcon, QString title, QList<TermsSection> sections,
                                            QString boxText, QColor boxColor, QString noText, QString yesText, char16_t boxIcon) {
    auto *dialog = new QWidget;
    dialog->setObjectName(objectName);
    dialog->setMinimumWidth(420);
    dialog->setMaximumWidth(560);
    auto *l = new QVBoxLayout(dialog);
    auto *head = new QHBoxLayout;
    head->addWidget(MaterialIcons::label(titleIcon, 24, NoteUi::kBrand));
    QLabel *titleLabel = NoteUi::label(title, 16, QColor(0x21, 0x21, 0x21), 700);
    titleLabel->setObjectName(QStringLiteral("termsTitle"));
    head->addWidget(titleLabel, 1);
    l->addLayout(head);
    auto *content = new QWidget;
    auto *cl = new QVBoxLayout(content);
    cl->setContentsMargins(0, 0, 0, 0);
    // Each section is an optional heading and one label holding its lines joined by line breaks;
    // an empty heading adds no label and so leaves no gap.
    for (const TermsSection &s : sections) {
        if (!s.heading.isEmpty())
            cl->addWidget(NoteUi::label(s.heading, 13, QColor(0x21, 0x21, 0x21), 700));
        QLabel *text = NoteUi::label(s.lines.join(QLatin1Char('\n')), 12);
        text->setTextFormat(Qt::PlainText);
        cl->addWidget(text);
    }
    auto *box = new QFrame;
    box->setObjectName(QStringLiteral("termsBox"));
    // The alphas 25 and 80 are out of 255, so the fill is about 10 % and the border about 31 % of
    // the box's colour. The selector names the box because QLabel is a QFrame too: a bare QFrame
    // rule would also draw a border round the icon and the words.
    box->setStyleSheet(QStringLiteral("QFrame#termsBox { background: %1; border: 1px solid %2; border-radius: 8px; }")
                           .arg(QColor(boxColor.red(), boxColor.green(), boxColor.blue(), 25).name(QColor::HexArgb),
                                QColor(boxColor.red(), boxColor.green(), boxColor.blue(), 80).name(QColor::HexArgb)));
    // Maximum stops the box growing past its size hint, so spare height in the scroll area does
    // not stretch the tint.
    box->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto *boxRow = new QHBoxLayout(box);
    boxRow->setContentsMargins(8, 8, 8, 8);
    if (boxIcon) {
        QLabel *icon = MaterialIcons::label(boxIcon, 20, KitColors::darkenedToRead(boxColor, Qt::white));
        icon->setObjectName(QStringLiteral("termsBoxIcon"));
        boxRow->addWidget(icon, 0, Qt::AlignVCenter);
    }
    QLabel *boxWords = NoteUi::label(boxText, 12, QColor(0x21, 0x21, 0x21));
    boxWords->setTextFormat(Qt::PlainText);
    boxWords->setObjectName(QStringLiteral("termsBoxText"));
    boxRow->addWidget(boxWords, 1);
    cl->addWidget(box);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);
    scroll->setMinimumHeight(260);
    l->addWidget(scroll, 1);
    auto *row = new QHBoxLayout;
    row->addStretch();
    QPushButton *no = NoteUi::button(noText, QStringLiteral("termsNo"));
    QPushButton *yes = NoteUi::button(yesText, QStringLiteral("termsYes"));
    yes->setStyleSheet(QStringLiteral("QPushButton { background: #1976D2; color: white; border-radius: 6px; padding: 6px 14px; }"));
    row->addWidget(no);
    row->addWidget(yes);
    l->addLayout(row);
    // Both buttons answer through the navigator's back(), whose value is read below as the
    // dialog's answer.
    QObject::connect(no, &QPushButton::clicked, dialog, [] { Navigator::instance().back(false); });
    QObject::connect(yes, &QPushButton::clicked, dialog, [] { Navigator::instance().back(true); });
    DialogOptions options;
    options.dismissible = false;
    options.escapeCloses = true; // as the "no" answer
    options.name = objectName;
    const QVariant answer = co_await Navigator::instance().showDialog(dialog, options);
    // An invalid answer, one that carries no value, counts as no.
    co_return answer.isValid() && answer.toBool();
}

// `owner` must not have a layout yet, since Qt does not install a second one. The name given here
// is the one paintBox later reads back for its selector.
QFrame *MediaPanelUi::panelBox(QWidget *owner, const QString &boxName, int spacing) {
    auto *outer = new QVBoxLayout(owner);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *box = new QFrame;
    box->setObjectName(boxName);
    outer->addWidget(box);
    auto *l = new QVBoxLayout(box);
    l->setContentsMargins(16, 16, 16, 16);
    l->setSpacing(spacing);
    return box;
}

// The box needs its object name before this call. `border` is a copy, so setting its alpha leaves
// the caller's colour alone; `alpha` runs from 0 to 1.
void MediaPanelUi::paintBox(QFrame *box, const QColor &background, QColor border, double alpha) {
    border.setAlphaF(alpha);
    box->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }")
                           .arg(box->objectName(), background.name(QColor::HexArgb), border.name(QColor::HexArgb)));
}

void MediaPanelUi::tintHead(QLabel *icon, char16_t glyph, QLabel *title, const QColor &accent, const QColor &background) {
    icon->setPixmap(MaterialIcons::pixmap(glyph, 20, accent));
    QPalette p = title->palette();
    // The title is text: the accent (the app blue reads at 4.2:1 on the box's light grey) is
    // darkened as far as it takes to read on the box.
    p.setColor(QPalette::WindowText, KitColors::darkenedToRead(accent, background));
    title->setPalette(p);
}

QPushButton *MediaPanelUi::removeButton(const QString &objectName, const QString &accessible) {
    QPushButton *b = NoteUi::button(QStringLiteral("Remove"), objectName, accessible);
    b->setIcon(MaterialIcons::icon(MaterialIcons::close, kRed, 16));
    // The text colour is the same red as kRed on the icon, written out in the sheet; change the
    // two together.
    b->setStyleSheet(QStringLiteral("QPushButton { color: #E53935; border: none; background: transparent; }"));
    return b;
}

// `text` is written without a check and must not be null. The label it receives belongs to the
// box, so the pointer is good only as long as the box lives.
QFrame *MediaPanelUi::errorBox(const QString &objectName, QLabel **text) {
    auto *box = new QFrame;
    box->setObjectName(objectName);
    box->setStyleSheet(QStringLiteral("QFrame#%1 { background: #FFEBEE; border: 1px solid #EF9A9A; border-radius: 6px; }").arg(objectName));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(6);
    QLabel *icon = MaterialIcons::label(MaterialIcons::error, 18, kRed);
    icon->setObjectName(objectName + QStringLiteral("Icon"));
    row->addWidget(icon, 0, Qt::AlignTop);
    QLabel *message = NoteUi::label(QString(), 12, QColor(0xC6, 0x28, 0x28));
    message->setObjectName(objectName + QStringLiteral("Text"));
    // Plain text shows a message with angle brackets as it is, instead of reading it as markup.
    message->setTextFormat(Qt::PlainText);
    row->addWidget(message, 1);
    *text = message;
    return box;
}

QFrame *MediaPanelUi::noticeBox(const QString &objectName, char16_t icon, const QString &text) {
    const QColor blue(0x15, 0x65, 0xC0);
    auto *box = new QFrame;
    box->setObjectName(objectName);
    box->setStyleSheet(QStringLiteral("QFrame#%1 { background: #E3F2FD; border-radius: 6px; }").arg(objectName));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(6);
    QLabel *mark = MaterialIcons::label(icon, 16, blue);
    mark->setObjectName(objectName + QStringLiteral("Icon"));
    row->addWidget(mark, 0, Qt::AlignTop);
    QLabel *words = NoteUi::label(text, 11, blue);
    words->setObjectName(objectName + QStringLiteral("Text"));
    words->setTextFormat(Qt::PlainText);
    // At the top beside the icon: in a box given more height than its words need, words centred
    // in it stood far below the icon.
    words->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    row->addWidget(words, 1);
    return box;
}

QFrame *MediaPanelUi::previewCard(const QString &objectName) {
    auto *card = new QFrame;
    card->setObjectName(objectName);
    card->setStyleSheet(QStringLiteral("QFrame#%1 { background: white; border: 1px solid black; border-radius: 8px; }").arg(objectName));
    auto *column = new QVBoxLayout(card);
    // No margin at the sides or top lets a video run to the card's edges; texts added to the
    // column have to bring their own side margins, as previewTitle does.
    column->setContentsMargins(0, 0, 0, 8);
    return card;
}

QLabel *MediaPanelUi::previewTitle(const QString &text, const QString &objectName) {
    auto *title = new KClampedLabel(text, 2);
    title->setObjectName(objectName);
    QFont f = title->font();
    f.setPointSize(13);
    f.setWeight(QFont::Bold);
    title->setFont(f);
    QPalette p = title->palette();
    p.setColor(QPalette::WindowText, QColor(0x21, 0x21, 0x21));
    title->setPalette(p);
    title->setContentsMargins(10, 0, 10, 0);
    return title;
}
