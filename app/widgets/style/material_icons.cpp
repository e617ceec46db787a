#include "widgets/style/material_icons.h"

#include "widgets/style/app_style.h"

#include <QFile>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QRegularExpression>
#include <mutex>

namespace material_icons_detail {
// The name-to-code-point map published with the Debian package of the face.
const char *const kCodepointsFile = "/usr/share/fonts-material-design-icons-iconfont/scss/_variables.scss";

const QHash<QString, char16_t> &names() {
    static QHash<QString, char16_t> map;
    static std::once_flag once;
    std::call_once(once, [] {
        QFile f(QString::fromLatin1(kCodepointsFile));
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
            return;
        static const QRegularExpression re(QStringLiteral("\"([a-z0-9_]+)\":\\s*([0-9a-f]{4,5}),"));
        const QString text = QString::fromUtf8(f.readAll());
        for (auto it = re.globalMatch(text); it.hasNext();) {
            const auto m = it.next();
            bool ok = false;
            const uint cp = m.captured(2).toUInt(&ok, 16);
            if (ok && cp <= 0xFFFF)
                map.insert(m.captured(1), char16_t(cp));
        }
    });
    return map;
}

// Code point to name; the first name of a code point in the published file wins.
const QHash<char16_t, QString> &spokenNames() {
    static QHash<char16_t, QString> map;
    static std::once_flag once;
    std::call_once(once, [] {
        QFile f(QString::fromLatin1(kCodepointsFile));
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
            return;
        static const QRegularExpression re(QStringLiteral("\"([a-z0-9_]+)\":\\s*([0-9a-f]{4,5}),"));
        const QString text = QString::fromUtf8(f.readAll());
        for (auto it = re.globalMatch(text); it.hasNext();) {
            const auto m = it.next();
            bool ok = false;
            const uint cp = m.captured(2).toUInt(&ok, 16);
            if (ok && cp <= 0xFFFF && !map.contains(char16_t(cp))) {
                QString words = m.captured(1).replace(QLatin1Char('_'), QLatin1Char(' '));
                if (!words.isEmpty())
                    words[0] = words[0].toUpper();
                map.insert(char16_t(cp), words);
            }
        }
    });
    return map;
}
} // namespace material_icons_detail

namespace MaterialIcons {
QString family() { return QStringLiteral("Material Icons"); }

QString spokenName(char16_t codepoint) { return material_icons_detail::spokenNames().value(codepoint); }

QString glyph(char16_t codepoint) { return QString(QChar(codepoint)); }

QFont font(int pixelSize) {
    AppFonts::ensureLoaded();
    QFont f(family());
    f.setPixelSize(std::max(1, pixelSize));
    f.setStyleStrategy(QFont::NoFontMerging);
    return f;
}

char16_t byName(const QString &name) { return material_icons_detail::names().value(name, 0); }

QPixmap pixmap(char16_t codepoint, int pixelSize, const QColor &color, qreal dpr) {
    QPixmap pm(QSize(pixelSize, pixelSize) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font(pixelSize));
    p.setPen(color);
    p.drawText(QRect(0, 0, pixelSize, pixelSize), Qt::AlignCenter, glyph(codepoint));
    return pm;
}

QIcon icon(char16_t codepoint, const QColor &color, int pixelSize) {
    QIcon ic;
    ic.addPixmap(pixmap(codepoint, pixelSize, color, 1.0));
    ic.addPixmap(pixmap(codepoint, pixelSize, color, 2.0));
    return ic;
}

QLabel *label(char16_t codepoint, int pixelSize, const QColor &color, QWidget *parent) {
    auto *l = new QLabel(glyph(codepoint), parent);
    l->setFont(font(pixelSize));
    l->setAlignment(Qt::AlignCenter);
    l->setFixedSize(pixelSize, pixelSize);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, color);
    l->setPalette(p);
    return l;
}
} // namespace MaterialIcons
