/*
 * Builds the shared widgets of the station screens as plain functions that keep no state between
 * calls. Those that make a container hand back the outer widget and write its inner layout through
 * `column`, which must therefore not be null; callers add their content to that layout. Spinners
 * animate themselves from creation on, and `stateText` later reads back what such an indicator or
 * a state label says. The disconnect question is a coroutine: it builds its dialog, suspends while
 * the navigator shows it and resumes with the answer the buttons passed to `back`.
 */
#include "views/assessments/station_kit.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPen>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "ui/navigator.h"
#include "views/assessments/assessment_ui.h"
#include "widgets/buttons/button_ring.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"
#include "widgets/kit_keyboard.h"

namespace station_kit_detail {
// Timer and angle belong to the widget, so the animation ends when the widget is destroyed and
// needs no stop call.
class Spinner : public QWidget {
public:
    Spinner(int size, QColor color, QWidget *parent) : QWidget(parent), m_color(std::move(color)) {
        setFixedSize(size, size);
        m_timer.setInterval(80);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            // 30 degrees every 80 ms makes 12 steps, a full turn in about 960 ms; the modulo takes
            // 330 back to 0.
            m_angle = (m_angle + 30) % 360;
            update();
        });
        m_timer.start();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The stroke grows with the widget but stays at least 2 pixels: size 36 gives 4, size 12
        // gives 2.
        const int pen = std::max(2, width() / 8);
        p.setPen(QPen(m_color, pen, Qt::SolidLine, Qt::RoundCap));
        // A stroke is centred on its path, so without this inset its outer half would be cut off
        // at the widget's edge.
        const QRectF r = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
        // Qt counts arcs in sixteenths of a degree, counter-clockwise when positive. The negated
        // start turns the ring clockwise, and a span of 270 leaves a quarter open so that the
        // turning can be seen.
        p.drawArc(r, -m_angle * 16, 270 * 16);
    }

private:
    QColor m_color;
    QTimer m_timer;
    int m_angle = 0;
};
} // namespace station_kit_detail

QFrame *StationKit::card(QVBoxLayout **column, const QColor &background, QWidget *parent) {
    auto *frame = new QFrame(parent);
    // Styled through a property, so a screen may give the card an object name of its own.
    frame->setProperty("stationCard", true);
    // The property selector keeps the border off nested frames, QLabel included, as that is a
    // QFrame too. HexArgb preserves the alpha of a translucent tint.
    frame->setStyleSheet(QStringLiteral("QFrame[stationCard=\"true\"] { background: %1; border: 1px solid #E0E0E0; border-radius: 12px; }")
                             .arg(background.name(QColor::HexArgb)));
    auto *col = new QVBoxLayout(frame);
    col->setContentsMargins(16, 16, 16, 16);
    col->setSpacing(8);
    *column = col;
    return frame;
}

QPushButton *StationKit::button(const QString &text, char16_t icon, const QColor &fill, const QString &objectName, QWidget *parent) {
    auto *b = new QPushButton(KitKeyboard::shownAsWritten(text), parent);
    if (icon)
        b->setIcon(MaterialIcons::icon(icon, Qt::white, 20));
    b->setObjectName(objectName);
    // Takes the caller's text itself, not the form `shownAsWritten` returned for display.
    b->setAccessibleName(text);
    b->setMinimumHeight(44);
    b->setCursor(Qt::PointingHandCursor);
    // Both `%1` places get the same fill. The `ringTurning` rule outweighs the plain disabled one
    // because its selector is more specific, so a disabled button with that property set keeps its
    // colour.
    b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 8px; padding: 10px 16px;"
                                    " font-weight: bold; } QPushButton:disabled { background: #BDBDBD; color: #F5F5F5; }"
                                    // At work, not off: its words ("Testing...") stay readable on its own fill.
                                    " QPushButton[ringTurning=\"true\"]:disabled { background: %1; color: white; }"
                                    " QPushButton:focus { border: 2px solid #1A237E; }")
                         .arg(AssessmentUi::hex(AssessmentUi::fillUnderWhite(fill))));
    return b;
}

QWidget *StationKit::spinner(int size, const QColor &color, QWidget *parent) {
    auto *s = new station_kit_detail::Spinner(size, color, parent);
    s->setObjectName(QStringLiteral("stationSpinner"));
    // Said as the kit's own spinners are; a caller names it for what it waits on where it can.
    s->setAccessibleName(QStringLiteral("Loading…"));
    return s;
}

QWidget *StationKit::loadingIndicator(const QString &objectName, QWidget *parent) {
    auto *s = spinner(36, AssessmentUi::kBlue, parent);
    // Replaces the name `spinner` gave, so that `stateText` can find this indicator by the page's
    // own name.
    s->setObjectName(objectName);
    return s;
}

QString StationKit::stateText(const QWidget *within, const QString &objectName) {
    if (!within)
        return {};
    // Labels are tried first since their visible text is the state; any other widget of that name,
    // such as a loading indicator, answers with its accessible name.
    if (auto *l = within->findChild<QLabel *>(objectName))
        return l->text();
    auto *w = within->findChild<QWidget *>(objectName);
    return w ? w->accessibleName() : QString();
}

QScrollArea *StationKit::scrollBody(QVBoxLayout **column, int margin, int spacing, QWidget *parent) {
    auto *scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    auto *body = new QWidget;
    body->setMaximumWidth(KitLayout::maxPageWidth); // a page column in a wide window, not buttons across it
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(margin, margin, margin, margin);
    col->setSpacing(spacing);
    // The scroll area takes ownership of the parentless body here. The layout has to be installed
    // before this call, or the body would not show.
    scroll->setWidget(body);
    *column = col;
    return scroll;
}

QLabel *StationKit::label(const QString &text, const QString &style) {
    auto *l = AssessmentUi::label(text, style);
    l->setWordWrap(true);
    return l;
}

void StationKit::addBusySpinner(QPushButton *button, const QColor &color) { ButtonRing::setTurning(button, true, color); }

// The strings are taken by value so that the coroutine holds its own copies across the suspension.
// `namePrefix` also ends up in a style-sheet id selector, so it must be usable as one.
QCoro::Task<bool> StationKit::askToDisconnect(QString namePrefix, QString message, QString confirmFill) {
    const QString boxName = namePrefix + QStringLiteral("DisconnectDialog");
    auto *box = new QWidget();
    box->setObjectName(boxName);
    box->setAttribute(Qt::WA_StyledBackground, true);
    box->setStyleSheet(QStringLiteral("#") + boxName + QStringLiteral(" { background: white; border-radius: 12px; }"));
    box->setMaximumWidth(460);
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(20, 20, 20, 12);
    v->addWidget(label(QStringLiteral("Disconnect Google Drive?"), QStringLiteral("font-size: 18px; font-weight: bold;")));
    v->addWidget(label(message));
    auto *buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(namePrefix + QStringLiteral("DisconnectCancel"));
    cancel->setAccessibleName(QStringLiteral("Cancel"));
    auto *go = new QPushButton(QStringLiteral("Disconnect"));
    go->setObjectName(namePrefix + QStringLiteral("DisconnectConfirm"));
    go->setAccessibleName(QStringLiteral("Disconnect"));
    go->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 8px; padding: 6px 14px; }").arg(confirmFill));
    QObject::connect(cancel, &QPushButton::clicked, box, [] { Navigator::instance().back(false); });
    QObject::connect(go, &QPushButton::clicked, box, [] { Navigator::instance().back(true); });
    buttons->addWidget(cancel);
    buttons->addWidget(go);
    v->addLayout(buttons);
    const QVariant answer = co_await Navigator::instance().showDialog(box);
    // A dialog that ends without a value yields an invalid QVariant, which counts as a refusal
    // just like Cancel.
    co_return answer.isValid() && answer.toBool();
}
