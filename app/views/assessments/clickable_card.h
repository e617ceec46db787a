#pragma once
// A card that acts as one button: a click, Enter or Space runs its action. Reachable by Tab.
#include <QFrame>
#include <functional>

class ClickableCard : public QFrame {
    Q_OBJECT
public:
    explicit ClickableCard(std::function<void()> onPress = {}, QWidget *parent = nullptr);
    void setOnPress(std::function<void()> onPress) { m_onPress = std::move(onPress); }
    bool pressable() const { return bool(m_onPress); }
    void press();
    // Presses the card at `index` among the cards named `objectName` below `root` (a null root
    // holds none); false when there is no such card.
    static bool pressAmong(const QObject *root, const QString &objectName, int index);

protected:
    void mouseReleaseEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;

private:
    std::function<void()> m_onPress;
};
