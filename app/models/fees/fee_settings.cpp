/*
 * Converts a school's fee settings to and from JSON and strips gateway credentials from raw
 * settings maps. The record itself has no member or table row for those credentials, so a read
 * followed by a write cannot carry them. withoutSecrets covers the other route, where a settings
 * map is passed on without going through the record, and takes its key names from secretKeys.
 */
#include "models/fees/fee_settings.h"

const RecordFields<FeeSettings> &FeeSettings::fields() {
    // The absent values repeat the initialisers in the header: day 1, "INV-", "STM-", 3, 15, 30
    // and 7. Change both places together, or settings built in code and settings read from a
    // sparse reply will disagree. Do not add rows for the keys in secretKeys, since a row would
    // make the record hold and write them.
    static const RecordFields<FeeSettings> table("FeeSettings", NotAMap::Throw, {
        {"setting_id", &FeeSettings::settingId, As::Whole},
        {"school_id", &FeeSettings::schoolId, As::Whole},
        {"netcash_merchant_id", &FeeSettings::netcashMerchantId, As::StrictText},
        {"statement_generation_day", &FeeSettings::statementGenerationDay, As::Whole, {.absent = 1}},
        {"invoice_prefix", &FeeSettings::invoicePrefix, As::StrictText, {.absent = "INV-"}},
        {"statement_prefix", &FeeSettings::statementPrefix, As::StrictText, {.absent = "STM-"}},
        {"include_school_logo", &FeeSettings::includeSchoolLogo, As::NumberOne},
        {"auto_remind_days", &FeeSettings::autoRemindDays, As::Whole, {.absent = 3}},
        {"payment_terms", &FeeSettings::paymentTerms, As::StrictText},
        {"bank_details", &FeeSettings::bankDetails, As::StrictText},
        {"vat_registered", &FeeSettings::vatRegistered, As::NumberOne},
        {"vat_number", &FeeSettings::vatNumber, As::StrictText},
        {"company_registration", &FeeSettings::companyRegistration, As::StrictText},
        {"physical_address", &FeeSettings::physicalAddress, As::StrictText},
        {"invoice_footer", &FeeSettings::invoiceFooter, As::StrictText},
        {"statement_header", &FeeSettings::statementHeader, As::StrictText},
        {"default_vat_rate", &FeeSettings::defaultVatRate, As::Real, {.absent = 15}},
        {"payment_terms_days", &FeeSettings::paymentTermsDays, As::Whole, {.absent = 30}},
        {"reminder_days_before_due", &FeeSettings::reminderDaysBeforeDue, As::Whole, {.absent = 7}},
        {"created_at", &FeeSettings::createdAt, As::StrictText},
        {"updated_at", &FeeSettings::updatedAt, As::StrictText},
    });
    return table;
}

FeeSettings FeeSettings::fromJson(const Json &json) {
    return fields().read(json);
}

Json FeeSettings::toJson() const {
    Json j = fields().write(*this);
    return j;
}

const QStringList &FeeSettings::secretKeys() {
    // A further credential key has to be listed here for withoutSecrets to remove it.
    static const QStringList keys = {QStringLiteral("netcash_api_key"), QStringLiteral("netcash_secret_key")};
    return keys;
}

Json FeeSettings::withoutSecrets(const Json &settings) {
    // Input that is not a map has no keys to remove and is returned unchanged.
    if (!settings.is_object())
        return settings;
    // The keys are erased from a copy, so the caller's map keeps them. Only top-level keys are
    // removed, and a key that is not there is simply passed over.
    Json out = settings;
    for (const QString &k : secretKeys())
        out.erase(k.toStdString());
    return out;
}
