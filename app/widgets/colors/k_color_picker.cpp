/*
 * Wraps QColorDialog in two ways: as a widget embedded in a page, which reports each change
 * through colorChanged, and as a blocking question in pick(). The ColorHex functions turn colours
 * into text and back. A prepared answer, shared by the whole process, can replace the dialog for
 * one call of pick().
 */
#include "widgets/colors/k_color_picker.h"

#include <QColorDialog>
#include <QLabel>
#include <QVBoxLayout>

namespace k_color_picker_detail {
// Two levels are needed: an empty outer value means nothing is prepared, while a set outer value
// with an empty inner one stands for a cancelled dialog.
std::optional<std::optional<QColor>> &nextAnswer() {
    static std::optional<std::optional<QColor>> a;
    return a;
}
} // namespace k_color_picker_detail

namespace ColorHex {
QString argb(const QColor &c) { return QStringLiteral("%1").arg(c.rgba(), 8, 16, QLatin1Char('0')).toUpper(); }

std::optional<QColor> parse(const QString &text) {
    QString t = text.trimmed();
    if (t.startsWith(QLatin1Char('#')))
        t.remove(0, 1);
    // Six digits get an opaque alpha in front: " #443A49 " becomes "443A49", then "FF443A49".
    // Other lengths, such as the short form "#FFF", are refused.
    if (t.size() == 6)
        t.prepend(QStringLiteral("FF"));
    if (t.size() != 8)
        return std::nullopt;
    bool ok = false;
    const uint v = t.toUInt(&ok, 16);
    if (!ok)
        return std::nullopt;
    return QColor::fromRgba(v);
}
} // namespace ColorHex

KColorPicker::KColorPicker(const QColor &initial, QWidget *parent) : QWidget(parent) {
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    m_dialog = new QColorDialog(initial, this);
    // Turns the dialog from a window of its own into an ordinary child that the layout can place.
    m_dialog->setWindowFlags(Qt::Widget);
    // The Qt version of the dialog is required, since a native one has no child widgets to embed
    // or to name below.
    m_dialog->setOptions(QColorDialog::ShowAlphaChannel | QColorDialog::NoButtons | QColorDialog::DontUseNativeDialog);
    m_dialog->setObjectName(QStringLiteral("colorPicker"));
    m_dialog->setAccessibleName(QStringLiteral("Colour"));
    // The dialog's colour grids are named by the labels over them ("Basic colors", "Custom colors").
    for (QLabel *label : m_dialog->findChildren<QLabel *>())
        if (QWidget *grid = label->buddy(); grid && grid->inherits("QWellArray") && grid->accessibleName().isEmpty())
            grid->setAccessibleName(label->text().remove(QLatin1Char('&')));
    l->addWidget(m_dialog);
    connect(m_dialog, &QColorDialog::currentColorChanged, this, &KColorPicker::colorChanged);
}

QColor KColorPicker::color() const { return m_dialog->currentColor(); }
void KColorPicker::setColor(const QColor &c) { m_dialog->setCurrentColor(c); }

std::optional<QColor> KColorPicker::pick(QWidget *parent, const QColor &initial, const QString &title) {
    if (auto &next = k_color_picker_detail::nextAnswer()) {
        const auto answer = *next;
        // Cleared before returning, so the answer serves one call and the next opens the real
        // dialog.
        next.reset();
        return answer;
    }
    const QColor c = QColorDialog::getColor(initial, parent, title, QColorDialog::ShowAlphaChannel);
    // QColorDialog reports cancelling as an invalid colour.
    if (!c.isValid())
        return std::nullopt;
    return c;
}

void KColorPicker::setNextAnswerForTests(std::optional<std::optional<QColor>> answer) {
    k_color_picker_detail::nextAnswer() = std::move(answer);
}
