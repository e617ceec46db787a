#pragma once
// The "Contact Us" tab of the home screen: the selected school's name, logo and contact
// details, read-only. The school's profile is refreshed when the page opens.
#include <QWidget>

class QLabel;
class QScrollArea;
class QVBoxLayout;

class ContactUsPage : public QWidget {
    Q_OBJECT
public:
    explicit ContactUsPage(QWidget *parent = nullptr);
    // The value shown for a detail: "Not available" (localised) when absent or blank.
    static QString shownValue(const QString &value);
    QString schoolName() const;

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void rebuild();
    QScrollArea *m_area = nullptr;
    int m_widest = 0; // 90 % of the screen's width
    QWidget *m_card = nullptr;
    QVBoxLayout *m_cardLayout = nullptr;
};
