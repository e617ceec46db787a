#pragma once
// One face of a three-level condition choice ("Bad", "Good", "Excellent"); three side by side let
// the user rate a condition. The chosen face is large and coloured, the others small and black.
#include <QColor>
#include <QWidget>
#include <functional>

namespace KCondition {
class GoodAveBad_Icons : public QWidget {
    Q_OBJECT
public:
    GoodAveBad_Icons(int level, int current, std::function<void()> onTap, QWidget *parent = nullptr);
    void setCurrent(int current);
    QString label() const;
    QColor faceColor() const;
    int faceSize() const;

protected:
    void mouseReleaseEvent(QMouseEvent *) override;

private:
    void render();
    int m_level;
    int m_current;
    std::function<void()> m_onTap;
    class QLabel *m_face = nullptr;
};
} // namespace KCondition
