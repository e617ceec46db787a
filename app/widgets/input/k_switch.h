#pragma once
// An on/off switch with an optional label before it, driven by the caller's value: a toggle only
// reports the new flag; the switch moves when the caller passes it back with setValue.
#include <QAbstractButton>
#include <QColor>
#include <QWidget>
#include <functional>

class KSwitchKnob;

class KSwitch : public QWidget {
    Q_OBJECT
public:
    KSwitch(bool value, std::function<void(bool)> onChanged, const QString &label = {}, QWidget *parent = nullptr);
    bool shown() const { return m_shown; }
    void setValue(bool value);
    // A user's toggle (a click on the switch does the same).
    void toggle();
    QAbstractButton *knob() const;
    // Thumb and track colours when on and off; invalid colours keep the kit's own.
    struct Colors {
        QColor onThumb, onTrack, offThumb, offTrack;
    };
    void setColors(const Colors &colors);

private:
    bool m_shown;
    std::function<void(bool)> m_onChanged;
    QAbstractButton *m_knob = nullptr;
    Colors m_colors;
};
