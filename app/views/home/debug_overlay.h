#pragma once
// Wraps the pages; shows its child unchanged. Three seconds after it starts it reads whether the
// debug button is hidden ("HIDE_DEBUG_BUTTON", set by the debug menu page).
#include <QWidget>

class KvStore;

class DebugOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *kHideKey = "HIDE_DEBUG_BUTTON";

    explicit DebugOverlay(QWidget *child, QWidget *parent = nullptr);
    QWidget *child() const { return m_child; }
    bool hideDebugButton() const { return m_hide; }
    bool refreshed() const { return m_refreshed; }

private:
    KvStore &m_store;
    QWidget *m_child;
    bool m_hide = false;
    bool m_refreshed = false;
};
