/*
 * Translates the classroom screens' fixed texts into Afrikaans or Zulu, using the English text
 * itself as the key. A table of rows holds the three wordings, and a hash built over it on first
 * use finds the row for a text. The two-argument tr does the lookup and passes the row on with the
 * wanted language; the one-argument form first asks AppLocalizations for the current language. A
 * text without a row comes back in English, so a missing translation shows as English and not as a
 * gap.
 */
#include "controllers/classroom/classroom_texts.h"

#include <QHash>

#include "l10n/app_localizations.h"

namespace classroom_texts_detail {
// Holds bare pointers to string literals, which live as long as the program, so nothing is owned
// or freed. The rows are filled by position: changing the order of the fields would put texts
// under the wrong language without any compile error.
struct Row {
    const char *en, *af, *zu;
};
// The English column is both the key and the text shown in English. The match is exact in case,
// spacing and punctuation: "Sign out at Office" and "Sign out at office with a reason" are
// separate entries, and rewording a row here without its callers makes them fall back to
// untranslated English. The array takes its length from the rows, so a new one needs no count
// changed. Keep each English text to one row, since the index holds one row per key.
const Row kRows[] = {
    // class menu
    {"Select All", "Kies Almal", "Khetha Konke"},
    {"Marks", "Punte", "Amaphuzu"},
    {"Class Admin", "Klas Administrasie", "Ukuphatha Ikilasi"},
    {"TimeTable Manual", "Rooster Handboek", "Incwadi Yehora Lokufunda"},
    {"Add Learner", "Voeg Leerder By", "Engeza Umfundi"},
    {"Mark Setup", "Punt Opstelling", "Ukumisela Amaphuzu"},
    {"Color Codes", "Kleur Kodes", "Amakhodi Wombala"},
    {"All Class Notes", "Alle Klas Notas", "Zonke Amanothi Ekilasi"},
    {"Roll Call", "Naamroep", "Ukubiza Amagama"},
    {"Not Linked", "Nie Gekoppel", "Akuxhunyiwe"},
    {"Present", "Teenwoordig", "Ukhona"},
    {"Absent without a reason", "Afwesig sonder rede", "Akekho ngenxa yesizathu"},
    {"Absent with reason", "Afwesig met rede", "Akekho ngesizathu"},
    {"Permission Slip Still Ongoing", "Toestemmingsbrief Nog Aan Die Gang", "Iphepha Lemvume Lisaqhubeka"},
    {"Not in class", "Nie in klas nie", "Akekho ekilasini"},
    {"Scan Learner QR Code", "Skandeer Leerder QR Kode", "Skena Ikhodi ye-QR Yomfundi"},
    {"Search For Learner", "Soek Vir Leerder", "Cinga Umfundi"},
    {"Add", "Voeg By", "Engeza"},
    // manual roll call, its reporting panel and the mark absent page
    {"Options", "Opsies", "Izinketho"},
    {"Roll call completed - all present", "Naamroep voltooi - almal teenwoordig", "Ukubizwa kwamagama kuphothulwe - bonke bakhona"},
    {"Failed to update roll call for present learners", "Kon nie naamroep vir teenwoordige leerders opdateer nie",
     "Kuhlulekile ukubuyekeza ukubizwa kwamagama kwabafundi abakhona"},
    {"Failed to update roll call", "Kon nie naamroep opdateer nie", "Kuhlulekile ukubuyekeza ukubizwa kwamagama"},
    {"No reply came in time: the roll call may have been recorded. Please check the class before taking it again.",
     "Geen antwoord het betyds gekom nie: die naamroep is dalk reeds aangeteken. Kyk asseblief na die klas voordat jy dit weer neem.",
     "Ayikho impendulo efike ngesikhathi: ukubizwa kwamagama kungenzeka ukuthi sekurekhodiwe. Sicela uhlole ikilasi ngaphambi "
     "kokubiza amagama futhi."},
    {"Learners not selected needs to be reported", "Leerders nie gekies nie moet gerapporteer word", "Abafundi abangakhethwayo kudingeka babikwe"},
    {"Learners", "Leerders", "Abafundi"},
    {"Sign out at office with a reason", "Teken uit by kantoor met rede", "Phuma ehhovisi ngesizathu"},
    {"Absent", "Afwesig", "Akekho"},
    {"Reason", "Rede", "Isizathu"},
    {"Please select a reason", "Kies asseblief 'n rede", "Sicela ukhethe isizathu"},
    {"Please select learners to mark as absent", "Kies asseblief leerders om as afwesig te merk",
     "Sicela ukhethe abafundi ozobamaka njengabangekho"},
    {"Start Date", "Begin Datum", "Usuku Lokuqala"},
    {"End Date", "Eind Datum", "Usuku Lokugcina"},
    // learner dialog and its buttons
    {"Sign out at Office", "Teken uit by Kantoor", "Phuma Ehhovisi"},
    {"Learner Info", "Leerder Inligting", "Ulwazi Lomfundi"},
    {"Contact Parents", "Kontak Ouers", "Xhumana Nabazali"},
    {"Replace Photo", "Vervang Foto", "Buyisela Isithombe"},
    {"Activate Learner", "Aktiveer Leerder", "Sebenzisa Umfundi"},
    {"Back In Class", "Terug In Klas", "Buya Ekilasini"},
    {"Back At School", "Terug By Skool", "Buya Esikoleni"},
    {"Demerits", "Strafpunte", "Ukuphazanyiswa"},
    {"Merits", "Verdienstes", "Amaphuzu Amahle"},
    {"Permission Slip", "Toestemmingsbrief", "Iphepha Lemvume"},
    {"Add Notes", "Voeg Notas By", "Engeza Amanothi"},
    {"Call", "Bel", "Shaya Ucingo"},
    {"Unable to launch phone call", "Kan nie telefoon oproep maak nie", "Ayikwazi ukwethula ucingo"},
    // learner management
    {"Learner Management", "Leerder Bestuur", "Ukuphatha Umfundi"},
    {"All Learners", "Alle Leerders", "Bonke Abafundi"},
    {"Loading", "Laai", "Kuyalayisha"},
    {"Unknown Learner", "Onbekende Leerder", "Umfundi Ongaziwa"},
    {"Error loading learner details", "Fout met laai van leerder besonderhede", "Iphutha ekilayisheni imininingwane yomfundi"},
    {"Close", "Sluit", "Vala"},
    {"List view", "Lys aansig", "Ukubuka uhlu"},
    // class-type tabs and class creation
    {"Teachers", "Onderwysers", "Othisha"},
    {"Please select a teacher with classes", "Kies asseblief 'n onderwyser met klasse", "Sicela ukhethe uthisha onamaklasi"},
    {"Done", "Klaar", "Kuqedile"},
    {"Please select a teacher", "Kies asseblief 'n onderwyser", "Sicela ukhethe uthisha"},
    {"Please select a class", "Kies asseblief 'n klas", "Sicela ukhethe iklasi"},
    {"Class", "Klas", "Iklasi"},
    {"Class Name", "Klas Naam", "Igama Leklasi"},
    {"OPTIONAL: If you want to use an existing class to duplicate the learners to the new class, choose below",
     "OPSIONEEL: As jy 'n bestaande klas wil gebruik om leerders na die nuwe klas te dupliseer, kies hieronder",
     "OKUKHETHWAYO: Uma ufuna ukusebenzisa iklasi ekhona ukuze ukopishele abafundi eklasini entsha, khetha ngezansi"},
    {"Create", "Skep", "Dala"},
    {"Error", "Fout", "Iphutha"},
    {"Invalid class type", "Ongeldige klas tipe", "Uhlobo lweklasi olungavumelekile"},
    {"Please select a teacher first", "Kies asseblief eers 'n onderwyser", "Sicela ukhethe uthisha kuqala"},
    {"Please enter a class name", "Voer asseblief 'n klas naam in", "Sicela ufake igama leklasi"},
    {"Invalid teacher ID", "Ongeldige onderwyser ID", "I-ID yothisha engavumelekile"},
    {"Failed to select teacher", "Kon nie onderwyser kies nie", "Kuhlulekile ukukhetha uthisha"},
    {"No classes found", "Geen klasse gevind nie", "Ayikho amaklasi atholiwe"},
    {"Select Class to Duplicate From", "Kies Klas om van te Dupliseer", "Khetha Iklasi Ozoyikopisha"},
};

// Built once, at the first call, and then shared; C++ guarantees that the initialisation of a
// local static runs once even if several threads arrive together. The returned reference stays
// valid until the program's static objects are destroyed.
const QHash<QString, const Row *> &index() {
    static const QHash<QString, const Row *> rows = [] {
        QHash<QString, const Row *> out;
        // The loop variable must be a reference: the hash stores its address, and the address of a
        // copy would be dead after each turn. If two rows had the same English text, the later one
        // would replace the earlier.
        for (const Row &r : kRows)
            out.insert(QString::fromUtf8(r.en), &r);
        return out;
    }();
    return rows;
}
} // namespace classroom_texts_detail

// With "Marks" the code "af" gives "Punte" and "zu" gives "Amaphuzu", while "en" or an unknown
// code gives "Marks". The caller's language is used as passed, without looking at the app's
// current one.
QString ClassroomTexts::tr(const char *english, const QString &languageCode) {
    const QString en = QString::fromUtf8(english);
    // value() yields a null pointer for an unknown key and, unlike operator[] on a mutable hash,
    // adds nothing to the shared index.
    const auto *row = classroom_texts_detail::index().value(en);
    // Returns the caller's own text, whatever the language, so a text can be used on a screen
    // before it has a row.
    if (!row)
        return en;
    // Only the exact lower-case codes count: "AF" or "af_ZA" would be treated as English.
    const auto language = languageCode == QLatin1String("af")   ? AppLocalizations::Language::Af
                          : languageCode == QLatin1String("zu") ? AppLocalizations::Language::Zu
                                                                : AppLocalizations::Language::En;
    return AppLocalizations::inLanguage(language, row->en, row->af, row->zu);
}

// Asks for the language on each call and stores nothing, so a change of language applies from the
// next call on. Strings fetched earlier stay as they were until the caller asks again.
QString ClassroomTexts::tr(const char *english) { return tr(english, AppLocalizations::of().languageCode()); }
