#pragma once
// A dialog part with a green header bar (white bold title, optional close icon) over a scrolling
// column of children.
#include <QList>
#include <QWidget>
#include <optional>

class CustomPopup : public QWidget {
    Q_OBJECT
public:
    CustomPopup(const QString &title, QList<QWidget *> children, int maxWidth, std::optional<int> maxHeight = std::nullopt,
                bool closeButton = false, QWidget *parent = nullptr);
    QWidget *closeButton() const { return m_close; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QWidget *m_close = nullptr;
};
