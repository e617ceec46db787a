#pragma once
// A portrait photo card of one learner: the photo fills the card, the text lines sit on a dark
// band over its lower two thirds, an optional attendance marker sits at the top right, and the
// border colour tells the caller's meaning (a chosen/marked learner gets the thick green border).
#include <QColor>
#include <QList>
#include <QMap>
#include <QMargins>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class ClockTimer;

struct KCardNameOptions {
    std::optional<QColor> attendence;   // marker colour; none: no marker
    qreal heightCard = 200;
    qreal widthCard = 150;
    std::optional<QMargins> margin;     // none: 4 px left and right
    std::function<void()> onClick;
    std::function<void()> onLongPress;
};

class KCardName : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLongPressMs = 500;

    // `lines`: one text line per map, showing its "desc". `placeholder` (taken over) stands in while
    // the photo loads and when it cannot be shown.
    KCardName(const QColor &borderColor, const QList<QMap<QString, QString>> &lines, const QString &imageUrl, QWidget *placeholder,
              KCardNameOptions options = {}, QWidget *parent = nullptr);

    // The attendance marker on its own: a round white badge holding a remove-circle icon in the colour.
    static QWidget *iconWithBorder(const QColor &color, QWidget *parent = nullptr);

    int borderWidth() const;          // 6 for exactly #5CB75C, else 2
    qreal bandHeight() const;         // heightCard / 1.5
    QStringList lineTexts() const;
    QWidget *marker() const { return m_marker; }
    QWidget *placeholder() const { return m_placeholder; }
    QWidget *card() const { return m_card; }
    QMargins cardMargins() const { return m_margin; }

    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class KCardNameFace;
    friend class KCardNameOverlay;
    QColor m_border;
    QList<QMap<QString, QString>> m_lines;
    QString m_imageUrl;
    KCardNameOptions m_o;
    QMargins m_margin;
    QWidget *m_card = nullptr;
    QPointer<QWidget> m_placeholder;
    QWidget *m_marker = nullptr;
    ClockTimer *m_pressTimer = nullptr;
    bool m_longPressed = false;
};
