#include "linux_browser.h"

QCoro::Task<bool> LinuxBrowser::open(QUrl url) {
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        co_return false;
    co_return m_open(url);
}
