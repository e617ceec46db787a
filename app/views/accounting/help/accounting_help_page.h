#pragma once
// The accounting guide ("/accounting_help"): nine fixed sections listed on the left, the chosen
// one shown on the right (accounting basics first, each time the page opens). No backend call.
#include <QString>
#include <QWidget>

class QScrollArea;
class QPushButton;

class AccountingHelpPage : public QWidget {
    Q_OBJECT
public:
    explicit AccountingHelpPage(QWidget *parent = nullptr);
    const QString &selected() const { return m_selected; }
    // Shows a section; an id not in the list shows the basics.
    void select(const QString &id);
    QWidget *content() const { return m_content; }

private:
    void rebuild();
    QString m_selected = QStringLiteral("basics");
    QList<QPushButton *> m_entries;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_content = nullptr;
};
