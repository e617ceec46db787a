/*
 * Supplies the wording of the marks screens and the top-bar messages that tell how a write ended.
 * The short labels and the discard question go through pick, which chooses the language at each
 * call, so a caller that keeps the returned text must ask again after a language change. The
 * messages about offline saves, failures and a changed school are fixed English. tellUndone deals
 * with a queued success itself and hands every other outcome to tellFailed.
 */
#include "views/marks/marks_texts.h"

#include "l10n/app_localizations.h"
#include "services/marks/marks_service.h"
#include "utils/top_snack_bar.h"

namespace marks_texts_detail {
// The three texts must stay in the order English, Afrikaans, isiZulu: all have the same type, so a
// swap compiles and shows the wrong language.
QString pick(const char *en, const char *af, const char *zu) {
    return AppLocalizations::inLanguage(AppLocalizations::of().catalogueLanguage(), en, af, zu);
}
} // namespace marks_texts_detail

using marks_texts_detail::pick;

QString MarksTexts::loading() { return pick("Loading", "Laai", "Kuyalayisha"); }
QString MarksTexts::marks() { return pick("Marks", "Punte", "Amaphuzu"); }
QString MarksTexts::save() { return pick("Save", "Stoor", "Gcina"); }
QString MarksTexts::saveMarks() { return pick("Save Marks", "Stoor Punte", "Gcina Amamaki"); }
QString MarksTexts::termWord() { return pick("Term", "Kwartaal", "Ithemu"); }
QString MarksTexts::noActivity() { return pick("No Activity", "Geen Aktiwiteit", "Awukho Umsebenzi"); }
QString MarksTexts::total() { return pick("Total", "Totaal", "Inani Lonke"); }
QString MarksTexts::weight() { return pick("Weight", "Gewig", "Isisindo"); }
QString MarksTexts::inactive() {
    return pick("Learner account is inactive", "Leerder rekening onaktief", "I-akhawunti yomfundi ayisebenzi");
}
QString MarksTexts::marksLabel() { return pick("Marks", "Punte", "Amaphuzu"); }
QString MarksTexts::noData() { return pick("No data", "Geen data", "Ayikho idatha"); }
QString MarksTexts::search() { return pick("Search", "Soek", "Sesha"); }
QString MarksTexts::discardQuestion() {
    return pick("Marks have been changed but haven't been saved yet. Would you like to continue and discard the changes",
                "Punte is verander maar nog nie gestoor nie. Wil jy voortgaan en die veranderinge weggooi",
                "Amamaki ashintshiwe kodwa awagcinwanga. Ingabe ufuna ukuqhubeka futhi ulahle izinguquko");
}

QString MarksTexts::taskName(const QString &description) {
    // Only the test trims: "  " gives "Untitled task", while " Exam " comes back with its blanks.
    return description.trimmed().isEmpty() ? QStringLiteral("Untitled task") : description;
}

QString MarksTexts::learnerLabel(const QString &admissionNumber, const QString &fullName) {
    // A number of blanks counts as none; " 104 " with the name "A B" gives "104 - A B".
    const QString number = admissionNumber.trimmed();
    return number.isEmpty() ? fullName : number + QStringLiteral(" - ") + fullName;
}

QString MarksTexts::savedOffline() { return QStringLiteral("Saved locally. Will sync when online."); }

void MarksTexts::tellSavedOffline() { TopSnackBar::success(QStringLiteral("Saved offline"), savedOffline()); }

void MarksTexts::tellUndone(const MarksWrite &o, const QString &failed) {
    // Tested first because a queued write is also ok, and tellFailed says nothing about an ok
    // write.
    if (o.ok && o.queued)
        tellSavedOffline();
    else
        tellFailed(o, failed);
}

void MarksTexts::tellFailed(const MarksWrite &o, const QString &failed) {
    if (!o.ok && !o.refusalShown) // the school's reason the gateway has shown already
        TopSnackBar::error(QStringLiteral("Error"), o.message.isEmpty() ? failed : o.message);
}

QString MarksTexts::otherSchoolNotSaved() {
    return QStringLiteral("Marks were not saved: another school is selected now. Choose that school again to save them.");
}

bool MarksTexts::changeStillHere(const SentFor &openedFor) {
    // True holds for this moment only: a caller that awaits something before sending has to ask
    // again.
    if (openedFor.stillHere())
        return true;
    TopSnackBar::error(QStringLiteral("Error"),
                       QStringLiteral("Nothing was changed: another school is selected now. Choose that school again to make this change."));
    return false;
}
