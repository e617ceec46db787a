#pragma once
// The kit's action button: a rounded filled box with a label and an optional icon, a disabled
// state, an optional tap debounce, a busy state of its own and an optional link to the app-wide
// busy flag. Enter and Space press it when it has the focus (see kit_keyboard.h).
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
    bool mainAction = false;                           // the form's main button: Enter in its last field presses it
    // The ring of setSpinning: its colour (invalid: the label's) and whether it stands alone in the
    // middle in place of the words (which stay the button's spoken name).
    QColor ringColor{};
    bool ringAlone = false;

    // A quieter button beside a filled one (Cancel, Keep): white, outlined and lettered in `ink`.
    static KButtonOptions outlined(const QColor &ink) {
        KButtonOptions o;
        o.color = Qt::white;
        o.textColor = ink;
        o.borderColor = ink;
        return o;
    }
};

class KButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit KButton(const QString &text, KButtonOptions options = {}, QWidget *parent = nullptr);

    // The label as written: an "&" in it (a school's "R&D Lead", "Help & Support") is shown and
    // makes no Alt shortcut, which the plain button would register for the letter after it.
    void setText(const QString &text);

    const KButtonOptions &options() const { return m_o; }
    void setDisabledState(bool disabled);
    void setOnTap(std::function<void()> onTap);
    // Busy: the loading dots replace the label and taps are ignored until it is cleared. A screen
    // sets it for the time of the request its button started. Assistive technology reads a busy
    // button as busy and unavailable; it keeps the keyboard focus.
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    // A small ring turns in the icon's place, in the label's colour (so it shows on the grey of a
    // button turned off), beside the label: a screen's "Submitting..." while its request is out.
    // With the options' ringAlone it turns alone in the middle, the label hidden meanwhile.
    // Assistive technology reads the button as busy while it turns.
    void setSpinning(bool spinning);
    bool isSpinning() const { return m_spinTimer != 0; }
    // At least as wide as with `busyLabel` beside its turning ring, as with its own label: a button
    // that reads "Saving..." while at work keeps its size, and the buttons beside it their places.
    void keepWidthFor(const QString &busyLabel);

    // What the button shows, for screens and tests.
    QColor fillColor() const;
    QColor labelColor() const;
    // The label colour a button made with these options shows (white unless told or too light a fill).
    static QColor labelColorFor(const KButtonOptions &options);
    // Whether a button of this fill keeps its true colours under the dark-mode inversion: an opaque
    // coloured fill (the app blue, a confirming green) is a brand colour and stays; a clear or
    // neutral one (white, the greys) inverts with the page, as its label must stay readable there.
    static bool keepsTrueColours(const QColor &fill);
    int cornerRadius() const { return m_o.onTap ? 10 : 20; }
    bool showsBusy() const; // the loading dots stand in place of the label (own or app-wide busy)
    QString shownLabel() const; // the label as painted at the present size (elided when it does not fit)

    // Runs the tap rules (debounce, disabled, busy) and the action when accepted.
    void handleTap();

    QSize sizeHint() const override;
    // A button of no set width may be narrower than its label (its label is then cut with an
    // ellipsis and is whole in its tool tip): a long label from a record or a translation must not
    // hold its page wider than the window.
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;
    void timerEvent(QTimerEvent *) override;

private:
    // The width of the outline's content for `label`, with an icon's (or ring's) place beside it.
    int contentWidthFor(const QString &label, bool withIcon) const;
    bool isDebouncing() const;
    bool pressable() const; // on, with an action and not busy: a tap would run it
    QRectF labelBox() const; // where the icon and label are painted
    bool ringOnly() const { return isSpinning() && m_o.ringAlone; }
    void applyGeometry();
    void updateCursor();

    KButtonOptions m_o;
    std::optional<qint64> m_lastTapMs;
    bool m_hover = false;
    bool m_busy = false;
    int m_spinTimer = 0;
    int m_spinAngle = 0;
};
