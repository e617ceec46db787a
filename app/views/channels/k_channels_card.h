#pragma once
// One school as a white card: its logo at the left, its name and one action button at the right,
// and optionally a red close button in the top right corner. Used by the school picker and the
// school search.
#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>

class KButton;
struct KButtonOptions;
class QLabel;
class QToolButton;

struct KChannelsCardOptions {
    QColor color = QColor::fromRgba(0xFF3279B6); // the action button's fill
    QString actionText;
    std::function<void()> onTap;
    QWidget *button = nullptr;                   // shown instead of the action button
    int height = 0;                              // 0: 15 % of the window height
    QString logo;                                // the school's logo address
    QColor textColor = Qt::white;                // the action button's label
    bool showClose = false;
    std::function<void()> onClose;
};

class KChannelsCard : public QWidget {
    Q_OBJECT
public:
    explicit KChannelsCard(const QString &title, KChannelsCardOptions options = {}, QWidget *parent = nullptr);

    QString title() const { return m_title; }
    KButton *actionButton() const { return m_action; }
    QToolButton *closeButton() const { return m_close; }
    QLabel *titleLabel() const { return m_titleLabel; }
    // New wording for the action button (a language switch): a button sized for it takes the old
    // one's place, and the keyboard focus with it.
    void setActionText(const QString &text);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    KButton *makeAction(const QString &text, const KButtonOptions &base);

    QString m_title;
    KButton *m_action = nullptr;
    QToolButton *m_close = nullptr;
    QLabel *m_titleLabel = nullptr;
};
