#pragma once
// Event places are stored as location codes (the text learners' QR codes carry, always upper case:
// "SPORTS_FIELD"). People read them as words ("Sports Field"); what is saved stays the code.
#include <QString>

class PlaceNames {
public:
    // The words for a code: words joined by "_" or spaces, each written with a capital (short ones
    // such as "A" or "IT", and words with digits, as they are). A place not written as a code (in
    // lower case, as the backend may hold it) is shown as it is.
    static QString shown(const QString &place);
};
