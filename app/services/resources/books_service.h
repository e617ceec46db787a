#pragma once
// The copies a learner or teacher holds ("getSpecificUserBooks"). A refusal is an empty list;
// nothing when no answer came or on an error, so "none issued" is said only when the backend said so.
#include <QList>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

#include "models/resources/books_model.h"

// The copies held, from the backend or (when it gave no answer) from the offline copy of the
// signed-in user's last good read of that page.
struct HeldBooks {
    std::optional<QList<BooksModel>> books; // none: neither the backend nor an offline copy had them
    std::optional<QString> notice;          // set when the books are the offline copy: how old it is
};

class BooksService {
public:
    static QCoro::Task<std::optional<QList<BooksModel>>> fetchSpecificUserBooksAsync(int pageSize, int pageIndex, QString learnerId,
                                                                      QString teacherId = {}, bool media = false);
    // The same, keeping each answered page for offline use ("user_books_" + school + "_" + L<learner>
    // or T<teacher> + "_" + books or media + "_page" + index, 60 minutes) for the user who read it.
    static QCoro::Task<HeldBooks> fetchSpecificUserBooksKept(int pageSize, int pageIndex, QString learnerId, QString teacherId = {},
                                                             bool media = false);
    static QString userBooksCacheKey(const QString &sid, const QString &learnerId, const QString &teacherId, bool media,
                                     int pageIndex);
};
