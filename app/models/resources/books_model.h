#pragma once
// A copy of a book or medium issued to a learner or teacher: the fields the Books Out view shows.
#include <QString>

#include "core/json.h"

struct BooksModel {
    QString Bname;      // title
    QString Department; // subject
    QString Grade;
    QString ISBN;

    // Texts by their text form (a number 12 becomes "12"); "" when missing.
    static BooksModel fromJson(const Json &j);
    Json toJson() const;
};
