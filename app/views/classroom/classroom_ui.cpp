/*
 * Builds the plain Qt widgets that classroom screens are put together from. The buttons, sections,
 * badges and dividers are handed back without a parent, so the layout or dialog that takes one in
 * also takes ownership. A callback is connected with its own button as context, so the connection
 * ends when that button is destroyed. Colours go into a style sheet once, at creation: a line
 * whose state changes later has to be built again.
 */
#include "views/classroom/classroom_ui.h"

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "widgets/style/app_style.h"
#include "widgets/text/kit_text.h"

namespace classroom_ui_detail {
class Badge : public QWidget {
public:
    Badge(quint32 argb, int size) : m_color(QColor::fromRgba(argb)) {
        // The widget is 4 px larger than `size` to leave room for the white ring. The default 18
        // gives a 22 px square.
        setFixedSize(size + 4, size + 4);
        setAccessibleName(QStringLiteral("Attendance marker"));
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::white, 2));
        p.setBrush(m_color);
        // The pen is 2 px wide and centred on the outline, so the inset of 1 keeps the ring inside
        // the widget. In a 22 px square the outline is 20 px across, the ring runs from 22 down to
        // 18, and 18 px of colour stay visible.
        p.drawEllipse(rect().adjusted(1, 1, -1, -1));
    }

private:
    QColor m_color;
};
} // namespace classroom_ui_detail

QLabel *ClassroomUi::label(const QString &text, int pt, const QColor &color, int weight) {
    return KitText::styledLabel(text, pt, color, weight);
}

QPushButton *ClassroomUi::button(const QString &text, const QString &objectName, const QColor &fill, std::function<void()> onTap,
                                 const QColor &textColor) {
    auto *b = new QPushButton(text);
    b->setObjectName(objectName);
    b->setAccessibleName(text);
    b->setFocusPolicy(Qt::StrongFocus);
    b->setAutoDefault(true);
    b->setMinimumHeight(40);
    b->setCursor(Qt::PointingHandCursor);
    // Under light text the fill is darkened (its hue kept) until the label reads at 4.5:1: white on
    // the palette's light green, orange, amber or grey read at 2:1 to 3:1.
    const QColor under = textColor.lightnessF() > 0.5 ? KitColors::darkenedToRead(fill, textColor) : fill;
    // The fill is written with its alpha, so a translucent colour stays translucent; the text
    // colour is written without one.
    b->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:%2;border:none;border-radius:8px;padding:6px 14px;}"
                                    "QPushButton:focus{border:2px solid #222;}QPushButton:disabled{background:#BDBDBD;color:#F5F5F5;}")
                         .arg(under.name(QColor::HexArgb), textColor.name()));
    // Calling an empty std::function throws, so without a callback nothing is connected.
    if (onTap)
        QObject::connect(b, &QPushButton::clicked, b, [onTap] { onTap(); });
    return b;
}

QPushButton *ClassroomUi::option(const QString &text, const QString &objectName, std::function<void()> onTap, bool disabled,
                                 const QColor &fill) {
    auto *b = new QPushButton(text);
    b->setObjectName(objectName);
    b->setAccessibleName(text);
    b->setFocusPolicy(Qt::StrongFocus);
    b->setAutoDefault(true);
    b->setMinimumHeight(45);
    // Disabled wins over any fill. An invalid colour, the default, means no fill at all.
    const QString bg = disabled ? QStringLiteral("#FFFFFF") : (fill.isValid() ? fill.name(QColor::HexArgb) : QStringLiteral("transparent"));
    const QString fg = disabled ? QStringLiteral("#9E9E9E") : QStringLiteral("#3279B6");
    b->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:%2;border:1px solid %3;border-radius:8px;padding:8px;text-align:left;}"
                                    "QPushButton:focus{border:2px solid #222;}QPushButton:disabled{background:#BDBDBD;color:#F5F5F5;}")
                         .arg(bg, fg, disabled ? QStringLiteral("#E0E0E0") : QStringLiteral("#3279B6")));
    // The widget itself stays enabled, so it can still take the focus and the `:disabled` rule
    // above does not apply to it. This property marks the line as one that does nothing.
    b->setProperty("optionDisabled", disabled);
    if (onTap && !disabled)
        QObject::connect(b, &QPushButton::clicked, b, [onTap] { onTap(); });
    return b;
}

QWidget *ClassroomUi::section(const QString &title, const QString &objectName, bool open, QVBoxLayout **column) {
    auto *box = new QWidget;
    box->setObjectName(objectName);
    auto *l = new QVBoxLayout(box);
    l->setContentsMargins(0, 4, 0, 4);
    auto *header = new QPushButton((open ? QStringLiteral("▾ ") : QStringLiteral("▸ ")) + title);
    header->setObjectName(objectName + QStringLiteral("Header"));
    // The name leaves out the arrow that the visible text carries.
    header->setAccessibleName(title);
    header->setFocusPolicy(Qt::StrongFocus);
    header->setAutoDefault(true);
    header->setCheckable(true);
    header->setChecked(open);
    header->setStyleSheet(QStringLiteral("QPushButton{text-align:left;font-weight:600;border:none;padding:8px;background:#F2F5F9;}"
                                         "QPushButton:focus{border:2px solid #222;}QPushButton:disabled{background:#BDBDBD;color:#F5F5F5;}"));
    auto *body = new QWidget;
    body->setObjectName(objectName + QStringLiteral("Body"));
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(4, 4, 4, 4);
    // Connected after setChecked above, so the handler runs for later changes only and the
    // starting state is applied by hand below. The body is the context object: once it is gone the
    // handler no longer runs.
    QObject::connect(header, &QPushButton::toggled, body, [header, body, title](bool on) {
        body->setVisible(on);
        header->setText((on ? QStringLiteral("▾ ") : QStringLiteral("▸ ")) + title);
    });
    l->addWidget(header);
    l->addWidget(body);
    // Only once it is inside the box: a body shown while it has no parent is a window of its own,
    // which flashes up and takes the activation from the program's window.
    body->setVisible(open);
    *column = col;
    return box;
}

QWidget *ClassroomUi::badge(quint32 argb, int size) { return new classroom_ui_detail::Badge(argb, size); }

QFrame *ClassroomUi::divider() {
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: #E0E0E0;"));
    return line;
}
