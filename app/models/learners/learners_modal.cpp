#include "learners_modal.h"

#include <stdexcept>

#include "utils/type_util.h"

namespace learners_modal_detail {

QString textOf(const Json &v) { return TypeUtil::textOrNull(v); }

const Json &at(const Json &j, const char *key) { return TypeUtil::field(j, key); }

QString text(const Json &j, const char *key, const QString &missing) {
    QString s = textOf(at(j, key));
    return s.isNull() ? missing : s;
}

// The plain key when present, else its "SAMS_" form.
QString samsText(const Json &j, const char *plain, const char *sams) {
    QString s = textOf(at(j, plain));
    return s.isNull() ? textOf(at(j, sams)) : s;
}

bool flag(const Json &j, const char *key) {
    const Json &v = at(j, key);
    if (v.is_null())
        return false;
    if (!v.is_boolean())
        throw std::runtime_error(std::string("type error: ") + key + " is not a truth value");
    return v.get<bool>();
}

QDateTime dateTime(const Json &j, const char *key) {
    const QString s = textOf(at(j, key));
    if (s.isEmpty())
        return QDateTime();
    QString iso = s.trimmed();
    if (iso.size() > 10 && iso.at(10) == QLatin1Char(' '))
        iso[10] = QLatin1Char('T');
    QDateTime dt = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (!dt.isValid())
        throw std::runtime_error(std::string("format error: ") + key + " is not a date-time: " + s.toStdString());
    if (dt.timeSpec() != Qt::LocalTime)
        dt = dt.toUTC();
    return dt;
}

Json textJson(const QString &s) { return s.isNull() ? Json() : Json(s); }

Json dateJson(const QDateTime &dt) {
    if (!dt.isValid())
        return Json();
    QString s = dt.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
    if (dt.timeSpec() == Qt::UTC)
        s += QLatin1Char('Z');
    return Json(s);
}

Json flagJson(const std::optional<bool> &b) { return b ? Json(*b) : Json(); }

} // namespace learners_modal_detail

LearnersModal LearnersModal::fromJson(const Json &j) {
    using namespace learners_modal_detail;
    const QString empty = QStringLiteral("");
    LearnersModal m;
    m.id = text(j, "ID", empty);
    m.uid = text(j, "UID", empty);
    m.name = text(j, "Name", empty);
    m.surname = text(j, "Surname", empty);
    m.regKlas = text(j, "RegKlas", QStringLiteral("None"));
    m.ouderdom = text(j, "Ouderdom", empty);
    m.geslag = text(j, "Geslag", empty);
    m.graad = text(j, "Graad", empty);
    m.toelatingsnommer = text(j, "Toelatingsnommer", empty);
    m.tpwd = text(j, "TPWD", empty);
    m.status = text(j, "Status", QString());
    m.foto = text(j, "Foto", empty);
    m.fullName = text(j, "FullName", empty);
    m.absentReason = text(j, "absentReason", empty);
    m.startTime = dateTime(j, "startTime");
    m.endTime = dateTime(j, "endTime");
    m.rollCallId = text(j, "RollCallID", QString());
    m.isAbsent = flag(j, "_isAbsent");
    m.isPresent = flag(j, "_isPresent");
    m.isAbsentWithoutReason = flag(j, "_isAbsentWithoutReason");
    m.isHasRollCall = flag(j, "_isHasRollCall");
    m.isNotInClass = flag(j, "_isNotInClass");
    m.isPermissionSlipOngoing = flag(j, "_isPermissionSlipOngoing");
    m.isSignedOutAtOffice = flag(j, "_isSignedOutAtOffice");
    m.isOnBus = flag(j, "_isOnBus");
    m.assignedTeacher = text(j, "assignedTeacher", QString());
    m.assignedTID = text(j, "TID", QString());
    m.description = text(j, "description", QString());
    m.samsNr = text(j, "SamsNr", QString());
    m.absent = text(j, "absent", QStringLiteral("0"));
    m.dob = text(j, "DOB", QString());
    m.idNumber = text(j, "IDNumber", QString());
    m.medicalAidName = text(j, "medical_aid_name", QString());
    m.medicalAidNumber = text(j, "medical_aid_number", QString());
    m.medicalAidSchema = text(j, "medical_aid_schema", QString());
    m.medicalAidCardFront = text(j, "medical_aid_card_front", QString());
    m.medicalAidCardBack = text(j, "medical_aid_card_back", QString());
    m.medicalAidContactNumber = text(j, "medical_aid_contact_number", QString());
    m.medicalAidContactName = text(j, "medical_aid_contact_name", QString());
    m.houseDoctorNumber = text(j, "house_doctor_number", QString());
    m.homeLanguage = samsText(j, "HomeLanguage", "SAMS_HomeLanguage");
    m.religion = samsText(j, "Religion", "SAMS_Religion");
    m.race = samsText(j, "Race", "SAMS_Race");
    m.citizenship = samsText(j, "Citizenship", "SAMS_Citizenship");
    m.medicalConditions = samsText(j, "MedicalConditions", "SAMS_MedicalConditions");
    m.drName = samsText(j, "DrName", "SAMS_DrName");
    m.drTel = samsText(j, "DrTel", "SAMS_DrTel");
    m.transport = samsText(j, "Transport", "SAMS_Transport");
    m.address1 = samsText(j, "Address1", "SAMS_Address1");
    m.address2 = samsText(j, "Address2", "SAMS_Address2");
    m.address3 = samsText(j, "Address3", "SAMS_Address3");
    m.addressCode = samsText(j, "AddressCode", "SAMS_AddressCode");
    m.parentsField = text(j, "Parents", QString());
    return m;
}

Json LearnersModal::toJson() const {
    using namespace learners_modal_detail;
    Json j = Json::object();
    j["ID"] = textJson(id);
    j["UID"] = textJson(uid);
    j["Name"] = textJson(name);
    j["Surname"] = textJson(surname);
    j["RegKlas"] = textJson(regKlas);
    j["Ouderdom"] = textJson(ouderdom);
    j["Geslag"] = textJson(geslag);
    j["Graad"] = textJson(graad);
    j["Toelatingsnommer"] = textJson(toelatingsnommer);
    j["TPWD"] = textJson(tpwd);
    j["Status"] = textJson(status);
    j["Foto"] = textJson(foto);
    j["FullName"] = textJson(fullName);
    j["absentReason"] = textJson(absentReason);
    j["startTime"] = dateJson(startTime);
    j["endTime"] = dateJson(endTime);
    j["RollCallID"] = textJson(rollCallId);
    j["_isAbsent"] = flagJson(isAbsent);
    j["_isPresent"] = flagJson(isPresent);
    j["_isAbsentWithoutReason"] = flagJson(isAbsentWithoutReason);
    j["_isHasRollCall"] = flagJson(isHasRollCall);
    j["_isNotInClass"] = flagJson(isNotInClass);
    j["_isPermissionSlipOngoing"] = flagJson(isPermissionSlipOngoing);
    j["_isSignedOutAtOffice"] = flagJson(isSignedOutAtOffice);
    j["assignedTeacher"] = textJson(assignedTeacher);
    j["TID"] = textJson(assignedTID);
    j["description"] = textJson(description);
    j["SamsNr"] = textJson(samsNr);
    j["absent"] = textJson(absent);
    j["DOB"] = textJson(dob);
    j["IDNumber"] = textJson(idNumber);
    j["medical_aid_name"] = textJson(medicalAidName);
    j["medical_aid_number"] = textJson(medicalAidNumber);
    j["medical_aid_schema"] = textJson(medicalAidSchema);
    j["medical_aid_card_front"] = textJson(medicalAidCardFront);
    j["medical_aid_card_back"] = textJson(medicalAidCardBack);
    j["medical_aid_contact_number"] = textJson(medicalAidContactNumber);
    j["medical_aid_contact_name"] = textJson(medicalAidContactName);
    j["house_doctor_number"] = textJson(houseDoctorNumber);
    j["SAMS_HomeLanguage"] = textJson(homeLanguage);
    j["SAMS_Religion"] = textJson(religion);
    j["SAMS_Race"] = textJson(race);
    j["SAMS_Citizenship"] = textJson(citizenship);
    j["SAMS_MedicalConditions"] = textJson(medicalConditions);
    j["SAMS_DrName"] = textJson(drName);
    j["SAMS_DrTel"] = textJson(drTel);
    j["SAMS_Transport"] = textJson(transport);
    j["SAMS_Address1"] = textJson(address1);
    j["SAMS_Address2"] = textJson(address2);
    j["SAMS_Address3"] = textJson(address3);
    j["SAMS_AddressCode"] = textJson(addressCode);
    j["Parents"] = textJson(parentsField);
    return j;
}
