/*
 * Reads tag records through a table of keys and writes them by hand in toJson. The two sides
 * differ: learner and item details, "linked_at" and "tag_purpose" are read but not written. A new
 * field therefore needs a table entry, and a line in toJson as well if it has to be sent.
 */
#include "models/media/nfc_tag_model.h"

namespace nfc_tag_model_detail {
Json optionalNumber(const std::optional<qint64> &v) { return v ? Json(*v) : Json(); }
// Tests for a null QString, not an empty one: a label of "" is written as "", and only an absent
// label becomes null.
Json optionalText(const QString &v) { return v.isNull() ? Json() : Json(v); }
} // namespace nfc_tag_model_detail

const RecordFields<NfcTagModel> &NfcTagModel::fields() {
    // Built on the first call and shared by later ones. "SID" and "LID" also name a lower-case
    // fallback key for reading, while toJson writes just the upper-case form.
    static const RecordFields<NfcTagModel> table("NfcTagModel", NotAMap::ReadAsEmpty, {
        {"id", &NfcTagModel::id, As::Int},
        {"SID", &NfcTagModel::sid, As::Int, {.fallback = "sid"}},
        {"LID", &NfcTagModel::lid, As::Int, {.fallback = "lid"}},
        {"tag_uid", &NfcTagModel::tagUid, As::Text},
        {"tag_type", &NfcTagModel::tagType, As::Text},
        {"label", &NfcTagModel::label, As::Text},
        {"status", &NfcTagModel::status, As::Text},
        {"item_id", &NfcTagModel::itemId, As::Int},
        {"linked_by", &NfcTagModel::linkedBy, As::Int},
        {"linked_at", &NfcTagModel::linkedAt, As::Text},
        {"learner_name", &NfcTagModel::learnerName, As::Text},
        {"learner_surname", &NfcTagModel::learnerSurname, As::Text},
        {"learner_class", &NfcTagModel::learnerClass, As::Text},
        {"learner_grade", &NfcTagModel::learnerGrade, As::Text},
        {"item_name", &NfcTagModel::itemName, As::Text},
        {"item_category", &NfcTagModel::itemCategory, As::Text},
        {"item_status", &NfcTagModel::itemStatus, As::Text},
        {"item_qr_code", &NfcTagModel::itemQrCode, As::Text},
        {"tag_purpose", &NfcTagModel::tagPurpose, As::Text},
    });
    return table;
}

QString NfcTagModel::learnerFullName() const {
    // Trimming removes the joining space when one part is missing: "" and "B" give "B", and two
    // empty parts give "".
    return (learnerName + QLatin1Char(' ') + learnerSurname).trimmed();
}

Json NfcTagModel::toJson() const {
    Json j = Json::object();
    j["id"] = nfc_tag_model_detail::optionalNumber(id);
    j["SID"] = nfc_tag_model_detail::optionalNumber(sid);
    j["LID"] = nfc_tag_model_detail::optionalNumber(lid);
    j["tag_uid"] = tagUid;
    j["tag_type"] = tagType;
    j["label"] = nfc_tag_model_detail::optionalText(label);
    j["status"] = status;
    j["item_id"] = nfc_tag_model_detail::optionalNumber(itemId);
    j["linked_by"] = nfc_tag_model_detail::optionalNumber(linkedBy);
    return j;
}
