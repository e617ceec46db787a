#include "devices/device_plugins.h"

#include "devices/linux_audio.h"
#include "devices/linux_barcode_decoder.h"
#include "devices/linux_camera.h"
#include "devices/linux_camera_stream.h"
#include "devices/linux_geolocation.h"
#include "devices/linux_pdf_document_writer.h"
#include "devices/linux_qr_scanner.h"
#include "devices/linux_video_player.h"
#include "plugins/plugins.h"

void registerDevicePlugins() {
    Plugins::registerPlugin<IAudioPlayer>(std::make_shared<LinuxAudioPlayer>());
    Plugins::registerPlugin<IGeolocation>(std::make_shared<LinuxGeolocation>());
    const auto cameras = std::make_shared<LinuxCameraStream>();
    Plugins::registerPlugin<ICamera>(std::make_shared<LinuxCamera>());
    Plugins::registerPlugin<IQrScanner>(std::make_shared<LinuxQrScanner>(cameras));
    Plugins::registerPlugin<IBarcodeDecoder>(std::make_shared<LinuxBarcodeDecoder>());
    Plugins::registerPlugin<IRecorder>(std::make_shared<LinuxRecorder>());
    Plugins::registerPlugin<IVideoPlayer>(std::make_shared<LinuxVideoPlayer>());
    Plugins::registerPlugin<ICameraStream>(cameras);
    Plugins::registerPlugin<IPdfDocumentWriter>(std::make_shared<LinuxPdfDocumentWriter>());
}

extern "C" __attribute__((visibility("default"))) int quorvale_devices_register() {
    registerDevicePlugins();
    return 0;
}
