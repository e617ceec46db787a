#pragma once
// The payer's choice between paying online ("netcash") and paying at the school's finance office
// ("manual"), offering only what the selected school allows. The school's gateway type is read
// once when the selector is created; the owner hears the selection once when that read ends (so
// it learns the method of a school that offers only one) and again each time the payer picks
// another option.
#include <QColor>
#include <QFrame>
#include <QString>
#include <QWidget>
#include <functional>
#include <qcoro/qcorotask.h>

class QVBoxLayout;

class PaymentMethodOption : public QFrame {
    Q_OBJECT
public:
    PaymentMethodOption(const QString &key, bool selected, const QColor &accent, QWidget *parent = nullptr);
    QString key() const { return m_key; }
    bool isSelected() const { return m_selected; }
    QString badge() const { return m_badge; }
    void setBadge(const QString &text, const QColor &color);
    std::function<void()> onTap;

protected:
    void mouseReleaseEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void tap();
    QString m_key;
    bool m_selected;
    QString m_badge;
    class QHBoxLayout *m_titleRow = nullptr;
};

class PaymentMethodSelector : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *kOnline = "netcash";
    static constexpr const char *kOffice = "manual";

    PaymentMethodSelector(QColor accentColor, QString selectedMethod, std::function<void(QString)> onMethodSelected,
                          QWidget *parent = nullptr);

    QString selection() const { return m_selection; }
    QString gatewayType() const { return m_gatewayType; }
    bool isLoading() const { return m_loading; }
    bool showsOnline() const;
    bool showsOffice() const;
    // The option of a method key, null when it is not offered.
    PaymentMethodOption *option(const QString &key) const;
    // Picks an option as a tap does (nothing when it is already selected).
    void selectMethod(const QString &key);

private:
    QCoro::Task<> loadPaymentSettings();
    void rebuild();

    QColor m_accent;
    QString m_selection = QString::fromLatin1(kOnline);
    QString m_gatewayType = QStringLiteral("both");
    bool m_loading = true;
    std::function<void(QString)> m_onSelected;
    QVBoxLayout *m_layout = nullptr;
    QWidget *m_body = nullptr;
};
