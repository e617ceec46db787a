#include "models/notes/learner_notes_model.h"

#include "core/clock.h"
#include "models/record_fields.h"
#include "utils/type_util.h"

namespace learner_notes_model_detail {
void readDue(const Json &v, LearnerNotesModel &m) {
    const std::optional<QDateTime> t = TypeUtil::parseDateTime(v);
    // A text such as "soon" gives the current time here and false below; the date alone could not
    // show the difference.
    m.dueDate = t ? *t : Clock::now();
    m.dueDateRead = t.has_value();
}
Json writeDue(const LearnerNotesModel &m) {
    return m.dueDate.isValid() ? Json(m.dueDate.toString(Qt::ISODateWithMs)) : Json();
}
} // namespace learner_notes_model_detail

const RecordFields<LearnerNotesModel> &LearnerNotesModel::fields() {
    using M = LearnerNotesModel;
    using namespace learner_notes_model_detail;
    // Shared by the nine entries that are read but not written; a note read back from its own
    // toJson output lacks them.
    const FieldOptions readOnly{.written = false};
    static const RecordFields<M> table("LearnerNotesModel", NotAMap::Throw, {
        {"id", &M::id, As::Text},
        {"title", &M::title, As::Text},
        {"description", &M::description, As::Text},
        {"notes", &M::notes, As::Text},
        {"dueDate", &readDue, &writeDue},
        {"status", &M::status, As::Text},
        {"category", &M::category, As::Text},
        {"LID", &M::LID, As::Text},
        {"TID", &M::TID, As::Text},
        {"SID", &M::SID, As::Text},
        {"descriptionJSON", &M::descriptionJSON, As::Text},
        {"media", &M::media, As::Text},
        {"notesAuthor", &M::notesAuthor, As::Text, readOnly},
        {"TFullName", &M::TFullName, As::Text, readOnly},
        {"images", &M::images, As::TextList, readOnly},
        {"pdfs", &M::pdfs, As::TextList, readOnly},
        {"voiceNotes", &M::voiceNotes, As::TextList, readOnly},
        {"youtubeUrls", &M::youtubeUrls, As::TextList, readOnly},
        {"videos", &M::videos, As::TextList, readOnly},
        {"learnerName", &M::learnerName, As::Text, readOnly},
        {"learnerFullName", &M::learnerFullName, As::Text, readOnly},
    });
    return table;
}

LearnerNotesModel LearnerNotesModel::fromJson(const Json &j) {
    LearnerNotesModel m = fields().read(j);
    // Catches a date still unset after the table has run; `dueDateRead` then keeps its default of
    // false. As the clock supplies the value, two reads of the same undated note at different
    // times compare unequal.
    if (!m.dueDate.isValid())
        m.dueDate = Clock::now();
    return m;
}

Json LearnerNotesModel::toJson() const { return fields().write(*this); }
