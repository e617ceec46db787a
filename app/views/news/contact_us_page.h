#pragma once
// The "Contact Us" tab of the home screen: the selected school's name, logo and contact
// details, read-only. The school's profile is refreshed when the page opens.
#include <QWidget>

class QLabel;
class QVBoxLayout;

class ContactUsPage : public QWidget {
    Q_OBJECT
public:
    explicit ContactUsPage(QWidget *parent = nullptr);
    // The value shown for a detail: "Not available" (localised) when absent or blank.
    static QString shownValue(const QString &value);
    QString schoolName() const;

private:
    void rebuild();
    QWidget *m_card = nullptr;
    QVBoxLayout *m_cardLayout = nullptr;
};
