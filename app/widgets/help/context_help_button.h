#pragma once
// Feature help for a screen: an icon button (tooltip "Help for " + title) or a tab stuck to the
// right edge with the vertical word "HELP"; either opens a dialog with the description, the
// numbered steps and a tip.
#include <QColor>
#include <QStringList>
#include <QWidget>

struct ContextHelp {
    QString title;
    QString description;
    QStringList steps;
    QString icon = QStringLiteral("help_outline"); // a Material icon name
    QColor color = QColor(0x32, 0x79, 0xB6);
};

class ContextHelpButton : public QWidget {
    Q_OBJECT
public:
    // As an edge tab the button places itself against the right edge of its parent, vertically
    // centred, and follows the parent's size.
    ContextHelpButton(ContextHelp help, bool showAsEdgeTab, QWidget *parent = nullptr);
    const ContextHelp &help() const { return m_help; }
    bool isEdgeTab() const { return m_edge; }
    // Opens the help dialog.
    void showHelpDialog();
    // The dialog's content (for tests and the dialog).
    static QWidget *buildHelpDialog(const ContextHelp &help, int maxHeight);

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();
    ContextHelp m_help;
    bool m_edge;
};
