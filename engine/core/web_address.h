#pragma once
// Which addresses from outside (a reply, a feed) may be fetched. One rule for the application and
// the host program, so a picture, a document and an update download are judged alike.
class QUrl;

namespace WebAddress {
// A whole web address: an http or https scheme (any case) and a host.
bool isWeb(const QUrl &url);
// A web address over https, or over plain http to this machine only (the sample backend, tests).
// Plain http to another host would send the request, and what comes back, in the clear.
bool isFetchable(const QUrl &url);
} // namespace WebAddress
