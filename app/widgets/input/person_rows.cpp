#include "widgets/input/person_rows.h"

#include "services/learners/school_directory.h"
#include "utils/formatters.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"

namespace person_rows_detail {
const QColor kGradeGreen = QColor::fromRgba(0xFF388E3C);
const QColor kClassOrange = QColor::fromRgba(0xFFF57C00);
const QColor kDepartmentPurple = QColor::fromRgba(0xFF7B1FA2);

char16_t icon(const char *name, char16_t fallback) {
    const char16_t c = MaterialIcons::byName(QString::fromLatin1(name));
    return c ? c : fallback;
}
} // namespace person_rows_detail

namespace PersonRows {

QString learnerName(const LearnersModal &l) { return l.name + QLatin1Char(' ') + l.surname; }

KPersonRow learnerSuggestion(const LearnersModal &l, bool last) {
    KPersonRow r;
    r.title = learnerName(l);
    r.photoUrl = SchoolDirectory::learnerImageUrl(l);
    r.avatarSize = 48;
    r.avatarBorder = KitColors::withAlpha(KitColors::primary, 0.3);
    r.badges.append({l.toelatingsnommer.isNull() ? QStringLiteral("N/A") : l.toelatingsnommer, KitColors::primary,
                     person_rows_detail::icon("badge", 0xea67)});
    if (!l.graad.isEmpty())
        r.badges.append({QStringLiteral("Gr ") + l.graad, person_rows_detail::kGradeGreen, person_rows_detail::icon("school", 0xe80c)});
    if (!l.regKlas.isEmpty() && l.regKlas != QLatin1String("None"))
        r.badges.append({l.regKlas, person_rows_detail::kClassOrange, person_rows_detail::icon("class", 0xe86e)});
    r.divider = !last;
    return r;
}

KPersonRow learnerSheetRow(const LearnersModal &l) {
    KPersonRow r;
    r.title = learnerName(l);
    r.photoUrl = SchoolDirectory::learnerImageUrl(l);
    r.avatarSize = 48;
    r.detail = (l.toelatingsnommer.isNull() ? QStringLiteral("N/A") : l.toelatingsnommer) + QStringLiteral(" • Gr ")
               + (l.graad.isNull() ? QStringLiteral("N/A") : l.graad);
    r.chevronColor = QColor(0x9E, 0x9E, 0x9E);
    r.divider = false;
    return r;
}

KPersonRow learnerPickerRow(const LearnersModal &l) {
    KPersonRow r;
    r.title = l.fullName.isNull() ? learnerName(l).trimmed() : l.fullName;
    r.photoUrl = SchoolDirectory::learnerImageUrl(l);
    r.avatarSize = 44;
    r.avatarFill = QColor(0xEE, 0xEE, 0xEE);
    r.avatarBorder = KitColors::withAlpha(KitColors::primary, 0.3);
    QStringList parts;
    if (!l.toelatingsnommer.isEmpty())
        parts << l.toelatingsnommer;
    if (!l.regKlas.isEmpty())
        parts << l.regKlas;
    r.detail = parts.join(QStringLiteral("  •  "));
    r.chevronColor = QColor(0x9E, 0x9E, 0x9E);
    return r;
}

QString teacherInitials(const TeachersModel &t) {
    QString s;
    if (!t.name.isEmpty())
        s += Formatters::firstLetter(t.name).toUpper();
    if (!t.surname.isEmpty())
        s += Formatters::firstLetter(t.surname).toUpper();
    return s.isEmpty() ? QStringLiteral("?") : s;
}

QString teacherName(const TeachersModel &t) {
    return t.fullName.isNull() ? t.name + QLatin1Char(' ') + t.surname : t.fullName;
}

KPersonRow teacherRow(const TeachersModel &t) {
    KPersonRow r;
    r.title = teacherName(t);
    r.initials = teacherInitials(t);
    r.avatarSize = 48;
    r.avatarFill = KitColors::withAlpha(KitColors::primary, 0.1);
    r.avatarBorder = KitColors::withAlpha(KitColors::primary, 0.3);
    if (!t.afkorting.isEmpty())
        r.badges.append({t.afkorting, KitColors::primary, 0});
    if (!t.department.isEmpty())
        r.badges.append({t.department, person_rows_detail::kDepartmentPurple, 0});
    if (!t.regKlas.isEmpty() && t.regKlas != QLatin1String("None"))
        r.badges.append({QStringLiteral("Class ") + t.regKlas, person_rows_detail::kGradeGreen, 0});
    if (!t.email.isEmpty()) {
        r.detail = t.email;
        r.detailIcon = person_rows_detail::icon("email", 0xe0be);
    }
    r.chevronColor = QColor(0x9E, 0x9E, 0x9E);
    r.divider = true;
    return r;
}

QString foundText(int count, const QString &noun) {
    return QString::number(count) + QLatin1Char(' ') + noun + (count == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(" found");
}
} // namespace PersonRows
