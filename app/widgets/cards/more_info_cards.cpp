#include "widgets/cards/more_info_cards.h"

#include <QGraphicsDropShadowEffect>
#include <QAbstractButton>
#include <QLabel>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <QSet>
#include <QToolButton>
#include <QVBoxLayout>

#include "widgets/builders/k_flow_layout.h"
#include "widgets/buttons/k_expandable_fab_class.h"
#include "widgets/kit_accessibility.h"
#include "widgets/kit_env.h"
#include "widgets/style/app_style.h"
#include "widgets/text/kit_text.h"

namespace more_info_cards_detail {
// A block's text: as wide as its longest line while that fits the card, going on over lines in
// a narrower one. A plain word-wrapped label would break even a short text into lines, and an
// unwrapped one held the whole card (and the page) as wide as its longest text. A word longer
// than the line (a web address, an e-mail address) is broken where the line ends: kept whole, it
// alone held the card as wide as itself. A full-line block keeps the label's own width.
class BlockText : public QLabel {
public:
    BlockText(const QString &text, bool ownWidth, QWidget *parent) : QLabel(parent), m_ownWidth(ownWidth) {
        setTextFormat(Qt::PlainText);
        setText(text);
        setWordWrap(true);
    }
    QSize sizeHint() const override {
        if (!m_ownWidth)
            return QLabel::sizeHint();
        ensurePolished();
        const int w = fontMetrics().boundingRect(QRect(0, 0, 100000, 100000), Qt::AlignLeft | Qt::TextExpandTabs, text()).width() +
                      sideRoom();
        return {w, heightForWidth(w)};
    }
    QSize minimumSizeHint() const override {
        ensurePolished();
        const QMargins m = contentsMargins();
        const int w = std::min(sizeHint().width(), fontMetrics().averageCharWidth() * 6 + sideRoom());
        return {w, fontMetrics().height() + m.top() + m.bottom() + 2 * margin()};
    }
    int heightForWidth(int w) const override {
        ensurePolished();
        const QMargins m = contentsMargins();
        return linesAt(w - sideRoom()) * fontMetrics().lineSpacing() + m.top() + m.bottom() + 2 * margin();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setFont(font());
        p.setPen(palette().color(foregroundRole()));
        const QRect room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
        p.drawText(QRectF(room), text(), option());
    }

private:
    int sideRoom() const {
        const QMargins m = contentsMargins();
        return m.left() + m.right() + 2 * margin();
    }
    QTextOption option() const {
        QTextOption o(alignment());
        o.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        return o;
    }
    // The lines the text takes at `width`, its own line breaks kept.
    int linesAt(int width) const {
        if (width <= 0)
            return 1;
        QString shown = text();
        shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
        QTextLayout layout(shown, font());
        layout.setTextOption(option());
        int lines = 0;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            ++lines;
        }
        layout.endLayout();
        return std::max(1, lines);
    }

    bool m_ownWidth;
};

QWidget *block(const QMap<QString, QString> &e, QWidget *parent) {
    auto *w = new QWidget(parent);
    w->setObjectName("block");
    auto *col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 8);
    col->setSpacing(4);
    const QString title = e.value("title");
    if (!title.isEmpty()) {
        auto *t = new BlockText(title, true, w);
        t->setObjectName("blockTitle");
        t->setStyleSheet("color: #3279B6; font-size: 12px; font-weight: bold;");
        col->addWidget(t);
    }
    // A full-line block is as wide as the box: its text simply goes on over lines.
    auto *d = new BlockText(e.value("desc"), e.value("newLine") != "true", w);
    d->setObjectName("blockDesc");
    d->setStyleSheet("color: #212121; font-size: 14px;");
    col->addWidget(d);
    return w;
}

QToolButton *roundButton(char16_t icon, const QString &name, const QString &fill, std::function<void()> action) {
    auto *b = new QToolButton;
    b->setAccessibleName(name);
    b->setFixedSize(40, 40);
    b->setFont(KitIcons::font(20));
    b->setText(QString(QChar(icon)));
    b->setStyleSheet("QToolButton { background: " + fill + "; color: white; border-radius: 20px; border: none; }");
    QObject::connect(b, &QToolButton::clicked, b, [action = std::move(action)] { action(); });
    return b;
}
} // namespace more_info_cards_detail

MoreInfoCards::MoreInfoCards(const QList<QMap<QString, QString>> &entries, std::function<void()> onEdit,
                             std::function<void()> onDelete, QList<QWidget *> children, MoreInfoCardsLook look,
                             QWidget *parent)
    : QWidget(parent), m_entries(entries) {
    using namespace more_info_cards_detail;
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(look.margin);
    m_box = new QFrame(this);
    m_box->setObjectName("moreInfoCard");
    const KBoxDecoration &d = look.decoration;
    QString sheet = QStringLiteral("#moreInfoCard { background: %1; border-radius: %2px;")
                        .arg(KitColors::css(d.fill.isValid() ? d.fill : QColor(Qt::transparent)))
                        .arg(d.radius);
    if (d.borderWidth > 0 && d.border.alpha() > 0)
        sheet += QStringLiteral(" border: %1px solid %2;").arg(d.borderWidth).arg(KitColors::css(d.border));
    m_box->setStyleSheet(sheet + QStringLiteral(" }"));
    // A look given without a shadow has none: an unset colour reads as opaque black, and the empty
    // shadow made of it had the card drawn at twice its place under the dark mode's inversion.
    if (d.shadow.color.isValid() && d.shadow.color.alpha() > 0) {
        auto *shadow = new QGraphicsDropShadowEffect(m_box);
        shadow->setBlurRadius(d.shadow.blur);
        shadow->setOffset(d.shadow.offset);
        shadow->setColor(d.shadow.color);
        m_box->setGraphicsEffect(shadow);
    }
    auto *lay = new QVBoxLayout(m_box);
    lay->setContentsMargins(look.padding);
    // Short blocks flow side by side in runs; a full-line block stands between them on a row of
    // its own, as wide as the box is (a width fixed to the box's last width held the card, and
    // the page, at least that wide once it had been wider).
    auto *blocks = new QWidget(m_box);
    blocks->setObjectName("blocks");
    auto *column = new QVBoxLayout(blocks);
    column->setSpacing(4);
    // The closed action fan sits at the box's top-right corner: the blocks end before it.
    const int fanRoom = onEdit || onDelete ? KExpandableFabClass::kCornerWidth + 6 - look.padding.right() : 0;
    column->setContentsMargins(0, 0, fanRoom, 0);
    KFlowLayout *flow = nullptr;
    for (const auto &e : entries) {
        if (e.value("newLine") == "true") {
            column->addWidget(block(e, blocks));
            flow = nullptr;
            continue;
        }
        if (!flow) {
            auto *run = new QWidget(blocks);
            flow = new KFlowLayout(run, 4, 4);
            column->addWidget(run);
        }
        flow->addWidget(block(e, flow->parentWidget()));
    }
    lay->addWidget(blocks);
    if (!children.isEmpty()) {
        lay->addSpacing(8);
        for (QWidget *c : children) {
            c->setParent(m_box);
            lay->addWidget(c);
        }
    }
    outer->addWidget(m_box);
    QList<QWidget *> buttons;
    if (onEdit)
        buttons << roundButton(0xe3c9, QStringLiteral("Edit"), "#3279B6", onEdit);
    if (onDelete)
        buttons << roundButton(0xe92b, QStringLiteral("Delete"), "#A51A10", onDelete);
    if (!buttons.isEmpty()) {
        m_box->setMinimumHeight(110);
        m_fab = new KExpandableFabClass(60, buttons, this);
        m_fab->raise();
    }
    // A list of these cards has an alike fan, Edit and Delete, and often alike buttons among the
    // extra parts, on every card: each is said with the card's first text ("Edit Junior Choir").
    QString subject;
    for (const auto &e : entries)
        if (subject.isEmpty())
            subject = e.value("desc").trimmed();
    QList<QAbstractButton *> named = m_box->findChildren<QAbstractButton *>();
    if (m_fab)
        named << m_fab->openButton() << m_fab->findChildren<QAbstractButton *>();
    QSet<QAbstractButton *> done;
    for (QAbstractButton *b : named)
        if (b && !done.contains(b)) {
            done.insert(b);
            KitAccessibility::nameAfter(b, subject);
        }
}

void MoreInfoCards::resizeEvent(QResizeEvent *) {
    if (m_fab)
        m_fab->setGeometry(qMax(0, width() - 200), 0, qMin(width(), 200), 110);
}

QList<QStringList> MoreInfoCards::lines() const {
    QList<QStringList> out;
    QStringList current;
    for (const auto &e : m_entries) {
        if (e.value("newLine") == "true") {
            if (!current.isEmpty())
                out << current;
            out << QStringList{e.value("desc")};
            current.clear();
        } else {
            current << e.value("desc");
        }
    }
    if (!current.isEmpty())
        out << current;
    return out;
}
