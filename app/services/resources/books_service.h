#pragma once
// The copies a learner or teacher holds ("getSpecificUserBooks"). Never fails: a refusal or a
// failed call is an empty list.
#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include "models/resources/books_model.h"

class BooksService {
public:
    static QCoro::Task<QList<BooksModel>> fetchSpecificUserBooksAsync(int pageSize, int pageIndex, QString learnerId,
                                                                      QString teacherId = {}, bool media = false);
};
