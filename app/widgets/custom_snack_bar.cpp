#include "widgets/custom_snack_bar.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include "core/clock.h"
#include "ui/navigator.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"

namespace custom_snack_bar_detail {
class SnackBar : public QWidget {
public:
    SnackBar(QWidget *host, const QString &title, const QString &message, QColor bg, char16_t icon)
        : QWidget(host), m_bg(bg) {
        setObjectName(QStringLiteral("snackBar"));
        const QColor ink = KitColors::readableTextOn(bg);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(16, 12, 16, 12);
        row->setSpacing(12);
        row->addWidget(MaterialIcons::label(icon, 24, ink, this), 0, Qt::AlignVCenter);
        auto *col = new QVBoxLayout;
        col->setSpacing(2);
        auto *t = new QLabel(title, this);
        t->setObjectName(QStringLiteral("snackBarTitle"));
        KTextStyle{QString(), ink, 15, 700}.applyTo(t);
        auto *m = new QLabel(message, this);
        m->setObjectName(QStringLiteral("snackBarMessage"));
        m->setWordWrap(true);
        KTextStyle{QString(), ink, 14, 400}.applyTo(m);
        col->addWidget(t);
        col->addWidget(m);
        row->addLayout(col, 1);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 8, 8);
        p.fillPath(path, m_bg);
    }

private:
    QColor m_bg;
};

QList<QPointer<QWidget>> &bars() {
    static QList<QPointer<QWidget>> b;
    return b;
}

void relayout() {
    bars().removeAll(nullptr);
    int bottomOffset = 16;
    // Newest at the bottom, older ones pushed up.
    for (auto it = bars().rbegin(); it != bars().rend(); ++it) {
        QWidget *b = *it;
        QWidget *host = b->parentWidget();
        const int w = std::max(100, host->width() - 32);
        const int h = b->heightForWidth(w) > 0 ? b->heightForWidth(w) : b->sizeHint().height();
        b->setGeometry(16, host->height() - bottomOffset - h, w, h);
        b->raise();
        bottomOffset += h + 8;
    }
}

void show(const QString &title, const QString &message, QColor bg, char16_t icon) {
    QWidget *host = Navigator::instance().host();
    host = host ? host->window() : QApplication::activeWindow();
    if (!host) {
        const auto tops = QApplication::topLevelWidgets();
        for (QWidget *w : tops)
            if (w->isVisible()) {
                host = w;
                break;
            }
    }
    if (!host)
        return;
    auto *bar = new SnackBar(host, title, message, bg, icon);
    bars().append(bar);
    bar->show();
    relayout();
    QPointer<QWidget> guard(bar);
    Clock::singleShot(CustomSnackBar::durationMs, bar, [guard] {
        if (guard) {
            guard->deleteLater();
            bars().removeAll(guard);
            relayout();
        }
    });
}
} // namespace custom_snack_bar_detail

using custom_snack_bar_detail::show;

void CustomSnackBar::showError(const QString &message) {
    show(QStringLiteral("Error"), message, KitColors::withAlpha(QColor::fromRgb(0xF44336), 0.7), MaterialIcons::error);
}
void CustomSnackBar::showSuccess(const QString &message) {
    show(QStringLiteral("Success"), message, KitColors::withAlpha(KitColors::green, 0.7), MaterialIcons::checkCircle);
}
void CustomSnackBar::showInfo(const QString &message) {
    show(QStringLiteral("Information"), message, KitColors::withAlpha(KitColors::materialBlue, 0.7), MaterialIcons::info);
}
void CustomSnackBar::showWarning(const QString &message) {
    show(QStringLiteral("Warning"), message, KitColors::withAlpha(QColor::fromRgb(0xFFC107), 0.7), MaterialIcons::warning);
}

QList<QWidget *> CustomSnackBar::visibleBars() {
    QList<QWidget *> out;
    for (auto &b : custom_snack_bar_detail::bars())
        if (b)
            out << b;
    return out;
}

void CustomSnackBar::dismissAll() {
    for (auto &b : custom_snack_bar_detail::bars())
        if (b)
            b->deleteLater();
    custom_snack_bar_detail::bars().clear();
}
