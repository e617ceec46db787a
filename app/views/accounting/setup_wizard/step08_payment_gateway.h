#pragma once
// Step 8: how parents pay (manual capture, the school's own Netcash account, or both) and the
// Netcash credentials. The credentials stay in the setup controller's memory and leave only with
// this step's save; the API key and secret key are typed into masked fields. Nothing here can
// reach Netcash, so "Test Connection" says when the credentials are checked instead of claiming
// a connection.
#include "views/accounting/setup_wizard/setup_step.h"

class KTextController;
class QVBoxLayout;

class Step08PaymentGateway : public SetupStep {
    Q_OBJECT
public:
    Step08PaymentGateway(AccountingSetupController *controller, std::function<void(bool)> onValidationChanged,
                         QWidget *parent = nullptr);
    void _updateController();
    void _testConnection();
    void choose(const QString &mode);

    static const QString &untestedText();

private:
    void rebuildOptions();

    KTextController *m_merchant;
    KTextController *m_apiKey;
    KTextController *m_secretKey;
    QVBoxLayout *m_options = nullptr;
    QWidget *m_netcash = nullptr;
};
