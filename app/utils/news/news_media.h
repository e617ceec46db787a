#pragma once
// An article's attachments as the feed shows them: which entries go in the grid and which are
// YouTube links, the kind of each entry, the address of a stored file and the grid's shape.
#include <QString>
#include <QStringList>

#include "models/media/media_attachment.h"
#include "models/news/news_model.h"

namespace NewsMedia {
struct Entries {
    QStringList grid;    // images, PDFs, voice notes and videos, in this order
    QStringList youtube; // YouTube links shown below the grid
    bool isEmpty() const { return grid.isEmpty() && youtube.isEmpty(); }
};

// The five lists; only when they give nothing, the pieces of `image` (blank pieces dropped,
// the others untrimmed).
Entries collect(const NewsModel &article);
bool isYouTube(const QString &entry); // the YouTube site's or short-link domain, exact case
MediaType detectMediaType(const QString &entry);
// Images and PDFs: a full address of the older upload place goes to the stored name; any
// other full address stays as it is; a bare name goes under the school's "News" folder. The
// name is percent-encoded as one segment of the address.
QString serverMediaUrl(const QString &entry, const QString &schoolId);
// Voice notes: always the last path segment under the school's "VoiceNotes" folder, encoded
// the same way.
QString voiceNoteUrl(const QString &entry, const QString &schoolId);
// 2 columns narrow, 3 medium, 4 wide.
int columns(bool narrow, bool medium);
// rows x ((width - (columns - 1) x 8) / columns + 8).
int gridHeight(int entries, int width, bool narrow, bool medium);
} // namespace NewsMedia
