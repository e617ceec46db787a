#pragma once
// Registers the Linux implementations of the platform plug-ins with the engine's registry.
#include <QStringList>
#include <memory>

class PluginSupplier;

// The seventeen platform plug-ins, in their fixed order: audio playback, application updater,
// connectivity, file saving, file selection, cloud identity, cloud core, cloud file storage, secure
// storage, geolocation, local authentication, PDF rendering, permissions, application restart,
// sharing, PDF viewing, URL launching. `arguments` are this run's, for the restart. Audio playback
// and geolocation are device plug-ins: their places are kept for `devices` to fill.
void registerPlatformPlugins(const QStringList &arguments, const std::shared_ptr<PluginSupplier> &devices);

// The device facilities features use besides them: camera, code scanner, barcode decoder, NFC,
// recorder, clipboard, browser, document opener, video player, camera stream, PDF document writer.
// All but NFC, clipboard, browser and document opener come from `devices`.
void registerDeviceFacilities(const std::shared_ptr<PluginSupplier> &devices);
