#pragma once
// A read that failed: its message and a "Retry" button that asks for the read again.
// - Column: the message (under an error icon when asked) over the button, centred; with `fill` it
//   takes the space it gets and sits in the middle (a page's or a tab's whole content).
// - Inline: the message in red with the button beside it, on one line (above or in place of a list).
// The button is the kit's filled KButton or a plain QPushButton (a quiet text button). It is reached
// with Tab, pressed with Enter or Space, named by its text (or the name given) and described by the
// message; the message is named by its text. The view hands the keyboard focus to the button, and
// takes it when it appears in a window where nothing has it (a Retry pressed from the keyboard that
// fails again leaves the focus on the new Retry, not nowhere; one that loads leaves it in the page,
// see KitKeyboard::keepOnPageWhenGone).
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "widgets/style/app_style.h"

class QAbstractButton;
class QLabel;

struct LoadFailedOptions {
    enum class Form { Column, Inline };
    enum class Button { Filled, Plain };
    Form form = Form::Column;
    Button button = Button::Filled;
    QString objectName;              // of the view
    QString messageName;             // of the message
    QString retryName;               // of the Retry button
    QString retryText;               // else "Retry" (a page in the user's language gives its own)
    QString retryAccessibleName;     // else the button's text (say what is retried when a page has several)
    std::function<void()> onRetry{}; // also told through retryRequested()
    bool icon = false;               // Column: an error icon above the message
    bool fill = false;               // Column: take the space given, centred in it
    std::optional<KTextStyle> messageStyle{}; // else 15 px medium dark (Column), 14 px medium red (Inline)
};

class LoadFailedView : public QWidget {
    Q_OBJECT
public:
    explicit LoadFailedView(const QString &message, LoadFailedOptions options = {}, QWidget *parent = nullptr);

    QString message() const;
    void setMessage(const QString &message);
    QLabel *messageLabel() const { return m_message; }
    QAbstractButton *retryButton() const { return m_retry; }

signals:
    void retryRequested();

protected:
    void showEvent(QShowEvent *e) override;

private:
    void retry();

    LoadFailedOptions m_o;
    QLabel *m_message = nullptr;
    QAbstractButton *m_retry = nullptr;
};
