#pragma once
// The school header at the top of the app drawer and of the role menu: the selected school's
// logo (with the app's small logo at its foot), its name in capitals, the signed-in user's name
// and the role in force as a chip that opens the role chooser. Follows the selected school and
// the user.
#include <QWidget>
#include <functional>

class QLabel;
class QPainter;
class QPushButton;
class QRectF;

class MenuDrawer : public QWidget {
    Q_OBJECT
public:
    using Background = std::function<void(QPainter &, const QRectF &)>;
    // `background` paints the block's ground (none: see-through); `isVisable` false hides it.
    explicit MenuDrawer(Background background = {}, bool isVisable = true, QWidget *parent = nullptr);

    QLabel *schoolLabel() const { return m_school; }
    QLabel *userLabel() const { return m_user; }
    QPushButton *roleChip() const { return m_role; }
    // Reads the selected school and the user again.
    void refresh();

protected:
    void paintEvent(QPaintEvent *) override;

private:
    Background m_background;
    QWidget *m_logoBox = nullptr;
    QString m_logo;
    QLabel *m_school = nullptr;
    QLabel *m_user = nullptr;
    QPushButton *m_role = nullptr;
};
