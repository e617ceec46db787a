#pragma once
// A URL launcher that records each address it is asked to open (fully encoded) and how, and
// answers `accept` (the user's browser opened it, or not).
#include <QList>
#include <QStringList>
#include <QUrl>

#include "plugins/i_url_launcher.h"

class RecordingUrlLauncher : public IUrlLauncher {
public:
    QCoro::Task<bool> canLaunch(QUrl) override { co_return true; }
    QCoro::Task<bool> launch(QUrl url, LaunchMode mode) override {
        opened << url.toString(QUrl::FullyEncoded);
        modes << mode;
        co_return accept;
    }
    QStringList opened;
    QList<LaunchMode> modes;
    bool accept = true;
};
