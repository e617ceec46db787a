#pragma once
// "School Fees Help & Documentation" (route "/fees_help"): twelve sections of fixed guidance for
// the finance office (workflows, the monthly checklist, guides, the screen reference and
// troubleshooting), chosen in a sidebar on wide windows or a drop-down on narrow ones. The texts
// are in the resource ":/assets/text/fees_help.json".
#include <QList>
#include <QString>
#include <QWidget>

#include "core/json.h"

class QComboBox;
class QListWidget;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

class FeesHelpPage : public QWidget {
    Q_OBJECT
public:
    explicit FeesHelpPage(QWidget *parent = nullptr);

    // The section keys in order.
    static QStringList sectionKeys();
    const QString &selectedSection() const { return m_selected; }
    void selectSection(const QString &key);
    // The sidebar above 900 pixels of width, the drop-down otherwise.
    bool showsSidebar() const;
    QListWidget *sidebar() const { return m_sidebar; }
    QComboBox *dropDown() const { return m_dropDown; }
    QWidget *content() const { return m_content; }
    // Every text the section shows, in order (headings, paragraphs, list lines, box texts).
    QStringList contentTexts() const;
    void showSearchDialog();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildContent();
    void updateLayout();

    Json m_sections;
    QString m_selected = QStringLiteral("quick_start");
    QWidget *m_sidebarBox = nullptr;
    QListWidget *m_sidebar = nullptr;
    QWidget *m_dropDownBox = nullptr;
    QComboBox *m_dropDown = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_content = nullptr;
};
