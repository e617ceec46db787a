#pragma once
// Small pieces the dashboard's sections share: white cards, a heading with an icon, big figures,
// the dot-label-value line (tappable with a chevron when it leads somewhere), a row of cards that
// stands side by side above a width and stacks below it, a fraction bar and a progress ring.
#include <QColor>
#include <QFrame>
#include <QPushButton>
#include <QString>
#include <functional>

#include "core/json.h"

class QBoxLayout;
class QLabel;
class QVBoxLayout;

namespace DashboardParts {
// A white rounded card (or tinted) with a vertical layout, named for tests.
QFrame *card(QWidget *parent, const QString &objectName, const QColor &background = Qt::white,
             const QColor &border = QColor(0xE0E0E0));
QVBoxLayout *column(QWidget *w); // the card's layout
// A label that lets clicks through to the row under it.
QLabel *passive(QLabel *label);
QLabel *text(const QString &text, QWidget *parent, const QString &css = QString(), const QString &objectName = QString());
// Icon and bold title in a row (optionally a trailing widget).
QWidget *heading(char16_t icon, const QString &title, const QColor &iconColor, QWidget *parent, int pixelSize = 15);
// The colour, darkened where needed to read at 4.5:1 or better on a white or lightly tinted card
// (a mid shade such as green 500 reads at under 3:1); a dark enough colour is returned unchanged.
QColor ink(const QColor &color);
// A figure in large bold type of the colour (its ink).
QLabel *bigNumber(const QString &text, const QColor &color, QWidget *parent, const QString &objectName = QStringLiteral("bigNumber"));
char16_t icon(const char *name);
// A section's statistics map handed in: anything but a map reads as empty. False when the section
// is built already from the same map; else it is kept and the section is to be built again.
bool takeData(const Json &data, Json &kept, bool built);

// A flat row button that calls onTap when active; a row inactive or without onTap is disabled, as
// leadsNowhere. Children go into its horizontal layout and should be passive.
QPushButton *tapRow(QWidget *parent, const QString &objectName, const QString &accessibleName, bool active,
                    std::function<void()> onTap);
// A row or card that leads nowhere: disabled, so it takes no tap or focus and is no button to a
// screen reader. Its parts keep their colours only where their style sheets name them.
void leadsNowhere(QPushButton *row);
// Dot, label, value in bold in the colour's ink, and a chevron when tappable.
QPushButton *dotRow(QWidget *parent, const QString &objectName, const QString &label, const QString &value,
                    const QColor &color, bool tappable = false, std::function<void()> onTap = {});
// Label on the left, value on the right (bold, in the colour's ink).
QWidget *statLine(QWidget *parent, const QString &label, const QString &value, const QColor &color,
                  const QString &objectName = QStringLiteral("statLine"));
// A small rounded badge.
QLabel *badge(const QString &text, const QColor &background, const QColor &foreground, QWidget *parent,
              const QString &objectName = QStringLiteral("badge"));
// A round avatar with a short text or an icon glyph.
QLabel *avatar(const QString &text, const QColor &foreground, const QColor &background, QWidget *parent, int size = 36);
// A round avatar showing an icon glyph.
QLabel *iconAvatar(char16_t icon, const QColor &foreground, const QColor &background, QWidget *parent, int size = 36);
// The grey notice a by-grade block shows when the statistics carry no grades.
QLabel *noGradeData(QWidget *parent);
// One grade of a by-grade block: "Grade <grade>" in a label of `labelWidth`, a bar of `fraction`
// carrying `valueText`, and a chevron when active; an active row hands its tap to onTap.
QPushButton *gradeBar(QWidget *parent, const QString &grade, const QString &valueText, double fraction, bool active,
                      const QColor &barColor, int labelWidth, std::function<void()> onTap);
// Sizes a dialog to the size asked for, or less in a window too small for it (at most nine tenths
// of the window each way), so it is never cut off at the bottom or past the right edge with its
// Save and close buttons; again whenever the window is resized, so it also grows back.
void fitDialog(QWidget *dialog, QSize wanted);
} // namespace DashboardParts

// Children side by side with equal widths when the row is wider than the threshold, stacked at or
// below it.
class DashboardRow : public QWidget {
    Q_OBJECT
public:
    explicit DashboardRow(int threshold, QWidget *parent = nullptr, QList<int> stretches = {});
    void add(QWidget *w);
    bool sideBySide() const { return m_side; }
    void setThreshold(int threshold);

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void apply(int width);
    int m_threshold;
    bool m_side = false;
    QBoxLayout *m_layout;
    QList<int> m_stretches;
};

// A rounded track with a fill from the left over `fraction` of its width (drawn within 0..1) and an
// optional text at its right end.
class DashboardBar : public QWidget {
    Q_OBJECT
public:
    DashboardBar(double fraction, const QColor &fill, QWidget *parent = nullptr, int height = 8,
                const QColor &track = QColor(0xEEEEEE));
    void setText(const QString &text, const QColor &color);
    double fraction() const { return m_fraction; }
    QString text() const { return m_text; }
    QColor textColor() const { return m_textColor; }
    QSize sizeHint() const override { return {120, m_height}; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    double m_fraction;
    QColor m_fill;
    QColor m_track;
    int m_height;
    QString m_text;
    QColor m_textColor;
};

// A circular progress line filled clockwise from twelve o'clock to `fraction` (drawn within 0..1)
// with a text in its centre.
class DashboardRing : public QWidget {
    Q_OBJECT
public:
    DashboardRing(double fraction, const QColor &color, const QString &centre, QWidget *parent = nullptr, int size = 84);
    double fraction() const { return m_fraction; }
    QString centreText() const { return m_centre; }
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    double m_fraction;
    QColor m_color;
    QString m_centre;
};
