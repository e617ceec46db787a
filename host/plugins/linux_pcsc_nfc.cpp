#include "plugins/linux_pcsc_nfc.h"

#include <QLibrary>
#include <QTimer>
#include <vector>

#include "plugins/plugin_error.h"

namespace linux_pcsc_nfc_detail {
// The PC/SC calls used here, with the types of the Linux library (LONG and DWORD are C longs).
using Context = long;
using Card = long;
struct IoRequest {
    unsigned long protocol;
    unsigned long length;
};
using EstablishFn = long (*)(unsigned long scope, const void *, const void *, Context *);
using ReleaseFn = long (*)(Context);
using ListReadersFn = long (*)(Context, const char *groups, char *readers, unsigned long *size);
using ConnectFn = long (*)(Context, const char *reader, unsigned long share, unsigned long protocols, Card *, unsigned long *active);
using DisconnectFn = long (*)(Card, unsigned long disposition);
using TransmitFn = long (*)(Card, const IoRequest *send, const unsigned char *, unsigned long, IoRequest *recv, unsigned char *,
                            unsigned long *);
constexpr unsigned long kScopeSystem = 2;
constexpr unsigned long kShareShared = 2;
constexpr unsigned long kProtocolT0 = 1;
constexpr unsigned long kProtocolT1 = 2;
constexpr unsigned long kLeaveCard = 0;
constexpr long kSuccess = 0;
constexpr int kPollMs = 300;
} // namespace linux_pcsc_nfc_detail

struct LinuxPcscNfc::Api {
    QLibrary lib{QStringLiteral("pcsclite"), 1};
    linux_pcsc_nfc_detail::EstablishFn establish = nullptr;
    linux_pcsc_nfc_detail::ReleaseFn release = nullptr;
    linux_pcsc_nfc_detail::ListReadersFn listReaders = nullptr;
    linux_pcsc_nfc_detail::ConnectFn connect = nullptr;
    linux_pcsc_nfc_detail::DisconnectFn disconnect = nullptr;
    linux_pcsc_nfc_detail::TransmitFn transmit = nullptr;
    linux_pcsc_nfc_detail::Context context = 0;
    bool ready = false;

    bool load() {
        using namespace linux_pcsc_nfc_detail;
        if (ready)
            return true;
        if (!lib.isLoaded() && !lib.load())
            return false;
        establish = reinterpret_cast<EstablishFn>(lib.resolve("SCardEstablishContext"));
        release = reinterpret_cast<ReleaseFn>(lib.resolve("SCardReleaseContext"));
        listReaders = reinterpret_cast<ListReadersFn>(lib.resolve("SCardListReaders"));
        connect = reinterpret_cast<ConnectFn>(lib.resolve("SCardConnect"));
        disconnect = reinterpret_cast<DisconnectFn>(lib.resolve("SCardDisconnect"));
        transmit = reinterpret_cast<TransmitFn>(lib.resolve("SCardTransmit"));
        if (!establish || !release || !listReaders || !connect || !disconnect || !transmit)
            return false;
        ready = establish(kScopeSystem, nullptr, nullptr, &context) == kSuccess;
        return ready;
    }
    // The first reader's name, empty when there is none (or the service does not answer).
    QByteArray firstReader() {
        unsigned long size = 0;
        if (!ready || listReaders(context, nullptr, nullptr, &size) != linux_pcsc_nfc_detail::kSuccess || size < 2)
            return {};
        std::vector<char> names(size);
        if (listReaders(context, nullptr, names.data(), &size) != linux_pcsc_nfc_detail::kSuccess)
            return {};
        return QByteArray(names.data());
    }
    // The UID of the card on the reader, empty when there is none.
    QByteArray readUid(const QByteArray &reader) {
        using namespace linux_pcsc_nfc_detail;
        Card card = 0;
        unsigned long active = 0;
        if (connect(context, reader.constData(), kShareShared, kProtocolT0 | kProtocolT1, &card, &active) != kSuccess)
            return {};
        const unsigned char getUid[] = {0xFF, 0xCA, 0x00, 0x00, 0x00};
        const IoRequest send{active, sizeof(IoRequest)};
        unsigned char reply[64];
        unsigned long length = sizeof(reply);
        QByteArray uid;
        if (transmit(card, &send, getUid, sizeof(getUid), nullptr, reply, &length) == kSuccess && length >= 3 &&
            reply[length - 2] == 0x90 && reply[length - 1] == 0x00)
            uid = QByteArray(reinterpret_cast<const char *>(reply), int(length - 2));
        disconnect(card, kLeaveCard);
        return uid;
    }
    ~Api() {
        if (ready && release)
            release(context);
    }
};

LinuxPcscNfc::LinuxPcscNfc() : m_api(std::make_unique<Api>()) {}
LinuxPcscNfc::~LinuxPcscNfc() = default;

Json LinuxPcscNfc::tagData(const QByteArray &uid) {
    Json bytes = Json::array();
    for (const char b : uid)
        bytes.push_back(int(static_cast<unsigned char>(b)));
    return Json{{"nfca", Json{{"identifier", bytes}}}};
}

QCoro::Task<bool> LinuxPcscNfc::isAvailable() {
    if (!m_api->load() || m_api->firstReader().isEmpty())
        throw PluginError::unavailable(QStringLiteral("NFC"));
    co_return true;
}

void LinuxPcscNfc::startSession(std::function<void(const Json &)> onTag, std::function<void(const QString &)> onError) {
    if (!m_api->load() || m_api->firstReader().isEmpty())
        throw PluginError::unavailable(QStringLiteral("NFC"));
    m_onTag = std::move(onTag);
    m_onError = std::move(onError);
    m_lastUid.clear();
    if (!m_owner) {
        m_owner = std::make_unique<QObject>();
        m_timer = new QTimer(m_owner.get());
        m_timer->setInterval(linux_pcsc_nfc_detail::kPollMs);
        QObject::connect(m_timer, &QTimer::timeout, m_owner.get(), [this] { poll(); });
    }
    m_timer->start();
}

void LinuxPcscNfc::stopSession(const QString &) {
    if (m_timer)
        m_timer->stop();
    m_onTag = nullptr;
    m_onError = nullptr;
}

void LinuxPcscNfc::poll() {
    const QByteArray reader = m_api->firstReader();
    if (reader.isEmpty()) {
        auto onError = m_onError;
        stopSession();
        if (onError)
            onError(QStringLiteral("The NFC reader was disconnected"));
        return;
    }
    const QByteArray uid = m_api->readUid(reader);
    if (uid.isEmpty()) {
        m_lastUid.clear(); // the card was taken away: the next one counts again
        return;
    }
    if (uid == m_lastUid)
        return;
    m_lastUid = uid;
    if (auto onTag = m_onTag)
        onTag(tagData(uid));
}
