#pragma once
// Links of the video service: the video id found in a pasted or stored link, and the addresses
// rebuilt from an id (watch page, preview image, oEmbed look-up). Host names are settings:
// "video_main_domain" (youtube.com), "video_short_domain" (youtu.be), "video_image_host"
// (img.youtube.com).
#include <QString>
#include <optional>

namespace VideoLinks {
// Which link shapes are recognised. The link input knows five; the card only the watch link
// with "?v=" first, the embed link and the short link.
enum class Shapes { Input, Card };

QString mainDomain();
QString shortDomain();
QString imageHost();

// The 11-character id ([A-Za-z0-9_-]) after the first shape found anywhere in the trimmed text
// (case-sensitive); none when no shape matches.
std::optional<QString> extractVideoId(const QString &link, Shapes shapes);

// "https://www." + main domain + "/watch?v=" + id.
QString watchUrl(const QString &id);
// "https://" + image host + "/vi/" + id + "/hqdefault.jpg"; empty for an empty id.
QString thumbnailUrl(const QString &id);
QString oembedBase();
// The oEmbed look-up of an id: the base, "/oembed?url=", the watch link written out plain, then
// "&format=json".
QString oembedUrl(const QString &id);
} // namespace VideoLinks
