#pragma once
// The small help icon beside an accounting page's title: its text as a tooltip (kept 5 s), and a
// press opens a dialog with the text, "Close" and "Open Full Guide" (which opens
// "/accounting_help", always on its first section).
#include <QToolButton>
#include <qcoro/qcorotask.h>

class ContextualHelpButton : public QToolButton {
    Q_OBJECT
public:
    ContextualHelpButton(const QString &helpText, const QString &section, int iconSize = 20, QWidget *parent = nullptr);
    const QString &helpText() const { return m_text; }
    const QString &section() const { return m_section; }
    QCoro::Task<> showHelpDialog();

private:
    QString m_text;
    QString m_section;
};
