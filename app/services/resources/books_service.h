#pragma once
// The copies a learner or teacher holds ("getSpecificUserBooks"). A refusal is an empty list;
// nothing when no answer came or on an error, so "none issued" is said only when the backend said so.
#include <QList>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

#include "models/resources/books_model.h"

class BooksService {
public:
    static QCoro::Task<std::optional<QList<BooksModel>>> fetchSpecificUserBooksAsync(int pageSize, int pageIndex, QString learnerId,
                                                                      QString teacherId = {}, bool media = false);
};
