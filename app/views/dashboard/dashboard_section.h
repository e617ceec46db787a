#pragma once
// The card frame of a dashboard section: the icon in the accent colour, the title (elided), a
// refresh button (disabled while loading or without a refresh action) and the header controls,
// above a body that follows the section's load state: a spinner over "Loading data...", the error
// text with a "Retry" button, or the content (also before the first load). The keyboard on what a
// load takes away (Refresh while it is off, Retry, a control of the content) waits on the frame
// and goes back to that control when the load is over.
#include <QColor>
#include <QFrame>
#include <QList>
#include <functional>

#include "models/dashboard/section_load_state.h"
#include "widgets/utils/keyboard_keeper.h"

class LoadFailedView;
class QLabel;
class QStackedWidget;
class QToolButton;
class QPushButton;
class QHBoxLayout;

class DashboardSection : public QFrame {
    Q_OBJECT
public:
    DashboardSection(const QString &title, char16_t icon, QWidget *content, std::function<void()> onRefresh,
                     QList<QWidget *> headerControls = {}, const QColor &accent = QColor(0x1976D2),
                     QWidget *parent = nullptr);

    void setLoadState(const SectionLoadState &state);
    const SectionLoadState &loadState() const { return m_state; }
    // Tighter spacing on narrow windows.
    void setNarrow(bool narrow);

    QToolButton *refreshButton() const { return m_refresh; }
    QPushButton *retryButton() const { return m_retry; }
    QLabel *errorLabel() const { return m_error; }
    QWidget *content() const { return m_content; }
    // "loading", "error" or "content": what the body shows.
    QString bodyShown() const;

private:
    void runRefresh();

    SectionLoadState m_state;
    std::function<void()> m_onRefresh;
    QLabel *m_icon = nullptr;
    QLabel *m_title = nullptr;
    QString m_titleText;
    QToolButton *m_refresh = nullptr;
    QStackedWidget *m_body = nullptr;
    QWidget *m_content = nullptr;
    QWidget *m_loading = nullptr;
    QWidget *m_errorPage = nullptr;
    LoadFailedView *m_errorBox = nullptr;
    QLabel *m_error = nullptr;
    QPushButton *m_retry = nullptr;
    QHBoxLayout *m_header = nullptr;
    QColor m_accent;
    KeyboardKeeper m_keyboard{this}; // the control a load state takes away (Refresh, Retry, the content)

protected:
    void resizeEvent(QResizeEvent *e) override;
};
