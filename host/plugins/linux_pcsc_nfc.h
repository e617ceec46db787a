#pragma once
// NFC through a PC/SC contactless reader (pcscd): the PC/SC library is loaded at run time, so the
// program runs where it is missing. Without the library, the service or a reader, every call
// fails as "unavailable" (the facility's desktop answer). A session polls the first reader for a
// card and hands each new card's UID (read with the reader's "get data" command) as "nfca" data.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "plugins/i_nfc.h"

class QTimer;

class LinuxPcscNfc : public INfc {
public:
    LinuxPcscNfc();
    ~LinuxPcscNfc() override;
    QCoro::Task<bool> isAvailable() override;
    void startSession(std::function<void(const Json &)> onTag, std::function<void(const QString &)> onError) override;
    void stopSession(const QString &errorMessage = QString()) override;

    // The tag data for a UID: {"nfca": {"identifier": [bytes]}}.
    static Json tagData(const QByteArray &uid);

private:
    struct Api;
    void poll();
    std::unique_ptr<Api> m_api;
    std::unique_ptr<QObject> m_owner;
    QTimer *m_timer = nullptr;
    std::function<void(const Json &)> m_onTag;
    std::function<void(const QString &)> m_onError;
    QByteArray m_lastUid;
};
