#pragma once
// Shows a sample of translated texts in the language in force beside the language selector card,
// so a change of language can be watched taking effect. Route "/localization-demo".
#include <QPointer>
#include <QWidget>

class QLabel;
class LocalizationController;

class LocalizationDemoPage : public QWidget {
    Q_OBJECT
public:
    explicit LocalizationDemoPage(QWidget *parent = nullptr);
    QLabel *titleLabel() const { return m_title; }
    // The "• " lines of the four sections, top to bottom.
    QStringList sampleLines() const;
    QStringList infoLines() const;

private:
    void renderTexts();
    QPointer<LocalizationController> m_controller;
    QLabel *m_title = nullptr;
    QWidget *m_sections = nullptr;
    QWidget *m_info = nullptr;
};
