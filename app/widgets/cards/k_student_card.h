#pragma once
// A white row card of one person: a small photo, the name in blue and a grey detail line; a tap
// anywhere runs `onTap`.
#include <QColor>
#include <QWidget>
#include <functional>

class QLabel;

struct KStudentCardOptions {
    QString imageUrl;
    QString name;
    QString detail;
    std::function<void()> onTap;
    QColor borderColor = QColor::fromRgba(0xFF4CAF50);
    QString extraLine;  // third grey line, empty at its one use
    QString trailing;   // semi-bold text at the right end, empty at its one use
};

class KStudentCard : public QWidget {
    Q_OBJECT
public:
    explicit KStudentCard(KStudentCardOptions options, QWidget *parent = nullptr);
    QString nameText() const;
    QString detailText() const;

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    KStudentCardOptions m_o;
    QWidget *m_photo = nullptr;
    QLabel *m_name = nullptr;
    QLabel *m_detail = nullptr;
};
