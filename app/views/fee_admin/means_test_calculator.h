#pragma once
// The means-test tab of the fee exemptions page: the household's combined annual income and its
// number of dependents go to the backend, which answers whether the household qualifies for a fee
// exemption, with the amounts and working; the tab shows that verdict. A reply whose "success" is
// not true is shown as an error with its message, never as a verdict of zeros.
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/json.h"

class KTextController;
class KTextField;
class QLabel;
class QPushButton;
class QVBoxLayout;

class MeansTestCalculator : public QWidget {
    Q_OBJECT
public:
    explicit MeansTestCalculator(QWidget *parent = nullptr);

    // "R 250,000.00" of a reply amount (0 when absent or unreadable).
    static QString money(const Json &value);
    // The field messages (empty when the text passes).
    static QString incomeError(const QString &text);
    static QString dependentsError(const QString &text);

    QCoro::Task<> calculateMeansTest();

    // State and parts for tests.
    bool isCalculating() const { return m_calculating; }
    std::optional<Json> result() const { return m_result; }
    KTextController *income() const { return m_income; }
    KTextController *dependents() const { return m_dependents; }
    QPushButton *button() const { return m_button; }
    QWidget *resultPanel() const { return m_panel; }
    // The result panel's lines as "Label: value" rows and plain texts, in order.
    QStringList resultTexts() const { return m_resultTexts; }

private:
    void showResult();

    KTextController *m_income = nullptr;
    KTextController *m_dependents = nullptr;
    KTextField *m_incomeField = nullptr;
    KTextField *m_dependentsField = nullptr;
    QPushButton *m_button = nullptr;
    QWidget *m_panel = nullptr;
    QVBoxLayout *m_panelHolder = nullptr;
    bool m_calculating = false;
    int m_edits = 0; // changes to the income or dependents typed so far
    std::optional<Json> m_result;
    QStringList m_resultTexts;
};
