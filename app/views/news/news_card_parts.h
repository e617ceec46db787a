#pragma once
// Small painted parts of the feed's cards. The feed builds a card for every article scrolled into
// view; parts that paint their own backgrounds and borders keep that cheap, where a style sheet
// per part costs a rule match for every widget made and shown.
#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QMargins>
#include <QPushButton>

// A plain-text label with an optional glyph of the icon face before its text and an optional rounded
// background behind both.
class NewsGlyphLabel : public QLabel {
public:
    NewsGlyphLabel(char16_t glyph, int glyphSize, const QColor &glyphColor, const QString &text, QWidget *parent = nullptr);
    void setBackground(const QColor &color, int radius, const QMargins &padding = {});

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    void updateMargins();
    char16_t m_glyph;
    int m_glyphSize;
    QColor m_glyphColor;
    QColor m_background;
    int m_radius = 0;
    QMargins m_padding;
};

// One glyph of the icon face, centred, on a rounded background.
NewsGlyphLabel *newsGlyphBadge(const char *icon, int size, const QColor &color, const QColor &background, int radius,
                               QWidget *parent = nullptr);

// A rounded box filled with one colour.
class NewsRoundedBox : public QFrame {
public:
    NewsRoundedBox(const QColor &background, int radius, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    QColor m_background;
    int m_radius;
};

// A media tile: a white rounded button with a thin grey border, a blue one while it has focus.
class NewsTileButton : public QPushButton {
public:
    explicit NewsTileButton(const QString &accessibleName, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *e) override;
};
