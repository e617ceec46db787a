#pragma once
// The learner record passed around the whole program: identity and school data, today's roll-call
// status flags, medical-aid details, SA-SAMS profile data and the parents as text.
//
// A text field that is "none" is a null QString (QString()); fromJson fills the usual fields with
// non-null texts ("" or a default), so `isNull()` tells an absent value from an empty one.
// Status flags are std::optional<bool> (none only in hand-built records); date-times are invalid when none.
#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>
#include <initializer_list>
#include <optional>

#include "core/json.h"

template <class T>
class RecordFields;

struct LearnersModal {
    QString id;
    QString uid;
    QString name;
    QString surname;
    QString regKlas;
    QString ouderdom;
    QString geslag;
    QString graad;
    QString toelatingsnommer;
    QString tpwd;
    QString status;
    QString foto;
    QString fullName;
    QString absentReason;
    QDateTime endTime;
    QDateTime startTime;
    QString rollCallId;
    std::optional<bool> isAbsent;
    std::optional<bool> isAbsentWithoutReason;
    std::optional<bool> isHasRollCall;
    std::optional<bool> isNotInClass;
    std::optional<bool> isPermissionSlipOngoing;
    std::optional<bool> isSignedOutAtOffice;
    std::optional<bool> isOnBus;
    std::optional<bool> isPresent;
    QString absent;
    QString assignedTeacher;
    QString assignedTID;
    QString samsNr;
    QString description;
    QString dob;
    QString idNumber;
    QString medicalAidName;
    QString medicalAidNumber;
    QString medicalAidSchema;
    QString medicalAidCardFront;
    QString medicalAidCardBack;
    QString medicalAidContactNumber;
    QString medicalAidContactName;
    QString houseDoctorNumber;
    QString homeLanguage;
    QString religion;
    QString race;
    QString citizenship;
    QString medicalConditions;
    QString drName;
    QString drTel;
    QString transport;
    QString address1;
    QString address2;
    QString address3;
    QString addressCode;
    QString parentsField;

    static const RecordFields<LearnersModal> &fields();
    // Throws RecordError when a status flag is no truth value (true/false, 1/0, "1"/"0", "true"/
    // "false") or a start/end time no date-time text; every other value is taken by its text form.
    static LearnersModal fromJson(const Json &j);
    // The 52 keys in their fixed order; none is written as null; "_isOnBus" is not written.
    Json toJson() const;

    // The learner a scanned or typed code names in these lists: the first whose admission number
    // is the code, over all the lists in order, else the first whose id is. Cards carry admission
    // numbers, and ids are plain numbers in the same range. None for an empty code.
    static std::optional<LearnersModal> byCode(const QString &code, std::initializer_list<const QList<LearnersModal> *> lists);

    bool operator==(const LearnersModal &o) const = default;
};

// Every member moves by its bytes: lists of thousands of learners grow without moving each one.
Q_DECLARE_TYPEINFO(LearnersModal, Q_RELOCATABLE_TYPE);
Q_DECLARE_METATYPE(LearnersModal)
