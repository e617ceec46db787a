#include "linux_share.h"

#include "plugins/plugin_error.h"

QCoro::Task<ShareStatus> LinuxShare::shareText(QString text, QString subject) {
    // Every value fully percent-encoded, so '&', '=' or '#' in the text cannot end a field early.
    QByteArray query;
    if (!subject.isEmpty())
        query += "subject=" + QUrl::toPercentEncoding(subject) + '&';
    query += "body=" + QUrl::toPercentEncoding(text);
    QUrl mail(QStringLiteral("mailto:"));
    mail.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    bool known = false; // assigned after the await: see the URL launcher
    known = co_await desktopHasApplicationFor(mail, m_lookup);
    if (!known || !m_open(mail))
        throw PluginError(PluginError::kUnavailable, QStringLiteral("no mail client could take the share"));
    co_return ShareStatus::Success;
}

QCoro::Task<ShareStatus> LinuxShare::shareFiles(QStringList, QString, QString) {
    throw PluginError::unavailable(QStringLiteral("Sharing files"));
    co_return ShareStatus::Dismissed;
}
