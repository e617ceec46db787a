#pragma once
// Registers the Linux implementations of the platform plug-ins with the engine's registry.
#include <QStringList>

// The seventeen platform plug-ins, in their fixed order: audio playback, application updater,
// connectivity, file saving, file selection, cloud identity, cloud core, cloud file storage, secure
// storage, geolocation, local authentication, PDF rendering, permissions, application restart,
// sharing, PDF viewing, URL launching. `arguments` are this run's, for the restart.
void registerPlatformPlugins(const QStringList &arguments);

// The device facilities features use besides them: camera, code scanner, NFC, recorder, clipboard, browser.
void registerDeviceFacilities();
