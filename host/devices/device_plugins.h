#pragma once
// The device plug-ins: sound playback and recording, video playback, position, camera pictures and
// streams, QR codes, PDF forms. Built into data/libdevices.so (and linked directly by the tests),
// so that the libraries behind them (Qt Multimedia, Qt Positioning, zxing-cpp, qpdf) are loaded
// after the window's first frame rather than with the executable.

// Registers every device plug-in with the registry (replacing what was there under the same name).
void registerDevicePlugins();

// The module's entry, looked up by name: registers the plug-ins and returns 0.
extern "C" int quorvale_devices_register();
