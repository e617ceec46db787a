#pragma once
// A school's fee settings: statement day, numbering prefixes, reminders, payment terms and what
// invoices print. The school's payment-gateway keys are not held: the reader drops them, so they are
// never written back, sent or logged.
#include <QString>
#include <QStringList>

#include "core/json.h"
#include "models/record_fields.h"

struct FeeSettings {
    qint64 settingId = 0;
    qint64 schoolId = 0;
    QString netcashMerchantId;
    qint64 statementGenerationDay = 1;
    QString invoicePrefix = QStringLiteral("INV-");
    QString statementPrefix = QStringLiteral("STM-");
    bool includeSchoolLogo = false;
    qint64 autoRemindDays = 3;
    QString paymentTerms;
    QString bankDetails;
    bool vatRegistered = false;
    QString vatNumber;
    QString companyRegistration;
    QString physicalAddress;
    QString invoiceFooter;
    QString statementHeader;
    double defaultVatRate = 15.0;
    qint64 paymentTermsDays = 30;
    qint64 reminderDaysBeforeDue = 7;
    QString createdAt;
    QString updatedAt;

    // Throws RecordError when a value cannot be read (see the field table).
    static FeeSettings fromJson(const Json &json);
    Json toJson() const;
    static const RecordFields<FeeSettings> &fields();

    // The keys of the school's gateway credentials, which the record never holds.
    static const QStringList &secretKeys();
    // A copy of a settings map without the gateway credentials (for anything sent or logged).
    static Json withoutSecrets(const Json &settings);
};
