#include "widgets/dialogs/k_popup.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "ui/navigator.h"
#include "ui/page_stack.h"
#include "widgets/buttons/k_button.h"
#include "widgets/buttons/k_button_rows.h"
#include "widgets/dialogs/safe_bottom_sheet.h"
#include "widgets/dialogs/window_fit.h"
#include "widgets/kit_accessibility.h"
#include "widgets/kit_modal.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"
#include "widgets/text/k_info_text.h"
#include "widgets/text/kit_text.h"

namespace k_popup_detail {
// A white (or transparent) box with rounded corners, sized from its window by `fit` (WindowFit).
class RoundedBox : public QWidget {
public:
    RoundedBox(qreal radius, QColor fill, QWidget *parent = nullptr) : QWidget(parent), m_r(radius), m_fill(fill) {}

    void fitToWindow(std::function<void(QSize)> fit) {
        delete m_fit;
        m_fit = new WindowFit(this, std::move(fit));
    }
    // Fits again to the window it is in, its content having grown or shrunk since.
    bool refit() {
        if (!m_fit)
            return false;
        m_fit->refit();
        return true;
    }

protected:
    void paintEvent(QPaintEvent *) override {
        if (m_fill.alpha() == 0)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), m_r, m_r);
        p.fillPath(path, m_fill);
    }

private:
    qreal m_r;
    QColor m_fill;
    QPointer<WindowFit> m_fit;
};

// A scroll area that asks for its content's size as it is now: QScrollArea keeps the first one it
// measured, so a dialog around it never learnt that rows read in later need more room.
class FreshHintScroll : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    QSize sizeHint() const override {
        QWidget *c = widget();
        if (!c)
            return QScrollArea::sizeHint();
        const int h = fontMetrics().height();
        const int f = 2 * frameWidth();
        return (c->sizeHint() + QSize(f, f)).boundedTo(QSize(36 * h, 24 * h));
    }
};

// Watches a column shown in a scroll area inside a fitted dialog: when the column is laid out
// again (rows read in, or a part shown, after the dialog opened), the dialog takes the height it
// needs now, within its share of the window; it kept the height it opened at, the new rows
// crammed into a strip of it and its buttons scrolled out of sight.
class RefitOnLayout : public QObject {
public:
    explicit RefitOnLayout(QWidget *column) : QObject(column), m_column(column) { column->installEventFilter(this); }

protected:
    bool eventFilter(QObject *o, QEvent *e) override {
        if (o == m_column && e->type() == QEvent::LayoutRequest && !m_queued) {
            m_queued = true;
            QTimer::singleShot(0, this, [this] {
                m_queued = false;
                refit();
            });
        }
        return QObject::eventFilter(o, e);
    }

private:
    void refit() {
        for (QWidget *p = m_column->parentWidget(); p; p = p->parentWidget()) {
            p->updateGeometry();
            if (auto *box = dynamic_cast<RoundedBox *>(p); box && box->refit())
                return;
        }
    }
    QWidget *m_column;
    bool m_queued = false;
};

// A vertical-only, frameless, transparent scroll area around the content.
QScrollArea *setUpScroll(QScrollArea *s, QWidget *content) {
    s->setWidgetResizable(true);
    s->setFrameShape(QFrame::NoFrame);
    s->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    s->setStyleSheet(KitColors::transparentScrollAreaCss());
    s->setWidget(content);
    return s;
}

QScrollArea *scrollOf(QWidget *content, QWidget *parent) { return setUpScroll(new QScrollArea(parent), content); }

// The scroll area of dialogCustom. It asks for the width its content asks for, the content's own
// minimum (or fixed) width included, so that a fixed-width content such as popupContentWrapper
// gets its full width rather than its natural one and is not cut off. As the content cannot
// scroll sideways, the room the dialog is given still wins: the content's minimum width is held
// to the viewport's width.
class ContentWidthScroll : public QScrollArea {
public:
    explicit ContentWidthScroll(QWidget *content, QWidget *parent) : QScrollArea(parent) {
        m_contentMinWidth = content->minimumWidth();
        setUpScroll(this, content);
    }

    QSize sizeHint() const override {
        QSize s = QScrollArea::sizeHint();
        if (QWidget *c = widget()) {
            const int wanted = std::max({c->sizeHint().width(), c->minimumSizeHint().width(), m_contentMinWidth});
            s.setWidth(std::min(wanted, c->maximumWidth()) + 2 * frameWidth());
        }
        return s;
    }

protected:
    void resizeEvent(QResizeEvent *e) override {
        QScrollArea::resizeEvent(e);
        QWidget *c = widget();
        if (!c)
            return;
        const int wanted = std::min(m_contentMinWidth, viewport()->width());
        if (c->minimumWidth() != wanted) {
            c->setMinimumWidth(wanted);
            setWidgetResizable(true); // lays the content out again at the new width
        }
    }

private:
    int m_contentMinWidth = 0;
};

QToolButton *closeIcon(const QColor &color, QWidget *parent, std::function<void()> onTap) {
    auto *b = new QToolButton(parent);
    b->setObjectName(QStringLiteral("dialogClose"));
    b->setAccessibleName(QStringLiteral("Close"));
    b->setAutoRaise(true);
    b->setFont(MaterialIcons::font(24));
    b->setText(MaterialIcons::glyph(MaterialIcons::close));
    b->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; background: transparent; padding: 0; }")
                         .arg(KitColors::css(color)));
    b->setCursor(Qt::PointingHandCursor);
    // The dialog opens on its first field or its answers, not on this icon.
    OverlayFrame::passOverAtOpening(b);
    QObject::connect(b, &QToolButton::clicked, b, [onTap] { onTap(); });
    return b;
}

// Fits a frame to the content's height, within the maximum.
void fitHeight(QWidget *frame, QScrollArea *scroll, int chrome, int maxH) {
    QWidget *inner = scroll->widget();
    const int contentH = inner ? inner->sizeHint().height() : 0;
    frame->setFixedHeight(std::min(maxH, contentH + chrome));
}

// Whether a part of a dialog's column is a row of its buttons: a button, a KButtonRows, or a row
// (a plain widget or a layout) holding only buttons.
bool onlyButtons(QLayout *row) {
    int buttons = 0;
    for (int i = 0; i < row->count(); ++i) {
        QLayoutItem *it = row->itemAt(i);
        if (it->spacerItem())
            continue;
        if (!it->widget() || !qobject_cast<QAbstractButton *>(it->widget()))
            return false;
        ++buttons;
    }
    return buttons > 0;
}
bool isButton(QLayoutItem *it) { return it->widget() && qobject_cast<QAbstractButton *>(it->widget()); }
bool isButtonRow(QLayoutItem *it) {
    if (isButton(it))
        return true;
    if (QWidget *w = it->widget()) {
        if (qobject_cast<KButtonRows *>(w))
            return true;
        return w->metaObject() == &QWidget::staticMetaObject && qobject_cast<QHBoxLayout *>(w->layout()) &&
               onlyButtons(w->layout());
    }
    auto *row = qobject_cast<QHBoxLayout *>(it->layout());
    return row && onlyButtons(row);
}
bool explicitlyHidden(QWidget *w) { return w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide); }

// The scrolling part above a dialog's buttons: as tall as its rows where there is room (a plain
// scroll area asks for at most 24 lines), as short as a few where there is not.
class RowsScroll : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    QSize sizeHint() const override {
        QWidget *c = widget();
        return c ? c->sizeHint() + QSize(2 * frameWidth(), 2 * frameWidth()) : QScrollArea::sizeHint();
    }
};

// Finds the row of buttons a dialog's column ends with (looking into the plain columns it ends
// with) and puts the rows above it into a scroll area of their own, in its place, so that in a
// small window they scroll between the title and the buttons, which stay in sight. Everything
// stays inside the column it was in. A lone button after another is the last of a list of choices
// and stays with them. Returns the new scroll area, or null.
QScrollArea *scrollAboveButtonRow(QBoxLayout *col) {
    if (!col || col->direction() != QBoxLayout::TopToBottom)
        return nullptr;
    int last = col->count() - 1;
    while (last >= 0 && col->itemAt(last)->spacerItem())
        --last;
    if (last < 0)
        return nullptr;
    QLayoutItem *item = col->itemAt(last);
    if (QWidget *w = item->widget(); w && explicitlyHidden(w))
        return nullptr;
    if (!isButtonRow(item)) {
        QBoxLayout *inner = qobject_cast<QBoxLayout *>(item->layout());
        if (QWidget *w = item->widget(); w && w->metaObject() == &QWidget::staticMetaObject)
            inner = qobject_cast<QBoxLayout *>(w->layout());
        return scrollAboveButtonRow(inner);
    }
    int before = last - 1;
    while (before >= 0 && col->itemAt(before)->spacerItem())
        --before;
    if (before < 0 || (isButton(item) && isButton(col->itemAt(before))))
        return nullptr; // nothing above the buttons, or a list of choices
    QWidget *owner = col->parentWidget();
    if (!owner)
        return nullptr;
    auto *rows = new QWidget;
    rows->setObjectName(QStringLiteral("dialogRows"));
    auto *rl = new QVBoxLayout(rows);
    rl->setContentsMargins(0, 0, 0, 0);
    rl->setSpacing(col->spacing());
    for (int i = 0; i <= before; ++i) {
        const int stretch = col->stretch(0);
        QLayoutItem *it = col->takeAt(0);
        if (QWidget *w = it->widget()) {
            const Qt::Alignment align = it->alignment();
            delete it;
            rl->addWidget(w, stretch, align);
        } else if (QLayout *l = it->layout()) {
            l->setParent(nullptr);
            rl->addLayout(l, stretch); // its widgets come along
        } else {
            rl->addItem(it);
            rl->setStretch(rl->count() - 1, stretch);
        }
    }
    auto *scroll = new RowsScroll(owner);
    scroll->setObjectName(QStringLiteral("dialogRowsScroll"));
    scroll->setFocusPolicy(Qt::NoFocus); // Tab goes from field to field; the rows follow it
    setUpScroll(scroll, rows);
    col->insertWidget(0, scroll, 1);
    // The room left over goes to the rows, not to a stretch below the buttons.
    for (int i = 1; i < col->count(); ++i)
        if (col->itemAt(i)->spacerItem())
            col->setStretch(i, 0);
    return scroll;
}

QWidget *columnOf(QList<QWidget *> parts, Qt::Alignment align, int spacing = 0) {
    auto *col = new QWidget;
    auto *lay = new QVBoxLayout(col);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(spacing);
    for (QWidget *w : parts)
        if (w)
            lay->addWidget(w, 0, align == Qt::AlignHCenter ? Qt::Alignment() : align);
    lay->addStretch(1);
    return col;
}
} // namespace k_popup_detail

int KPopup::dialogStaticMaxWidth(int screenWidth, int width) {
    const int rule = screenWidth >= KitLayout::dialogWideFrom ? KitLayout::dialogMaxWidth : int(screenWidth / 1.1);
    return (width > 0 && width <= rule) ? width : rule;
}

int KPopup::dialogCustomMaxWidth(int screenWidth) {
    return screenWidth >= KitLayout::dialogWideFrom ? KitLayout::dialogMaxWidth : screenWidth - 40;
}

int KPopup::wrapperWidth(int screenWidth) {
    return screenWidth >= KitLayout::dialogWideFrom ? KitLayout::dialogMaxWidth : int(screenWidth / 1.1);
}

QSize KPopup::screenSize() {
    if (QWidget *host = Navigator::instance().host())
        return host->window()->size();
    if (QWidget *w = QApplication::activeWindow())
        return w->size();
    return {1000, 800};
}

// The grey of a question's "No" or "Keep Editing", the answer the keyboard opens on: Qt's plain
// grey carried its white words at 2.6:1; this grey reads at 4.5:1.
static QColor stayGrey() { return KitColors::darkenedToRead(Qt::gray, Qt::white); }

void KPopup::closeTop(const QVariant &result) { Navigator::instance().back(result); }

QWidget *KPopup::leaveQuestion(const QString &title, const QString &text, const QString &stayText,
                               const QString &leaveText, const QString &name) {
    auto *col = new QWidget;
    auto *lay = new QVBoxLayout(col);
    lay->setContentsMargins(0, 0, 0, 0);
    auto *message = new KInfoText(text, {.alignment = Qt::AlignCenter});
    message->setObjectName(name + QStringLiteral("Message"));
    lay->addWidget(message);
    lay->addSpacing(16);
    auto *rows = new KButtonRows({.leftText = stayText,
                                  .rightText = leaveText,
                                  .leftColor = stayGrey(),
                                  .rightColor = KitColors::red,
                                  .onLeftTap = [] { KPopup::closeTop(false); },
                                  .onRightTap = [] { KPopup::closeTop(true); }});
    rows->setObjectName(name + QStringLiteral("Buttons"));
    lay->addWidget(rows);
    lay->addSpacing(16);
    return dialogStatic(col, title);
}

bool KPopup::keepButtonsInSight(QWidget *content) {
    QScrollArea *rows = k_popup_detail::scrollAboveButtonRow(qobject_cast<QBoxLayout *>(content->layout()));
    if (rows) // rows read in after it opened give the dialog the height they need
        new k_popup_detail::RefitOnLayout(rows->widget());
    return rows;
}

QWidget *KPopup::dialogStatic(QWidget *content, const QString &title, DialogStaticOptions o) {
    auto *frame = new k_popup_detail::RoundedBox(20, Qt::white);
    frame->setObjectName(QStringLiteral("dialogStatic"));
    KitAccessibility::setDialogTitle(frame, title);
    auto *lay = new QVBoxLayout(frame);
    lay->setContentsMargins(20, 20, 20, 0);
    lay->setSpacing(0);
    auto *header = new QHBoxLayout;
    header->setSpacing(0);
    auto *titleLabel = KitText::plainLabel(title, frame);
    titleLabel->setObjectName(QStringLiteral("dialogTitle"));
    KitAccessibility::setRole(titleLabel, QAccessible::Heading);
    titleLabel->setWordWrap(true);
    (o.titleTextStyle ? *o.titleTextStyle : KTextStyle{QString(), Qt::black, 20, 600}).applyTo(titleLabel);
    if (o.centerTitle) {
        header->addStretch(1);
        titleLabel->setAlignment(Qt::AlignCenter);
        header->addWidget(titleLabel, 8);
    } else {
        titleLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        header->addWidget(titleLabel, 1);
    }
    // As Escape: a form in it holding unsaved input asks first.
    header->addWidget(k_popup_detail::closeIcon(Qt::black, frame, [frame] { KitModal::closeFromIcon(frame); }), 0, Qt::AlignTop);
    lay->addLayout(header);
    lay->addSpacing(20);
    auto *scroll = k_popup_detail::scrollOf(content, frame);
    scroll->setContentsMargins(0, 0, 0, 0);
    // A part shown after it opened (a choice's details) is given room, not scrolled to past its buttons.
    new k_popup_detail::RefitOnLayout(content);
    lay->addWidget(scroll, 1);
    // The row of buttons the content ends with stands below the scrolling part, so that in a
    // small window the content scrolls between the title and the buttons, which stay in sight:
    // scrolled with the rest, the main button sat below the fold.
    keepButtonsInSight(content);
    lay->addSpacing(20);
    const int chrome = 20 + titleLabel->sizeHint().height() + 20 + 20;
    frame->fitToWindow([frame, scroll, chrome, o](QSize screen) {
        const int width = o.widthShare > 0 ? int(screen.width() * o.widthShare) : o.width;
        const std::optional<int> height = o.heightShare > 0 ? std::optional<int>(int(screen.height() * o.heightShare)) : o.height;
        frame->setFixedWidth(dialogStaticMaxWidth(screen.width(), width));
        // A given height (often a share of the window it opened in) is kept within the window's
        // share as it is now, as the width is: a dialog opened in a tall window and kept at that
        // height stood past a smaller one, its buttons cut off.
        const int most = maxHeight(screen.height());
        k_popup_detail::fitHeight(frame, scroll, chrome, height ? std::min(*height, most) : most);
    });
    return frame;
}

QWidget *KPopup::dialogCustom(QWidget *content) {
    auto *frame = new k_popup_detail::RoundedBox(20, Qt::white);
    frame->setObjectName(QStringLiteral("dialogCustom"));
    auto *lay = new QVBoxLayout(frame);
    lay->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new k_popup_detail::ContentWidthScroll(content, frame);
    lay->addWidget(scroll);
    frame->fitToWindow([frame, scroll](QSize screen) {
        const int maxW = dialogCustomMaxWidth(screen.width());
        frame->setMaximumWidth(maxW);
        scroll->setMaximumWidth(maxW);
        k_popup_detail::fitHeight(frame, scroll, 0, maxHeight(screen.height()));
    });
    return frame;
}

QWidget *KPopup::popupContentWrapper(QWidget *content, const QString &title) {
    auto *box = new k_popup_detail::RoundedBox(20, Qt::transparent);
    box->setObjectName(QStringLiteral("popupContentWrapper"));
    KitAccessibility::setDialogTitle(box, title);
    box->fitToWindow([box](QSize screen) {
        box->setFixedWidth(wrapperWidth(screen.width()));
        box->setMaximumHeight(maxHeight(screen.height()));
    });
    auto *lay = new QVBoxLayout(box);
    lay->setContentsMargins(12, 16, 12, 0);
    auto *header = new QHBoxLayout;
    auto *titleLabel = KitText::plainLabel(title, box);
    titleLabel->setObjectName(QStringLiteral("dialogTitle"));
    KitAccessibility::setRole(titleLabel, QAccessible::Heading);
    KTextStyle{QString(), KitColors::primary, 25, 600}.applyTo(titleLabel);
    header->addWidget(titleLabel, 9);
    header->addWidget(k_popup_detail::closeIcon(KitColors::primary, box, [box] { KitModal::closeFromIcon(box); }), 1, Qt::AlignRight);
    lay->addLayout(header);
    lay->addWidget(content, 1);
    return box;
}

QWidget *KPopup::taskPopupWrapper(QList<QWidget *> column, int maxHeight, int maxWidth) {
    auto *box = new k_popup_detail::RoundedBox(8, Qt::white);
    box->setObjectName(QStringLiteral("taskPopupWrapper"));
    KitAccessibility::setDialogTitle(box, QStringLiteral("All Task"));
    box->setMaximumSize(maxWidth, maxHeight);
    auto *lay = new QVBoxLayout(box);
    lay->setContentsMargins(16, 16, 16, 16);
    lay->setSpacing(0);
    auto *heading = new QLabel(QStringLiteral("All Task"), box);
    heading->setAlignment(Qt::AlignCenter);
    KTextStyle{QString(), Qt::black, 20, 700}.applyTo(heading);
    lay->addWidget(heading);
    lay->addSpacing(16 + 8);
    QWidget *col = k_popup_detail::columnOf(column, Qt::AlignLeft);
    new k_popup_detail::RefitOnLayout(col); // the tasks are read after the pop-up opens
    lay->addWidget(k_popup_detail::setUpScroll(new k_popup_detail::FreshHintScroll(box), col), 1);
    return box;
}

QCoro::Task<QVariant> KPopup::popUp(const QString &title, QList<QWidget *> children, DialogStaticOptions o) {
    QWidget *frame = dialogStatic(k_popup_detail::columnOf(children, o.crossAlignmentColum), title, o);
    // Entrance: fade in over the dialog transition time (the scale and tilt of the original are
    // approximated by the fade; Qt Widgets has no cheap 3-D transform).
    auto *fx = new QGraphicsOpacityEffect(frame);
    fx->setOpacity(0);
    frame->setGraphicsEffect(fx);
    auto *anim = new QPropertyAnimation(fx, "opacity", frame);
    anim->setDuration(200);
    anim->setStartValue(0.0);
    anim->setEndValue(1.0);
    anim->setEasingCurve(QEasingCurve::OutCubic);
    QObject::connect(anim, &QPropertyAnimation::finished, frame, [frame] { frame->setGraphicsEffect(nullptr); });
    anim->start(QAbstractAnimation::DeleteWhenStopped);
    co_return co_await KitModal::show(frame, {.dismissible = false, .escapeCloses = true});
}

QCoro::Task<QVariant> KPopup::popUpDecision(const QString &message, std::function<void()> onYes) {
    auto *col = new QWidget;
    auto *lay = new QVBoxLayout(col);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    auto *text = new KInfoText(message, {.alignment = Qt::AlignCenter, .style = kTextFieldStyle().withWeight(400),
                                         .maxLines = 4});
    text->setObjectName(QStringLiteral("dialogMessage"));
    lay->addWidget(text);
    lay->addSpacing(16);
    // "Yes" runs the action and nothing else: the action closes the dialog. It runs once: an
    // action that closes the dialog only when its own work ends (a read, another dialog) would
    // otherwise be started again by a second press while the first is out.
    auto yesButton = std::make_shared<QPointer<KButton>>();
    auto *rows = new KButtonRows({.leftText = QStringLiteral("No"),
                                  .rightText = QStringLiteral("Yes"),
                                  .leftColor = stayGrey(),
                                  .rightColor = KitColors::green,
                                  .onLeftTap = [] { KPopup::closeTop(); },
                                  .onRightTap = [onYes, yesButton, ran = std::make_shared<bool>(false)] {
                                      if (*ran)
                                          return;
                                      *ran = true;
                                      if (*yesButton)
                                          (*yesButton)->setBusy(true);
                                      if (onYes)
                                          onYes();
                                  }});
    *yesButton = rows->rightButton();
    rows->setObjectName(QStringLiteral("decisionButtons"));
    lay->addWidget(rows);
    lay->addSpacing(16);
    co_return co_await KitModal::show(dialogStatic(col, QStringLiteral("Caution!")), {.dismissible = false, .escapeCloses = true});
}

QCoro::Task<QVariant> KPopup::error(const QString &message) {
    auto *col = new QWidget;
    auto *lay = new QVBoxLayout(col);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    auto *text = new KInfoText(message, {.alignment = Qt::AlignCenter, .style = kTextFieldStyle().withWeight(400),
                                         .maxLines = 2});
    text->setObjectName(QStringLiteral("dialogMessage"));
    lay->addWidget(text);
    lay->addSpacing(16);
    // On the warning red's light tint a white "Okay" read at under 2:1; it is lettered in black,
    // as the kit letters its other light fills.
    auto *ok = new KButton(QStringLiteral("Okay"), {.onTap = [] { KPopup::closeTop(); },
                                                    .color = KitColors::warningRed,
                                                    .textColor = Qt::black,
                                                    .height = 40});
    ok->setObjectName(QStringLiteral("dialogOkay"));
    lay->addWidget(ok);
    lay->addSpacing(16);
    co_return co_await KitModal::show(dialogStatic(col, QStringLiteral("Caution!")), {.dismissible = false, .escapeCloses = true});
}

QCoro::Task<QVariant> KPopup::kShowBottomSheet(QWidget *content, StepSheetOptions o) {
    auto *col = new QWidget;
    auto *lay = new QVBoxLayout(col);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    auto *bar = new KStepBar(o.currentStep, o.totalSteps, col);
    bar->setObjectName(QStringLiteral("stepBar"));
    lay->addWidget(bar);
    lay->addSpacing(10);
    lay->addWidget(content);
    lay->addStretch(1);
    co_return co_await SafeBottomSheet::show(k_popup_detail::scrollOf(col, nullptr), {.backgroundColor = KitColors::pageBackground,
                                                                      .isDismissible = o.isDismissible,
                                                                      .enableDrag = o.isDismissible,
                                                                      .heightGap = o.heightGap});
}

QCoro::Task<QVariant> KPopup::kShowNormalBottomSheet(QList<QWidget *> children) {
    co_return co_await SafeBottomSheet::show(k_popup_detail::columnOf(children, Qt::AlignLeft), {});
}

QCoro::Task<QVariant> KPopupStateful::popUp(QWidget *content) {
    co_return co_await KitModal::show(KPopup::dialogCustom(content), {.dismissible = true});
}

KStepBar::KStepBar(double current, double total, QWidget *parent)
    : QWidget(parent), m_fraction(total > 0 ? std::clamp(current / total, 0.0, 1.0) : 1.0) {
    setFixedHeight(30);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Painted: read as a progress bar saying the step.
    KitAccessibility::setRole(this, QAccessible::ProgressBar);
    setAccessibleName(QStringLiteral("Step %1 of %2").arg(current).arg(total));
}

void KStepBar::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track(0, (height() - 5) / 2.0, width(), 5);
    QPainterPath t;
    t.addRoundedRect(track, 8, 8);
    p.fillPath(t, KitColors::withAlpha(QColor::fromRgb(0xF2F2F2), 0.2));
    QPainterPath f;
    f.addRoundedRect(QRectF(track.x(), track.y(), track.width() * m_fraction, track.height()), 8, 8);
    p.fillPath(f, KitColors::primary);
}
