#include "platform_plugins.h"

#include "plugins/linux_audio.h"
#include "plugins/linux_barcode_decoder.h"
#include "plugins/linux_browser.h"
#include "plugins/linux_camera.h"
#include "plugins/linux_camera_stream.h"
#include "plugins/linux_clipboard.h"
#include "plugins/linux_connectivity.h"
#include "plugins/linux_document_opener.h"
#include "plugins/linux_file_picker.h"
#include "plugins/linux_file_saver.h"
#include "plugins/linux_geolocation.h"
#include "plugins/linux_pcsc_nfc.h"
#include "plugins/linux_pdf_document_writer.h"
#include "plugins/linux_pdf_viewer.h"
#include "plugins/linux_permissions.h"
#include "plugins/linux_qr_scanner.h"
#include "plugins/linux_restart.h"
#include "plugins/linux_secure_storage.h"
#include "plugins/linux_share.h"
#include "plugins/linux_unavailable_plugins.h"
#include "plugins/linux_updater.h"
#include "plugins/linux_url_launcher.h"
#include "plugins/linux_video_player.h"
#include "plugins/plugins.h"

void registerPlatformPlugins(const QStringList &arguments) {
    const QString version = QStringLiteral(QUORVALE_VERSION "+%1").arg(QUORVALE_BUILD_NUMBER);
    Plugins::registerPlugin<IAudioPlayer>(std::make_shared<LinuxAudioPlayer>());
    Plugins::registerPlugin<IUpdater>(std::make_shared<LinuxUpdater>(version));
    Plugins::registerPlugin<IConnectivity>(std::make_shared<LinuxConnectivity>());
    Plugins::registerPlugin<IFileSaver>(std::make_shared<LinuxFileSaver>());
    Plugins::registerPlugin<IFilePicker>(std::make_shared<LinuxFilePicker>());
    Plugins::registerPlugin<ICloudIdentity>(std::make_shared<LinuxCloudIdentity>());
    Plugins::registerPlugin<ICloudCore>(std::make_shared<LinuxCloudCore>());
    Plugins::registerPlugin<ICloudStorage>(std::make_shared<LinuxCloudStorage>());
    Plugins::registerPlugin<ISecureStorage>(std::make_shared<LinuxSecureStorage>());
    Plugins::registerPlugin<IGeolocation>(std::make_shared<LinuxGeolocation>());
    Plugins::registerPlugin<ILocalAuth>(std::make_shared<LinuxLocalAuth>());
    Plugins::registerPlugin<IPdfRenderer>(std::make_shared<LinuxPdfRenderer>());
    Plugins::registerPlugin<IPermissions>(std::make_shared<LinuxPermissions>());
    Plugins::registerPlugin<IRestart>(std::make_shared<LinuxRestart>(arguments));
    Plugins::registerPlugin<IShare>(std::make_shared<LinuxShare>());
    Plugins::registerPlugin<IPdfViewer>(std::make_shared<LinuxPdfViewer>());
    Plugins::registerPlugin<IUrlLauncher>(std::make_shared<LinuxUrlLauncher>());
}

void registerDeviceFacilities() {
    const auto cameras = std::make_shared<LinuxCameraStream>();
    Plugins::registerPlugin<ICamera>(std::make_shared<LinuxCamera>());
    Plugins::registerPlugin<IQrScanner>(std::make_shared<LinuxQrScanner>(cameras));
    Plugins::registerPlugin<IBarcodeDecoder>(std::make_shared<LinuxBarcodeDecoder>());
    Plugins::registerPlugin<INfc>(std::make_shared<LinuxPcscNfc>());
    Plugins::registerPlugin<IRecorder>(std::make_shared<LinuxRecorder>());
    Plugins::registerPlugin<IClipboard>(std::make_shared<LinuxClipboard>());
    Plugins::registerPlugin<IBrowser>(std::make_shared<LinuxBrowser>());
    Plugins::registerPlugin<IDocumentOpener>(std::make_shared<LinuxDocumentOpener>());
    Plugins::registerPlugin<IVideoPlayer>(std::make_shared<LinuxVideoPlayer>());
    Plugins::registerPlugin<ICameraStream>(cameras);
    Plugins::registerPlugin<IPdfDocumentWriter>(std::make_shared<LinuxPdfDocumentWriter>());
}
