#pragma once
// What the backend knows about an NFC tag: a wristband linked to a learner or a sticker linked to
// an item. Whole numbers come from a JSON integer or a text holding one; anything else is none.
#include <QString>
#include <optional>

#include "core/json.h"
#include "models/record_fields.h"

struct NfcTagModel {
    std::optional<qint64> id;
    std::optional<qint64> sid;
    std::optional<qint64> lid;
    QString tagUid;
    QString tagType = QStringLiteral("wristband");
    QString label; // null: none
    QString status = QStringLiteral("active");
    std::optional<qint64> itemId;
    std::optional<qint64> linkedBy;
    QString linkedAt;
    QString learnerName;
    QString learnerSurname;
    QString learnerClass;
    QString learnerGrade;
    QString itemName;
    QString itemCategory;
    QString itemStatus;
    QString itemQrCode;
    QString tagPurpose;

    // First name, a space and surname, trimmed.
    QString learnerFullName() const;

    static const RecordFields<NfcTagModel> &fields();
    static NfcTagModel fromJson(const Json &j) { return fields().read(j); }
    // Nine keys: "id", "SID", "LID", "tag_uid", "tag_type", "label", "status", "item_id", "linked_by".
    Json toJson() const;
};
