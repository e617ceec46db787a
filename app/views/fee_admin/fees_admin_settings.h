#pragma once
// The fee settings page (route "/fees_admin_settings"): the school's payment notice, tax-invoice
// details (VAT registration and number, company registration, address, bank details, footer) and
// default VAT rate, loaded once when the page opens and saved in one request.
//
// Saving stays off until a load has succeeded, so a failed load can never overwrite the school's
// stored details with the form's defaults; the failed load offers a retry.
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "core/json.h"
#include "utils/gateway/sent_for.h"
#include "widgets/utils/keyboard_keeper.h"

class KTextController;
class KTextField;
class KSwitch;
class QLabel;
class QPushButton;
class ShownPageStack;

class FeesAdminSettings : public QWidget {
    Q_OBJECT
public:
    explicit FeesAdminSettings(QWidget *parent = nullptr);

    static QString defaultPaymentNotice();
    static QString defaultPaymentMethods();

    QCoro::Task<> loadSettings();
    QCoro::Task<> saveSettings();
    // Sets or clears the VAT number error; true when the number is acceptable.
    bool validateVatNumber(const QString &text);
    void setVatRegistered(bool on);
    // The map a save sends (without the service's "SID" and "school_id").
    Json settingsMap() const;

    // State and parts for tests.
    bool isLoading() const { return m_loading; }
    bool isSaving() const { return m_saving; }
    bool isLoaded() const { return m_loaded; }
    bool vatRegistered() const { return m_vatRegistered; }
    QString vatNumberError() const { return m_vatError; }
    KTextController *paymentNotice() const { return m_notice; }
    KTextController *paymentMethods() const { return m_methods; }
    KTextController *vatNumber() const { return m_vatNumber; }
    KTextController *companyRegistration() const { return m_company; }
    KTextController *physicalAddress() const { return m_address; }
    KTextController *bankDetails() const { return m_bank; }
    KTextController *invoiceFooter() const { return m_footer; }
    KTextController *vatRate() const { return m_rate; }
    KTextField *vatNumberField() const { return m_vatField; }
    KTextField *vatRateField() const { return m_rateField; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *retryButton() const { return m_retry; }

private:
    void refresh();

    bool m_loading = true;
    bool m_saving = false;
    bool m_loaded = false;
    SentFor m_loadedFor; // whom the settings shown were read for: they are saved for no other
    quint64 m_loadsAsked = 0; // reads of the settings so far: only the newest one's answer is shown
    bool m_vatRegistered = false;
    // What a save sends for VAT registration until the switch is used: the school's stored flag,
    // read loosely (the text "1" too), so saving other settings never clears it.
    bool m_vatStored = false;
    bool m_vatChosen = false;
    QString m_vatError;
    KTextController *m_notice, *m_methods, *m_vatNumber, *m_company, *m_address, *m_bank, *m_footer, *m_rate;

    ShownPageStack *m_stack = nullptr;
    KeyboardKeeper m_keeper{this}; // Retry pressed from the keyboard: the spinner shows in its place
    KTextField *m_vatField = nullptr;
    KTextField *m_rateField = nullptr;
    KSwitch *m_vatSwitch = nullptr;
    QLabel *m_vatErrorLabel = nullptr;
    QWidget *m_loadFailed = nullptr;
    QPushButton *m_retry = nullptr;
    QPushButton *m_save = nullptr;
};
