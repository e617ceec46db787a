#pragma once
// The full page on which the user picks the application's language: a search over the offered
// languages, the count line, one row per language (the one in force marked) and a note about
// downloads. Pushed by the settings menu; closes itself 100 ms after a choice.
#include <QPointer>
#include <QWidget>

class KTextField;
class QLabel;
class QLineEdit;
class QToolButton;
class QVBoxLayout;
class LocalizationController;
class LanguageRow;

class LanguageSelectionPage : public QWidget {
    Q_OBJECT
public:
    explicit LanguageSelectionPage(QWidget *parent = nullptr);
    ~LanguageSelectionPage() override;

    QLineEdit *searchField() const { return m_search; }
    QLabel *countLine() const { return m_count; }
    QList<LanguageRow *> rows() const;
    QWidget *emptyState() const { return m_empty; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void renderTexts();
    void renderList();
    QPointer<LocalizationController> m_controller;
    KTextField *m_searchBox = nullptr;
    QLineEdit *m_search = nullptr; // its line edit
    QToolButton *m_clear = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_count = nullptr;
    QLabel *m_info = nullptr;
    QWidget *m_list = nullptr;
    QVBoxLayout *m_listLayout = nullptr;
    QWidget *m_empty = nullptr;
};
