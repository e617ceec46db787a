/*
 * Reads a book's four texts from a JSON map and writes them back under the same keys.
 */
#include "books_model.h"

#include "models/record_fields.h"
#include "utils/type_util.h"

BooksModel BooksModel::fromJson(const Json &j) {
    if (!j.is_object())
        throw RecordError("BooksModel: not a map");
    BooksModel b;
    b.Bname = TypeUtil::toStr(TypeUtil::field(j, "Bname"), QString());
    b.Department = TypeUtil::toStr(TypeUtil::field(j, "Department"), QString());
    b.Grade = TypeUtil::toStr(TypeUtil::field(j, "Grade"), QString());
    b.ISBN = TypeUtil::toStr(TypeUtil::field(j, "ISBN"), QString());
    return b;
}

// A missing key reads as "", so it is written back as "" rather than left out.
Json BooksModel::toJson() const { return Json{{"Bname", Bname}, {"Department", Department}, {"Grade", Grade}, {"ISBN", ISBN}}; }
