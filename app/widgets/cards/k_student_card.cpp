/*
 * Builds a card for one person from child widgets (photo, text lines, trailing text) laid over a
 * white rounded frame that the card paints itself. The layout margins and the frame in paintEvent
 * must agree: both leave 10 px free at the bottom. The photo asks for its picture while painting
 * and repaints when its callback runs. The children let the mouse through, so the card itself
 * handles taps, and the keyboard path runs the same callback.
 */
#include "widgets/cards/k_student_card.h"

#include "widgets/kit_accessibility.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include "widgets/input/person_list_view.h"
#include "widgets/style/app_style.h"
#include "widgets/text/k_elided_label.h"
#include "widgets/text/kit_text.h"
#include "widgets/safe_image.h"

namespace k_student_card_detail {
// The 60 x 60 photo, cover fit, nothing drawn until it arrives.
class Photo : public QWidget {
public:
    Photo(const QString &url, QWidget *parent) : QWidget(parent), m_url(url) { setFixedSize(60, 60); }

protected:
    void paintEvent(QPaintEvent *) override {
        // The callback may outlive this widget, so it holds a guarded pointer and does nothing
        // once the photo is gone. Otherwise it repaints, which asks photoFor again and draws what
        // it then returns.
        QPointer<Photo> self(this);
        const QPixmap px = SafeImage::trueColoursIn(PersonListView::photoFor(m_url, [self] {
                                                        if (self)
                                                            self->update();
                                                    }),
                                                    this);
        if (px.isNull())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // Scaled to cover the square, then centred: a 200 x 100 photo becomes 120 x 60 and is
        // drawn from x = -30, so 30 px are cut at each side.
        const QSize s = px.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
        p.drawPixmap(QRectF((width() - s.width()) / 2.0, (height() - s.height()) / 2.0, s.width(), s.height()), px, QRectF(px.rect()));
    }

private:
    QString m_url;
};
} // namespace k_student_card_detail

KStudentCard::KStudentCard(KStudentCardOptions options, QWidget *parent) : QWidget(parent), m_o(std::move(options)) {
    setObjectName(QStringLiteral("kStudentCard"));
    setCursor(Qt::PointingHandCursor);
    // The texts are painted; the keyboard and screen readers press the card as a tap does.
    {
        QStringList texts;
        // Empty texts are left out so that no stray commas are read.
        for (const QString &t : {m_o.name, m_o.detail, m_o.extraLine, m_o.trailing})
            if (!t.isEmpty())
                texts << t;
        setAccessibleName(texts.join(QStringLiteral(", ")));
    }
    KitAccessibility::setPressable(this, [this] {
        // Copied before the call, so the callback stays alive while it runs even if it deletes the
        // card.
        if (const auto tap = m_o.onTap)
            tap();
    });
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(5);
    shadow->setOffset(0, 0);
    shadow->setColor(QColor(0, 0, 0, 40));
    setGraphicsEffect(shadow);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10 + 3, 10 + 3, 10 + 3, 10 + 3 + 10); // border, padding, and 10 free below
    row->setSpacing(20);
    m_photo = new k_student_card_detail::Photo(m_o.imageUrl, this);
    row->addWidget(m_photo);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    // One line each, cut with an ellipsis: a long name or detail held the card, and the list it
    // stands in, wider than the window. The card is said whole (its accessible name).
    m_name = new KElidedLabel(m_o.name, this);
    m_name->setObjectName(QStringLiteral("studentName"));
    // The name in the kit's blue, darkened just enough to read on the white card.
    KTextStyle{QString(), KitColors::darkenedToRead(KitColors::materialBlue, Qt::white), 16, 600}.applyTo(m_name);
    texts->addWidget(m_name);
    m_detail = new KElidedLabel(m_o.detail, this);
    m_detail->setObjectName(QStringLiteral("studentDetail"));
    KTextStyle{QString(), QColor(0x75, 0x75, 0x75), 13, 400}.applyTo(m_detail);
    texts->addWidget(m_detail);
    auto *extra = new KElidedLabel(m_o.extraLine, this);
    KTextStyle{QString(), QColor(0x75, 0x75, 0x75), 13, 400}.applyTo(extra);
    // A hidden widget takes no room in the layout, so a card without this line closes up.
    extra->setVisible(!m_o.extraLine.isEmpty());
    texts->addWidget(extra);
    row->addLayout(texts, 1);
    auto *trailing = KitText::plainLabel(m_o.trailing, this);
    KTextStyle{QString(), KitColors::black, 14, 600}.applyTo(trailing);
    trailing->setVisible(!m_o.trailing.isEmpty());
    row->addWidget(trailing);
    for (QWidget *w : {static_cast<QWidget *>(m_photo), static_cast<QWidget *>(m_name), static_cast<QWidget *>(m_detail),
                       static_cast<QWidget *>(extra), static_cast<QWidget *>(trailing)})
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
}

QString KStudentCard::nameText() const { return m_name->text(); }
QString KStudentCard::detailText() const { return m_detail->text(); }

void KStudentCard::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by half the 3 px pen so that the border is not cut at the widget's edge. In a card 96
    // px high its outer edge ends at 86, leaving the 10 free below.
    const QRectF card = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5 - 10);
    p.setPen(QPen(m_o.borderColor, 3));
    p.setBrush(Qt::white);
    p.drawRoundedRect(card, 12, 12);
}

void KStudentCard::mouseReleaseEvent(QMouseEvent *e) {
    // A release outside the card drops the tap, and an empty callback is passed over.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_o.onTap)
        m_o.onTap();
}
