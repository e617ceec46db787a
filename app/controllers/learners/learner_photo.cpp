/*
 * Puts a photo address together from the school selected, the token stored and the photo version
 * held at the moment of the call. It sends no request and keeps nothing, so an address built
 * earlier does not follow a later change.
 */
#include "controllers/learners/learner_photo.h"

#include <QUrl>

#include "controllers/learners/class_controller.h"
#include "core/di.h"
#include "services/learners/school_directory.h"
#include "stores/kv_store.h"
#include "utils/urls.h"

namespace learner_photo_detail {
// Every character but the unreserved ones (letters, digits, - _ . ! ~ * ' ( )) as UTF-8 escapes.
QString encode(const QString &s) { return QString::fromLatin1(QUrl::toPercentEncoding(s, "!~*'()")); }
} // namespace learner_photo_detail

QString getLearnerImage(const QString &learnerId) {
    using learner_photo_detail::encode;
    const QString sid = SchoolDirectory::selectedSid();
    if (sid.isEmpty() || learnerId.isEmpty())
        return QStringLiteral("");
    const QString token = KvStore::instance().getString(QStringLiteral("TOKEN"));
    // Encoding keeps a value inside its own parameter: an id of A&B goes in as A%26B.
    QString url = URLS::apiBase() + QStringLiteral("/services/proxy/learnerPhoto.php?sid=") + encode(sid) +
                  QStringLiteral("&id=") + encode(learnerId) + QStringLiteral("&token=") + encode(token);
    if (auto *classes = Di::tryFind<ClassController>(); classes && classes->photoVersion.get() > 0)
        url += QStringLiteral("&v=") + QString::number(classes->photoVersion.get());
    return url;
}
