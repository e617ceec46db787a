#pragma once
// The kit's action button: a rounded filled box with a label and an optional icon, a disabled
// state, an optional tap debounce and an optional link to the app-wide busy flag.
#include <QAbstractButton>
#include <QColor>
#include <QMargins>
#include <functional>
#include <optional>

struct KButtonOptions {
    std::function<void()> onTap{};                       // without it the button never reacts
    QColor color = QColor::fromRgba(0xFF3279B6);      // fill
    QColor textColor = Qt::white;                      // label and icon, see labelColor()
    QColor borderColor = Qt::transparent;              // 2-px border
    std::optional<int> width{};                          // overall width, margin included
    int height = 40;
    char16_t icon = 0;                                 // Material Icons code point, 0 for none
    bool ignoreBusy = true;                            // false: follows the app-wide busy flag
    bool disabled = false;
    QMargins margin{};
    int debounceMs = 0;                                // shortest time between accepted taps
};

class KButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit KButton(const QString &text, KButtonOptions options = {}, QWidget *parent = nullptr);

    const KButtonOptions &options() const { return m_o; }
    void setDisabledState(bool disabled);
    void setOnTap(std::function<void()> onTap);

    // What the button shows, for screens and tests.
    QColor fillColor() const;
    QColor labelColor() const;
    int cornerRadius() const { return m_o.onTap ? 10 : 20; }
    bool showsBusy() const; // the loading dots stand in place of the label

    // Runs the tap rules (debounce, disabled, busy) and the action when accepted.
    void handleTap();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override;
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;

private:
    bool isDebouncing() const;
    void applyGeometry();
    void updateCursor();

    KButtonOptions m_o;
    std::optional<qint64> m_lastTapMs;
    bool m_hover = false;
};
