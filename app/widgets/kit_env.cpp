#include "widgets/kit_env.h"

#include <QPainter>
#include <QRectF>

#include "core/console.h"
#include "widgets/style/material_icons.h"

namespace kit_env_detail {
struct State {
    Rx<bool> ownBusy{false};
    Rx<bool> *busy = nullptr;
    std::function<KitEnv::Language()> language;
};
State &state() {
    static State s;
    return s;
}
} // namespace kit_env_detail

namespace KitEnv {
using kit_env_detail::state;

Rx<bool> &busyFlag() { return state().busy ? *state().busy : state().ownBusy; }
void setBusyFlag(Rx<bool> *flag) { state().busy = flag; }

Language language() { return state().language ? state().language() : Language::None; }
void setLanguageProvider(std::function<Language()> provider) { state().language = std::move(provider); }

QString localized(const QString &english, const QString &afrikaans, const QString &zulu) {
    // An empty translation reads in English, as in the app's catalogue.
    switch (language()) {
    case Language::None:
    case Language::English:
        return english;
    case Language::Zulu:
        return zulu.isEmpty() ? english : zulu;
    case Language::Afrikaans:
        return afrikaans.isEmpty() ? english : afrikaans;
    }
    return english;
}

} // namespace KitEnv

namespace KitIcons {
QFont font(qreal pixelSize) { return MaterialIcons::font(qMax(1, qRound(pixelSize))); }

void paint(QPainter &p, const QRectF &r, char16_t code, const QColor &color, qreal pixelSize) {
    if (!code)
        return;
    p.save();
    p.setFont(font(pixelSize));
    p.setPen(color);
    p.drawText(r, Qt::AlignCenter, QString(QChar(code)));
    p.restore();
}
} // namespace KitIcons
