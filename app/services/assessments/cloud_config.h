#pragma once
// The Google OAuth client of this installation and the two Drive scopes the assessment cloud
// account asks for (per-file access and the hidden application-data folder). All three are
// settings, empty unless the installation fills them in; the client id is the one the Google
// sign-in of this desktop uses ("google_client_id").
#include <QString>
#include <QStringList>

namespace CloudConfig {
inline constexpr const char *kClientIdDomain = ".apps.googleusercontent.com";
QString googleClientId();
QStringList googleDriveScopes(); // the non-empty scope settings, in order
// A client id of the provider's form that is not a template's placeholder, and both scopes set.
bool isGoogleConfigured();
} // namespace CloudConfig
