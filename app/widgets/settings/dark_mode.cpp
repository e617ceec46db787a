#include "widgets/settings/dark_mode.h"

#include <QApplication>
#include <algorithm>
#include <QEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "controllers/settings/theme_controller.h"
#include "core/di.h"
#include "core/platform_brightness.h"
#include "ui/page_stack.h"
#include "widgets/buttons/k_button.h"
#include "widgets/safe_image.h"

void InvertEffect::invert(QImage &image) { image.invertPixels(QImage::InvertRgb); }

namespace dark_mode_detail {
// The part of the widget this paint may change, in the widget's own coordinates: the painter's
// system clip (the region being repainted) when it has one, else all of it.
QRect exposedPart(QPainter *painter, const QWidget *w) {
    const QRect all = w->rect();
    QPaintEngine *engine = painter->paintEngine();
    const QRegion clip = engine ? engine->systemClip() : QRegion();
    if (clip.isEmpty() || !painter->worldTransform().isInvertible())
        return all;
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
    const QRectF device(QPointF(clip.boundingRect().topLeft()) / dpr, QSizeF(clip.boundingRect().size()) / dpr);
    return painter->worldTransform().inverted().mapRect(device).toAlignedRect().adjusted(-1, -1, 1, 1) & all;
}

// Pictures the image kit marks to keep their true colours (photos, logos).
bool marked(const QWidget *w) { return w->property(SafeImage::kTrueColoursProperty).toBool(); }

// Whether a part above w already shows its true colours (a second inversion is in place there).
bool trueColoursAbove(const QWidget *w) {
    for (const QWidget *p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget()) {
        if (auto *b = qobject_cast<const DarkModeBypass *>(p); b && b->active())
            return true;
        if (marked(p) && qobject_cast<InvertEffect *>(p->graphicsEffect()))
            return true;
    }
    return false;
}

// A marked picture is inverted a second time in dark mode, as a bypass is, unless a part above
// it already is; a picture with an effect of its own (a fade) keeps it.
void decideMarked(QWidget *w, bool dark) {
    const bool invert = dark && !trueColoursAbove(w);
    const bool has = qobject_cast<InvertEffect *>(w->graphicsEffect()) != nullptr;
    if (invert && !has && !w->graphicsEffect())
        w->setGraphicsEffect(new InvertEffect(w));
    else if (!invert && has)
        w->setGraphicsEffect(nullptr);
}

// w, then the marked pictures inside it (parents before their children: a child is shown, and
// so announced, before its parent).
void decideMarkedTree(QWidget *w, bool dark) {
    if (marked(w))
        decideMarked(w, dark);
    for (QWidget *inner : w->findChildren<QWidget *>())
        if (marked(inner))
            decideMarked(inner, dark);
}

// A push or tool button its style sheet fills with a colour (a purple Generate Report, a green
// Approve) keeps that colour in dark mode, as the kit's filled buttons do; a white, grey or clear
// one turns dark with the page. This mark is the dark mode's own: a fill changed to a neutral one
// gives it up again, while a part its page guards keeps that guard.
inline constexpr const char *kSheetFillProperty = "darkModeSheetFill";

bool filledBySheet(const QWidget *w) {
    if (!w->testAttribute(Qt::WA_StyleSheet) || !(qobject_cast<const QPushButton *>(w) || qobject_cast<const QToolButton *>(w)))
        return false;
    // A sheet's background is the button's palette from its polish on.
    const QBrush fill = w->palette().brush(QPalette::Active, QPalette::Button);
    return fill.style() == Qt::SolidPattern && KButton::keepsTrueColours(fill.color());
}

void decideSheetFill(QWidget *w, bool dark) {
    const bool filled = filledBySheet(w);
    const bool ours = w->property(kSheetFillProperty).toBool();
    if (filled == ours || (filled && marked(w)))
        return;
    w->setProperty(kSheetFillProperty, filled);
    w->setProperty(SafeImage::kTrueColoursProperty, filled);
    if (filled)
        decideMarked(w, dark);
    else if (qobject_cast<InvertEffect *>(w->graphicsEffect()))
        w->setGraphicsEffect(nullptr);
}

int depth(const QWidget *w) {
    int d = 0;
    for (const QWidget *p = w; p; p = p->parentWidget())
        ++d;
    return d;
}
} // namespace dark_mode_detail

void InvertEffect::draw(QPainter *painter) {
    // Qt's own source pixmap is the whole widget on every paint: with the effect on the window's
    // pages, a caret's blink rendered the full window. Only the exposed part is rendered here; the
    // widget paints itself without the effect while its effect draws.
    auto *w = qobject_cast<QWidget *>(parent());
    if (!w || w->graphicsEffect() != this) {
        drawSource(painter);
        return;
    }
    const QRect part = dark_mode_detail::exposedPart(painter, w);
    if (part.isEmpty())
        return;
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
    QImage image(part.size() * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    w->render(&image, QPoint(), QRegion(part), QWidget::DrawChildren);
    painter->save();
    if (m_opaque) {
        // Opaque content: white minus each channel in one composition pass, without converting pixels.
        painter->drawImage(part.topLeft(), image);
        painter->setCompositionMode(QPainter::CompositionMode_Difference);
        painter->fillRect(part, Qt::white);
    } else {
        invert(image);
        painter->drawImage(part.topLeft(), image);
    }
    painter->restore();
}

DarkModeOverlay::DarkModeOverlay(QWidget *child, QWidget *window, QWidget *parent)
    : QWidget(parent), m_child(child), m_window(window) {
    setObjectName(QStringLiteral("darkModeOverlay"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    l->addWidget(child);
    if (auto *t = Di::tryFind<ThemeController>())
        connect(&t->darkChanged, &Notifier::changed, this, &DarkModeOverlay::refresh);
    // System mode follows the desktop even when no controller announces it.
    connect(&PlatformBrightness::dark(), &Notifier::changed, this, &DarkModeOverlay::refresh);
    qApp->installEventFilter(this);
    refresh();
}

DarkModeOverlay::~DarkModeOverlay() {
    if (qApp)
        qApp->removeEventFilter(this);
}

void DarkModeOverlay::paintEvent(QPaintEvent *) {
    // A white ground, so nothing transparent lets the uninverted window show through. Painted
    // rather than auto-filled: an auto-filled child covering the window would keep the window's
    // own first paint (which start-up waits for) from happening.
    QPainter(this).fillRect(rect(), Qt::white);
}

bool DarkModeOverlay::darkNow() {
    auto *t = Di::tryFind<ThemeController>();
    return t && t->isDark();
}

void DarkModeOverlay::applyTo(QWidget *w, bool dark) {
    const bool has = qobject_cast<InvertEffect *>(w->graphicsEffect()) != nullptr;
    if (dark && !has)
        w->setGraphicsEffect(new InvertEffect(w, w == this));
    else if (!dark && has)
        w->setGraphicsEffect(nullptr);
}

void DarkModeOverlay::refresh() {
    const bool dark = darkNow();
    applyTo(this, dark);
    // Bars and windows outside the overlay that are showing now.
    if (m_window)
        for (QObject *o : m_window->children())
            if (auto *w = qobject_cast<QWidget *>(o); w && w != parentWidget() && outsideOverlay(w) && !w->isWindow())
                applyTo(w, dark);
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w != m_window && w->isVisible() && outsideOverlay(w))
            applyTo(w, dark);
    for (auto *b : findChildren<DarkModeBypass *>())
        b->decide();
    // Dialogs' and sheets' barriers dim the page in dark mode too (inverted, a black shade turned white).
    for (QWidget *w : QApplication::allWidgets())
        if (auto *frame = qobject_cast<OverlayFrame *>(w))
            frame->setBarrierInverted(dark);
    // Marked pictures, outer before inner so a nested one is not inverted again.
    QList<QWidget *> pictures;
    for (QWidget *w : QApplication::allWidgets()) {
        if (w->testAttribute(Qt::WA_StyleSheet))
            dark_mode_detail::decideSheetFill(w, dark);
        if (dark_mode_detail::marked(w))
            pictures.append(w);
    }
    std::stable_sort(pictures.begin(), pictures.end(),
                     [](const QWidget *a, const QWidget *b) { return dark_mode_detail::depth(a) < dark_mode_detail::depth(b); });
    for (QWidget *w : pictures)
        dark_mode_detail::decideMarked(w, dark);
}

bool DarkModeOverlay::outsideOverlay(QWidget *w) const {
    for (QWidget *p = w; p; p = p->parentWidget())
        if (p == this)
            return false;
    // The window and the branch holding this overlay are covered by it.
    for (QWidget *p = parentWidget(); p; p = p->parentWidget())
        if (p == w)
            return false;
    return true;
}

bool DarkModeOverlay::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::PaletteChange && watched->isWidgetType())
        dark_mode_detail::decideSheetFill(static_cast<QWidget *>(watched), darkNow());
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto *w = static_cast<QWidget *>(watched);
        const bool barOfWindow = m_window && w->parentWidget() == m_window.data();
        const bool popup = w->isWindow() && w != m_window.data();
        if ((barOfWindow || popup) && outsideOverlay(w))
            applyTo(w, darkNow());
        if (dark_mode_detail::marked(w))
            dark_mode_detail::decideMarkedTree(w, darkNow());
        if (auto *frame = qobject_cast<OverlayFrame *>(w))
            frame->setBarrierInverted(darkNow());
    }
    return QWidget::eventFilter(watched, event);
}

DarkModeBypass::DarkModeBypass(QWidget *child, QWidget *parent) : QWidget(parent), m_child(child) {
    setObjectName(QStringLiteral("darkModeBypass"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    l->addWidget(child);
    if (auto *t = Di::tryFind<ThemeController>())
        connect(&t->darkChanged, &Notifier::changed, this, &DarkModeBypass::refresh);
    refresh();
}

bool DarkModeBypass::bypassActiveAbove(const QWidget *w) { return dark_mode_detail::trueColoursAbove(w); }

void DarkModeBypass::decide() {
    const bool invert = DarkModeOverlay::darkNow() && !bypassActiveAbove(this);
    const bool has = graphicsEffect() != nullptr;
    if (invert && !has)
        setGraphicsEffect(new InvertEffect(this));
    else if (!invert && has)
        setGraphicsEffect(nullptr);
}

void DarkModeBypass::refresh() {
    decide();
    // Bypasses below decide after this one (depth first, outer before inner), so a nested bypass
    // never inverts a second time.
    for (auto *inner : findChildren<DarkModeBypass *>())
        inner->decide();
}

bool DarkModeBypass::event(QEvent *e) {
    // Moved under another bypass (or out of one): decide again.
    if (e->type() == QEvent::ParentChange)
        refresh();
    return QWidget::event(e);
}
