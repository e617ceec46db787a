#pragma once
// The school search's filters: the countries a school can be searched in (two-letter codes,
// South Africa first, then by name) and the organisation types with their labels and icons.
#include <QList>
#include <QString>

struct SearchCountry {
    QString code; // ISO 3166-1 alpha-2
    QString name;
};

struct OrganisationType {
    QString value;  // sent as "org_type"; "" is every type
    QString label;
    char16_t icon;  // Material Icons code point
};

namespace OrganisationFilters {
const QList<SearchCountry> &countries();
const QList<OrganisationType> &types();
// The country's name, or the code itself when it is not in the table.
QString countryName(const QString &code);
// The type's label, or the raw value when it is not in the table.
QString typeLabel(const QString &value);
} // namespace OrganisationFilters
