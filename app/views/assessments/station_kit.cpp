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
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"
#include "widgets/kit_keyboard.h"
#include "widgets/kit_nav.h"

namespace station_kit_detail {
class Spinner : public QWidget {
public:
    Spinner(int size, QColor color, QWidget *parent) : QWidget(parent), m_color(std::move(color)) {
        setFixedSize(size, size);
        m_timer.setInterval(80);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            m_angle = (m_angle + 30) % 360;
            update();
        });
        m_timer.start();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const int pen = std::max(2, width() / 8);
        p.setPen(QPen(m_color, pen, Qt::SolidLine, Qt::RoundCap));
        const QRectF r = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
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
    b->setAccessibleName(text);
    b->setMinimumHeight(44);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 8px; padding: 10px 16px;"
                                    " font-weight: bold; } QPushButton:disabled { background: #BDBDBD; color: #F5F5F5; }"
                                    " QPushButton:focus { border: 2px solid #1A237E; }")
                         .arg(AssessmentUi::hex(fill)));
    return b;
}

QWidget *StationKit::spinner(int size, const QColor &color, QWidget *parent) {
    auto *s = new station_kit_detail::Spinner(size, color, parent);
    s->setObjectName(QStringLiteral("stationSpinner"));
    return s;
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
    scroll->setWidget(body);
    *column = col;
    return scroll;
}

QLabel *StationKit::label(const QString &text, const QString &style) {
    auto *l = AssessmentUi::label(text, style);
    l->setWordWrap(true);
    return l;
}

void StationKit::addBusySpinner(QPushButton *button, const QColor &color) {
    auto *row = new QHBoxLayout(button);
    row->setContentsMargins(12, 0, 0, 0);
    row->addWidget(spinner(16, color), 0, Qt::AlignLeft | Qt::AlignVCenter);
}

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
    co_return answer.isValid() && answer.toBool();
}

void StationKit::KeyboardKeeper::note() {
    if (!m_body)
        return;
    // The window's own focus: the application has none while the window is not the active one.
    QWidget *focus = m_body->window()->focusWidget();
    if (focus == m_body)
        return; // parked below while its control is away: the name stands
    if (focus && m_body->isAncestorOf(focus)) {
        m_name = focus->objectName();
        m_key = focus->property(kKey);
        // Parked on the page while the control goes: hidden, it would hand the keyboard on to
        // whatever control Qt finds next.
        if (!m_name.isEmpty())
            m_body->setFocus(Qt::OtherFocusReason);
    } else if (focus) {
        m_name.clear(); // the keyboard went elsewhere: it stays there
    }
}

QWidget *StationKit::KeyboardKeeper::findAgain(const QString &name, const QVariant &key) const {
    const QList<QWidget *> named = m_body->findChildren<QWidget *>(name);
    if (named.isEmpty())
        return nullptr;
    if (key.isValid())
        for (QWidget *w : named)
            if (w->property(kKey) == key)
                return w;
    return named.first();
}

void StationKit::KeyboardKeeper::restore(const QHash<QString, QString> &standIns) {
    if (!m_body)
        return;
    const bool openerGone = !m_opener || !m_body->isAncestorOf(m_opener); // taken out now, deleted later
    if (!m_openerName.isEmpty() && openerGone && !m_waitingForTop && !KitNav::pageOnTop(m_body)) {
        // The control that opened the page on top went in this rebuild: its new self is looked
        // for once this page is on top again.
        m_waitingForTop = true;
        // The act runs only while the body is there, and the keeper lives as long as its body.
        KitNav::whenOnTop(m_body, [this] { backFromCover(); });
    }
    if (m_name.isEmpty())
        return;
    QWidget *again = findAgain(m_name, m_key);
    if (!again && standIns.contains(m_name))
        again = findAgain(standIns.value(m_name), {});
    // Just built, it is shown with its card in a moment; one hidden on purpose takes nothing.
    const bool hiddenOnPurpose = again && again->isHidden() && again->testAttribute(Qt::WA_WState_ExplicitShowHide);
    if (!again || !again->isEnabled() || hiddenOnPurpose)
        return; // not (yet) there to take it
    m_name.clear();
    again->setFocus(Qt::OtherFocusReason);
}

void StationKit::KeyboardKeeper::opening(QWidget *control) {
    if (!m_body || !control || !m_body->isAncestorOf(control))
        control = nullptr;
    m_opener = control;
    m_openerName = control ? control->objectName() : QString();
    m_openerKey = control ? control->property(kKey) : QVariant();
    m_waitingForTop = false;
}

void StationKit::KeyboardKeeper::backFromCover() {
    m_waitingForTop = false;
    const QString name = std::exchange(m_openerName, QString());
    if (!m_body || name.isEmpty())
        return;
    // Only where the navigator could not give the keyboard back: it is on no control of the page.
    QWidget *focus = m_body->window()->focusWidget();
    if (focus && focus != m_body && m_body->isAncestorOf(focus))
        return;
    if (QWidget *again = findAgain(name, m_openerKey); again && again->isEnabled())
        again->setFocus(Qt::OtherFocusReason);
}
