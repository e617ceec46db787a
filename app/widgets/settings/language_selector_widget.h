#pragma once
// A card for switching the language in place: "Language", "Select Language" and one row per
// offered language. While a change is under way no row reacts.
#include <QFrame>
#include <QPointer>

class LanguageRow;
class LocalizationController;

class LanguageSelectorWidget : public QFrame {
    Q_OBJECT
public:
    explicit LanguageSelectorWidget(QWidget *parent = nullptr);
    QList<LanguageRow *> rows() const;

private:
    void render();
    QPointer<LocalizationController> m_controller;
    QWidget *m_content = nullptr;
};
