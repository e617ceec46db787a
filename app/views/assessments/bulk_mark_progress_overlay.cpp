/*
 * Draws a dimmed layer with a card that shows how far a marking run has come, and hands button
 * presses to two callbacks. The overlay does no marking or polling itself: the owner calls
 * `setState` with new figures, and that one call rewrites the texts, the bar and the pause button.
 * The dots on the card run their own animation, which exists just while they are shown. The text
 * getters read back what the labels hold, and `barFraction` returns the value kept by `setState`.
 */
#include "views/assessments/bulk_mark_progress_overlay.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

#include "views/assessments/assessment_ui.h"
#include "widgets/style/material_icons.h"

OrbitDots::OrbitDots(QWidget *parent) : QWidget(parent) {
    setFixedSize(96, 96);
    setAccessibleName(QStringLiteral("AI marking in progress"));
}

// The animation is made on show and dropped on hide, so hidden dots cause no repaints. A repeated
// show event finds `m_spin` set and leaves the running animation alone.
void OrbitDots::showEvent(QShowEvent *) {
    if (m_spin)
        return;
    m_spin = new QVariantAnimation(this);
    m_spin->setStartValue(0.0);
    m_spin->setEndValue(1.0);
    m_spin->setDuration(2000);
    // A count of -1 repeats without end, so stopping it is left to `hideEvent`.
    m_spin->setLoopCount(-1);
    connect(m_spin, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_t = v.toDouble();
        update();
    });
    m_spin->start();
}

void OrbitDots::hideEvent(QHideEvent *) {
    if (!m_spin)
        return;
    // Clearing the pointer after the deferred delete lets the next show event build a fresh
    // animation.
    m_spin->stop();
    m_spin->deleteLater();
    m_spin = nullptr;
}

void OrbitDots::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(width() / 2.0, height() / 2.0);
    // At the fixed width of 96 the ring's radius is 40. The dots' centres run at 0.95 of it, 38,
    // and with their own radius of 6 they reach 44 from the centre, inside the 48 available.
    const double r = width() / 2.0 - 8;
    p.setPen(QPen(AssessmentUi::kLavender, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(centre, r, r);
    p.setPen(Qt::NoPen);
    p.setBrush(AssessmentUi::kPurple);
    for (int i = 0; i < 3; ++i) {
        // The dots sit a third of a turn apart. `m_t` at 1 gives the same picture as at 0, so the
        // loop restarts without a jump. As y grows downward on screen, a growing angle runs
        // clockwise.
        const double angle = 2 * M_PI * (i / 3.0 + m_t);
        p.drawEllipse(QPointF(centre.x() + 0.95 * r * std::cos(angle), centre.y() + 0.95 * r * std::sin(angle)), 6, 6);
    }
}

// Either callback may be empty. Pressing a button changes nothing on the card by itself: the owner
// answers a pause or resume with a new `setState`.
BulkMarkProgressOverlay::BulkMarkProgressOverlay(std::function<void()> onTogglePause, std::function<void()> onClose, QWidget *parent)
    : QWidget(parent) {
    namespace ui = AssessmentUi;
    setObjectName(QStringLiteral("bulkMarkProgressOverlay"));
    // The dimming is painted in `paintEvent`, so no style sheet background is wanted on the layer
    // itself.
    setAttribute(Qt::WA_StyledBackground, false);
    auto *outer = new QVBoxLayout(this);
    outer->setAlignment(Qt::AlignCenter);
    auto *card = new QWidget(this);
    card->setObjectName(QStringLiteral("bulkMarkCard"));
    card->setAttribute(Qt::WA_StyledBackground, true);
    card->setStyleSheet(QStringLiteral("#bulkMarkCard { background: white; border-radius: 20px; }"));
    card->setFixedWidth(360);
    auto *shadow = new QGraphicsDropShadowEffect(card);
    shadow->setBlurRadius(32);
    shadow->setOffset(0, 8);
    shadow->setColor(QColor(0x6C, 0x4B, 0xD0, 70));
    // The card takes ownership of the effect, so it needs no deletion here.
    card->setGraphicsEffect(shadow);
    auto *v = new QVBoxLayout(card);
    v->setContentsMargins(24, 24, 24, 16);
    v->setSpacing(10);
    v->addWidget(new OrbitDots(card), 0, Qt::AlignHCenter);
    m_status = ui::label(QString(), QStringLiteral("color: %1; font-size: 16px; font-weight: bold;").arg(ui::hex(ui::kDarkPurple)), card);
    m_status->setAlignment(Qt::AlignCenter);
    v->addWidget(m_status);
    m_count = ui::label(QString(), QStringLiteral("color: %1; font-size: 28px; font-weight: bold;").arg(ui::hex(ui::kDarkPurple)), card);
    m_count->setAlignment(Qt::AlignCenter);
    v->addWidget(m_count);
    m_eta = ui::label(QString(), QStringLiteral("color: #757575; font-size: 12px;"), card);
    m_eta->setAlignment(Qt::AlignCenter);
    v->addWidget(m_eta);
    m_failed = ui::label(QString(), QStringLiteral("color: #A51A10; font-size: 12px;"), card);
    m_failed->setAlignment(Qt::AlignCenter);
    v->addWidget(m_failed);
    m_bar = ui::progressBar(0, ui::kPurple, ui::kLavender, 8, card);
    v->addWidget(m_bar);
    auto *buttons = new QHBoxLayout();
    m_close = new QPushButton(MaterialIcons::icon(ui::Icon::close, ui::kGrey, 18), QStringLiteral("Close"), card);
    m_close->setObjectName(QStringLiteral("bulkMarkClose"));
    m_close->setAccessibleName(QStringLiteral("Close"));
    m_close->setFlat(true);
    m_close->setStyleSheet(QStringLiteral("color: #757575;"));
    m_toggle = new QPushButton(card);
    m_toggle->setObjectName(QStringLiteral("bulkMarkToggle"));
    m_toggle->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 10px; padding: 8px 16px; }"
                                           " QPushButton:focus { border: 2px solid %2; }")
                                .arg(ui::hex(ui::kPurple), ui::hex(ui::kDarkPurple)));
    // The callback is copied into the connection and tested first, since calling an empty
    // `std::function` throws.
    connect(m_close, &QPushButton::clicked, this, [onClose] {
        if (onClose)
            onClose();
    });
    connect(m_toggle, &QPushButton::clicked, this, [onTogglePause] {
        if (onTogglePause)
            onTogglePause();
    });
    buttons->addWidget(m_close);
    buttons->addStretch(1);
    buttons->addWidget(m_toggle);
    v->addLayout(buttons);
    outer->addWidget(card);
    // Fills the labels and the button before the owner's first call: "0 / 1", "Estimating…", an
    // empty bar and "Pause".
    setState(0, 1, 0, std::nullopt, false);
}

// 2 of 10 done at 15000 ms each leaves 8 × 15000 / 1000 = 120 seconds, shown as "~ 2m remaining".
// Minutes are rounded, so 90 seconds also reads 2m, and 59 stays in seconds. A finished run is
// tested before the missing rate, so it reads "Wrapping up…" even when no time was measured.
QString BulkMarkProgressOverlay::formatEta(int processed, int total, std::optional<qint64> msPerScript) {
    const qint64 remaining = qint64(total) - processed;
    if (remaining < 1)
        return QStringLiteral("Wrapping up…");
    if (!msPerScript || *msPerScript <= 0)
        return QStringLiteral("Estimating…");
    // Multiplied before dividing, so rates under a second still count: 10 scripts at 500 ms give 5
    // seconds.
    const qint64 seconds = remaining * *msPerScript / 1000;
    if (seconds >= 60)
        return QStringLiteral("~ ") + QString::number(qint64(std::llround(double(seconds) / 60.0))) + QStringLiteral("m remaining");
    return QStringLiteral("~ ") + QString::number(seconds) + QStringLiteral("s remaining");
}

// Each call gives the full state, and nothing is carried over from the last one. While paused, the
// time left gives way to a note and the rate is ignored.
void BulkMarkProgressOverlay::setState(int processed, int total, int failed, std::optional<qint64> msPerScript, bool paused) {
    namespace ui = AssessmentUi;
    m_status->setText(paused ? QStringLiteral("Marking paused") : QStringLiteral("Marking in progress"));
    m_count->setText(QString::number(processed) + QStringLiteral(" / ") + QString::number(total));
    m_eta->setText(paused ? QStringLiteral("Polling paused — backend keeps running") : formatEta(processed, total, msPerScript));
    m_failed->setText(failed >= 1 ? QString::number(failed) + QStringLiteral(" failed — review on completion") : QString());
    m_failed->setVisible(failed >= 1);
    // A total of 0 gives an empty bar instead of a division by zero. The bar is clamped but the
    // count text is not, so 9 of 8 shows a full bar beside "9 / 8".
    m_fraction = total == 0 ? 0.0 : std::clamp(double(processed) / double(total), 0.0, 1.0);
    m_bar->setValue(int(m_fraction * 1000));
    m_toggle->setText(paused ? QStringLiteral("Resume") : QStringLiteral("Pause"));
    m_toggle->setAccessibleName(m_toggle->text());
    m_toggle->setIcon(MaterialIcons::icon(paused ? ui::Icon::play : ui::Icon::pause, Qt::white, 18));
}

QString BulkMarkProgressOverlay::statusText() const { return m_status->text(); }
QString BulkMarkProgressOverlay::countText() const { return m_count->text(); }
QString BulkMarkProgressOverlay::etaText() const { return m_eta->text(); }
// `isVisibleTo` asks whether the label would show if the overlay did, so the text can be read
// before the overlay is on screen.
QString BulkMarkProgressOverlay::failedText() const { return m_failed->isVisibleTo(this) ? m_failed->text() : QString(); }
QString BulkMarkProgressOverlay::toggleText() const { return m_toggle->text(); }
double BulkMarkProgressOverlay::barFraction() const { return m_fraction; }

void BulkMarkProgressOverlay::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 115)); // black at 45 %
}

// Accepting the press keeps Qt from passing it on to the parent widget under the layer. The card's
// buttons get their own presses first.
void BulkMarkProgressOverlay::mousePressEvent(QMouseEvent *e) { e->accept(); }
