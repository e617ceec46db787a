#pragma once
// Keeps secrets out of every text the program writes: console lines, error reports, stored
// diagnostics. By key name at every depth of a value, and in free text for the usual forms
// ("token=x", "token: x", "\"token\":\"x\"", "Authorization: Bearer x"), and in addresses the
// signature or credential of a signed one ("?sig=x", "&X-Goog-Signature=x") and a password before
// the host ("https://ann:x@host").
// A payment merchant id counts as a secret in free text only (records keep it).
#include <QString>
#include <QStringView>

#include "core/json.h"

namespace SecretMask {
inline constexpr const char *kMask = "***";

// A key that names a secret: token, password, secret, authorization or a key ("key",
// "api_key", "privateKey"), in any case and inside a form field name ("user[password]").
bool isSecretKey(QStringView name);
// The text with the values of secret forms replaced by "***". A value the end of the text cuts
// off is masked too.
QString maskText(const QString &text);
// The value with every secret key's value replaced by "***" at every depth, and secret forms
// masked inside texts.
Json maskValues(const Json &value);
// The value without its secret keys at any depth (for records kept to be sent again).
Json withoutSecrets(const Json &value);

// A key that names a one-time code or PIN ("code", "pin", "otp", "pin_code",
// "verification_code"), also as any part of a form field name ("data[pin]", "pin[0]").
bool isOneTimeCodeKey(QStringView name);
// A key that names a person's details: a person's name, e-mail, phone, ID or passport number,
// address, date of birth, medical details (also as any part of a form field name,
// "learner[Surname]"). Names of things ("file_name", "room_name") are not personal.
bool isPersonalKey(QStringView name);
// Whether a console line or error report shows the field's value: not for a secret, a code or
// a personal detail.
bool isHiddenInLog(QStringView name);
// The value as a console line or error report shows it: the values of secret, code and
// personal keys replaced by "***" at every depth (an empty one is kept, it says nothing), keys
// and shape kept, secret forms masked inside texts.
Json maskForLog(const Json &value);
} // namespace SecretMask
