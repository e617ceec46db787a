#include "platform_plugins.h"

#include "plugins/i_audio_player.h"
#include "plugins/i_barcode_decoder.h"
#include "plugins/i_camera.h"
#include "plugins/i_camera_stream.h"
#include "plugins/i_geolocation.h"
#include "plugins/i_pdf_document_writer.h"
#include "plugins/i_qr_scanner.h"
#include "plugins/i_recorder.h"
#include "plugins/i_video_player.h"
#include "plugins/linux_browser.h"
#include "plugins/linux_clipboard.h"
#include "plugins/linux_connectivity.h"
#include "plugins/linux_document_opener.h"
#include "plugins/linux_file_picker.h"
#include "plugins/linux_file_saver.h"
#include "plugins/linux_pcsc_nfc.h"
#include "plugins/linux_pdf_viewer.h"
#include "plugins/linux_permissions.h"
#include "plugins/linux_restart.h"
#include "plugins/linux_secure_storage.h"
#include "plugins/linux_share.h"
#include "plugins/linux_unavailable_plugins.h"
#include "plugins/linux_updater.h"
#include "plugins/linux_url_launcher.h"
#include "plugins/plugins.h"

void registerPlatformPlugins(const QStringList &arguments, const std::shared_ptr<PluginSupplier> &devices) {
    const QString version = QStringLiteral(QUORVALE_VERSION "+%1").arg(QUORVALE_BUILD_NUMBER);
    Plugins::registerLater<IAudioPlayer>(devices);
    Plugins::registerPlugin<IUpdater>(std::make_shared<LinuxUpdater>(version));
    Plugins::registerPlugin<IConnectivity>(std::make_shared<LinuxConnectivity>());
    Plugins::registerPlugin<IFileSaver>(std::make_shared<LinuxFileSaver>());
    Plugins::registerPlugin<IFilePicker>(std::make_shared<LinuxFilePicker>());
    Plugins::registerPlugin<ICloudIdentity>(std::make_shared<LinuxCloudIdentity>());
    Plugins::registerPlugin<ICloudCore>(std::make_shared<LinuxCloudCore>());
    Plugins::registerPlugin<ICloudStorage>(std::make_shared<LinuxCloudStorage>());
    Plugins::registerPlugin<ISecureStorage>(std::make_shared<LinuxSecureStorage>());
    Plugins::registerLater<IGeolocation>(devices);
    Plugins::registerPlugin<ILocalAuth>(std::make_shared<LinuxLocalAuth>());
    Plugins::registerPlugin<IPdfRenderer>(std::make_shared<LinuxPdfRenderer>());
    Plugins::registerPlugin<IPermissions>(std::make_shared<LinuxPermissions>());
    Plugins::registerPlugin<IRestart>(std::make_shared<LinuxRestart>(arguments));
    Plugins::registerPlugin<IShare>(std::make_shared<LinuxShare>());
    Plugins::registerPlugin<IPdfViewer>(std::make_shared<LinuxPdfViewer>());
    Plugins::registerPlugin<IUrlLauncher>(std::make_shared<LinuxUrlLauncher>());
}

void registerDeviceFacilities(const std::shared_ptr<PluginSupplier> &devices) {
    Plugins::registerLater<ICamera>(devices);
    Plugins::registerLater<IQrScanner>(devices);
    Plugins::registerLater<IBarcodeDecoder>(devices);
    Plugins::registerPlugin<INfc>(std::make_shared<LinuxPcscNfc>());
    Plugins::registerLater<IRecorder>(devices);
    Plugins::registerPlugin<IClipboard>(std::make_shared<LinuxClipboard>());
    Plugins::registerPlugin<IBrowser>(std::make_shared<LinuxBrowser>());
    Plugins::registerPlugin<IDocumentOpener>(std::make_shared<LinuxDocumentOpener>());
    Plugins::registerLater<IVideoPlayer>(devices);
    Plugins::registerLater<ICameraStream>(devices);
    Plugins::registerLater<IPdfDocumentWriter>(devices);
}
