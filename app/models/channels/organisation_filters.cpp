/*
 * Supplies the fixed choices of the organisation search and turns their stored codes back into
 * display text. Two tables are built inside functions on first use and handed out by const
 * reference, so a caller reading a whole list and the lookups here share the same rows. The
 * lookups walk those tables from the top and fall back to their own argument, so an unknown code
 * still yields something to show. Adding a row to a table is therefore enough to make it both
 * selectable and translatable; no second list has to be kept in step.
 */
#include "organisation_filters.h"

// The reference points at a function-local static, so it stays usable for the rest of the run and
// a caller may keep it or iterate over it without taking a copy. Building on first call also
// avoids depending on the initialisation order of globals in other source files.
const QList<SearchCountry> &OrganisationFilters::countries() {
    // Each row fills code and then name by position. Both are QString, so a swapped pair would
    // still compile and countryName() would then compare against the name. Nothing sorts the list
    // afterwards: a new country has to be inserted at its alphabetical place by hand, below the
    // South Africa row. Codes do not always follow the English name: ZA is South Africa while SA
    // is Saudi Arabia, and CH is Switzerland while CN is China. The two Congo rows carry a
    // qualifier because the bare name would not tell CD from CG.
    static const QList<SearchCountry> table = {
        {QStringLiteral("ZA"), QStringLiteral("South Africa")},
        {QStringLiteral("AF"), QStringLiteral("Afghanistan")},
        {QStringLiteral("AL"), QStringLiteral("Albania")},
        {QStringLiteral("DZ"), QStringLiteral("Algeria")},
        {QStringLiteral("AO"), QStringLiteral("Angola")},
        {QStringLiteral("AR"), QStringLiteral("Argentina")},
        {QStringLiteral("AU"), QStringLiteral("Australia")},
        {QStringLiteral("AT"), QStringLiteral("Austria")},
        {QStringLiteral("BD"), QStringLiteral("Bangladesh")},
        {QStringLiteral("BE"), QStringLiteral("Belgium")},
        {QStringLiteral("BJ"), QStringLiteral("Benin")},
        {QStringLiteral("BW"), QStringLiteral("Botswana")},
        {QStringLiteral("BR"), QStringLiteral("Brazil")},
        {QStringLiteral("BF"), QStringLiteral("Burkina Faso")},
        {QStringLiteral("BI"), QStringLiteral("Burundi")},
        {QStringLiteral("KH"), QStringLiteral("Cambodia")},
        {QStringLiteral("CM"), QStringLiteral("Cameroon")},
        {QStringLiteral("CA"), QStringLiteral("Canada")},
        {QStringLiteral("CF"), QStringLiteral("Central African Republic")},
        {QStringLiteral("TD"), QStringLiteral("Chad")},
        {QStringLiteral("CL"), QStringLiteral("Chile")},
        {QStringLiteral("CN"), QStringLiteral("China")},
        {QStringLiteral("CO"), QStringLiteral("Colombia")},
        {QStringLiteral("CD"), QStringLiteral("Congo (DRC)")},
        {QStringLiteral("CG"), QStringLiteral("Congo (Republic)")},
        {QStringLiteral("CR"), QStringLiteral("Costa Rica")},
        {QStringLiteral("CI"), QStringLiteral("Cote d'Ivoire")},
        {QStringLiteral("HR"), QStringLiteral("Croatia")},
        {QStringLiteral("CZ"), QStringLiteral("Czech Republic")},
        {QStringLiteral("DK"), QStringLiteral("Denmark")},
        {QStringLiteral("DJ"), QStringLiteral("Djibouti")},
        {QStringLiteral("EC"), QStringLiteral("Ecuador")},
        {QStringLiteral("EG"), QStringLiteral("Egypt")},
        {QStringLiteral("GQ"), QStringLiteral("Equatorial Guinea")},
        {QStringLiteral("ER"), QStringLiteral("Eritrea")},
        {QStringLiteral("SZ"), QStringLiteral("Eswatini")},
        {QStringLiteral("ET"), QStringLiteral("Ethiopia")},
        {QStringLiteral("FI"), QStringLiteral("Finland")},
        {QStringLiteral("FR"), QStringLiteral("France")},
        {QStringLiteral("GA"), QStringLiteral("Gabon")},
        {QStringLiteral("GM"), QStringLiteral("Gambia")},
        {QStringLiteral("DE"), QStringLiteral("Germany")},
        {QStringLiteral("GH"), QStringLiteral("Ghana")},
        {QStringLiteral("GR"), QStringLiteral("Greece")},
        {QStringLiteral("GN"), QStringLiteral("Guinea")},
        {QStringLiteral("HK"), QStringLiteral("Hong Kong")},
        {QStringLiteral("HU"), QStringLiteral("Hungary")},
        {QStringLiteral("IN"), QStringLiteral("India")},
        {QStringLiteral("ID"), QStringLiteral("Indonesia")},
        {QStringLiteral("IQ"), QStringLiteral("Iraq")},
        {QStringLiteral("IE"), QStringLiteral("Ireland")},
        {QStringLiteral("IL"), QStringLiteral("Israel")},
        {QStringLiteral("IT"), QStringLiteral("Italy")},
        {QStringLiteral("JM"), QStringLiteral("Jamaica")},
        {QStringLiteral("JP"), QStringLiteral("Japan")},
        {QStringLiteral("JO"), QStringLiteral("Jordan")},
        {QStringLiteral("KE"), QStringLiteral("Kenya")},
        {QStringLiteral("KR"), QStringLiteral("Korea (South)")},
        {QStringLiteral("KW"), QStringLiteral("Kuwait")},
        {QStringLiteral("LS"), QStringLiteral("Lesotho")},
        {QStringLiteral("LR"), QStringLiteral("Liberia")},
        {QStringLiteral("LY"), QStringLiteral("Libya")},
        {QStringLiteral("MG"), QStringLiteral("Madagascar")},
        {QStringLiteral("MW"), QStringLiteral("Malawi")},
        {QStringLiteral("MY"), QStringLiteral("Malaysia")},
        {QStringLiteral("ML"), QStringLiteral("Mali")},
        {QStringLiteral("MU"), QStringLiteral("Mauritius")},
        {QStringLiteral("MX"), QStringLiteral("Mexico")},
        {QStringLiteral("MA"), QStringLiteral("Morocco")},
        {QStringLiteral("MZ"), QStringLiteral("Mozambique")},
        {QStringLiteral("MM"), QStringLiteral("Myanmar")},
        {QStringLiteral("NA"), QStringLiteral("Namibia")},
        {QStringLiteral("NP"), QStringLiteral("Nepal")},
        {QStringLiteral("NL"), QStringLiteral("Netherlands")},
        {QStringLiteral("NZ"), QStringLiteral("New Zealand")},
        {QStringLiteral("NE"), QStringLiteral("Niger")},
        {QStringLiteral("NG"), QStringLiteral("Nigeria")},
        {QStringLiteral("NO"), QStringLiteral("Norway")},
        {QStringLiteral("OM"), QStringLiteral("Oman")},
        {QStringLiteral("PK"), QStringLiteral("Pakistan")},
        {QStringLiteral("PA"), QStringLiteral("Panama")},
        {QStringLiteral("PE"), QStringLiteral("Peru")},
        {QStringLiteral("PH"), QStringLiteral("Philippines")},
        {QStringLiteral("PL"), QStringLiteral("Poland")},
        {QStringLiteral("PT"), QStringLiteral("Portugal")},
        {QStringLiteral("QA"), QStringLiteral("Qatar")},
        {QStringLiteral("RO"), QStringLiteral("Romania")},
        {QStringLiteral("RU"), QStringLiteral("Russia")},
        {QStringLiteral("RW"), QStringLiteral("Rwanda")},
        {QStringLiteral("SA"), QStringLiteral("Saudi Arabia")},
        {QStringLiteral("SN"), QStringLiteral("Senegal")},
        {QStringLiteral("RS"), QStringLiteral("Serbia")},
        {QStringLiteral("SL"), QStringLiteral("Sierra Leone")},
        {QStringLiteral("SG"), QStringLiteral("Singapore")},
        {QStringLiteral("SO"), QStringLiteral("Somalia")},
        {QStringLiteral("SS"), QStringLiteral("South Sudan")},
        {QStringLiteral("ES"), QStringLiteral("Spain")},
        {QStringLiteral("LK"), QStringLiteral("Sri Lanka")},
        {QStringLiteral("SD"), QStringLiteral("Sudan")},
        {QStringLiteral("SE"), QStringLiteral("Sweden")},
        {QStringLiteral("CH"), QStringLiteral("Switzerland")},
        {QStringLiteral("TW"), QStringLiteral("Taiwan")},
        {QStringLiteral("TZ"), QStringLiteral("Tanzania")},
        {QStringLiteral("TH"), QStringLiteral("Thailand")},
        {QStringLiteral("TG"), QStringLiteral("Togo")},
        {QStringLiteral("TT"), QStringLiteral("Trinidad and Tobago")},
        {QStringLiteral("TN"), QStringLiteral("Tunisia")},
        {QStringLiteral("TR"), QStringLiteral("Turkey")},
        {QStringLiteral("UG"), QStringLiteral("Uganda")},
        {QStringLiteral("UA"), QStringLiteral("Ukraine")},
        {QStringLiteral("AE"), QStringLiteral("United Arab Emirates")},
        {QStringLiteral("GB"), QStringLiteral("United Kingdom")},
        {QStringLiteral("US"), QStringLiteral("United States")},
        {QStringLiteral("UY"), QStringLiteral("Uruguay")},
        {QStringLiteral("VE"), QStringLiteral("Venezuela")},
        {QStringLiteral("VN"), QStringLiteral("Vietnam")},
        {QStringLiteral("ZM"), QStringLiteral("Zambia")},
        {QStringLiteral("ZW"), QStringLiteral("Zimbabwe")},
    };
    return table;
}

// Same lifetime as countries(): one shared list, built on the first call and never changed, with
// rows in the order they are written.
const QList<OrganisationType> &OrganisationFilters::types() {
    // The value is matched character for character, so its spelling matters: "non-profit" has a
    // hyphen while "training_provider" has an underscore. Changing a value affects what
    // typeLabel() recognises, whereas changing a label affects only the shown text. The icon must
    // fit one 16-bit unit; a constant above 0xFFFF would be a narrowing conversion inside these
    // braces, which C++ does not allow.
    static const QList<OrganisationType> table = {
        {QStringLiteral(""), QStringLiteral("All"), 0xe5c3},                                 // apps grid
        {QStringLiteral("school"), QStringLiteral("Schools"), 0xe80c},                      // school
        {QStringLiteral("club"), QStringLiteral("Clubs"), 0xe7ef},                          // group of people
        {QStringLiteral("non-profit"), QStringLiteral("Non-Profits"), 0xea70},              // helping hand
        {QStringLiteral("voortrekkers"), QStringLiteral("Voortrekkers"), 0xe153},           // flag
        {QStringLiteral("training_provider"), QStringLiteral("Training Providers"), 0xe8f9}, // briefcase
    };
    return table;
}

// A linear scan that returns at the first match, so if a code were listed twice the upper row
// would win. The comparison is case-sensitive and nothing is trimmed: "ZA" gives "South Africa" at
// the first row, while "za" passes every row and comes back as "za".
QString OrganisationFilters::countryName(const QString &code) {
    // Iterating over the const reference neither copies the list nor detaches its shared data.
    for (const SearchCountry &c : countries())
        if (c.code == code)
            return c.name;
    // A caller can't tell a miss from a hit except by comparing the result with the code it passed
    // in.
    return code;
}

// Works as countryName() does, over the type table: "club" gives "Clubs", while "Club" matches no
// value and is returned as it stands. The label itself is not accepted as a key.
QString OrganisationFilters::typeLabel(const QString &value) {
    for (const OrganisationType &t : types())
        if (t.value == value)
            return t.label;
    return value;
}
