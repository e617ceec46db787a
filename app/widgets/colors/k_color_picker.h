#pragma once
// Colour choice: a picker that sits in a page (hue-saturation-value area, hue and alpha sliders,
// RGB/HSV/HSL values) and a call that asks for a colour in a dialog. Colours travel as eight
// hexadecimal digits, alpha first (argbHex).
#include <QColor>
#include <QWidget>
#include <optional>

class QColorDialog;

namespace ColorHex {
// "FF443A49": always eight upper-case digits, so an alpha below 16 keeps its leading zero.
QString argb(const QColor &c);
// Six digits (opaque) or eight (alpha first), with or without "#"; none when not hexadecimal.
std::optional<QColor> parse(const QString &text);
} // namespace ColorHex

class KColorPicker : public QWidget {
    Q_OBJECT
public:
    explicit KColorPicker(const QColor &initial, QWidget *parent = nullptr);
    QColor color() const;
    void setColor(const QColor &c);
    // Asks for a colour in a dialog; none when cancelled. Tests answer with setNextAnswerForTests.
    static std::optional<QColor> pick(QWidget *parent, const QColor &initial, const QString &title = QStringLiteral("Pick a colour"));
    static void setNextAnswerForTests(std::optional<std::optional<QColor>> answer);

signals:
    void colorChanged(const QColor &c);

private:
    QColorDialog *m_dialog = nullptr;
};
