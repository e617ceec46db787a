#pragma once
// The class management page's roster: the selected class's learners loaded page by page (20 a
// page counts as full), the busy flags, the class filter, the cards' selection and the reload
// requests of ClassController::refreshRequested. Owned by the page; the classroom controller
// holds the shared selection.
//
// Only the newest first load's reply replaces the list: a slower earlier reply (or a next page
// asked before it) is dropped when it arrives. The first load goes through the classroom
// controller, so a load of the list asked for elsewhere before it (a roll call's reload of the
// class shown before) is dropped as well.
#include <QList>
#include <QObject>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

#include "controllers/classroom/class_card_rules.h"
#include "core/rx.h"
#include "models/learners/classes_model.h"
#include "models/learners/learners_modal.h"

class ClassRoster : public Notifier {
    Q_OBJECT
public:
    static constexpr int kPageSize = 20;

    explicit ClassRoster(QObject *parent = nullptr);

    // The loaded learners: the classroom controller's list (status changes show at once).
    const QList<LearnersModal> &loadedLearners() const;
    int pageIndex() const { return m_pageIndex; }
    bool hasMore() const { return m_hasMore; }
    bool loading() const { return m_loading; }
    bool loadingMore() const { return m_loadingMore; }
    bool failed() const { return m_failed; } // the last first load, or a page after it, could not be read
    // A first load (shown or in the background) whose reply has not arrived yet.
    bool reloading() const { return m_settledGeneration != m_generation; }
    ClassFilter filter() const { return m_filter; }
    void setFilter(ClassFilter f);

    // Opening: empties the selection, starts the first load and follows reload requests.
    void open();
    QCoro::Task<> firstLoad(bool showSpinner = true);
    QCoro::Task<> loadMore();
    QCoro::Task<> triggerRefresh(bool isBackground = false);
    // Another class becomes the selected one (nothing for the selected class itself).
    void selectClass(const ClassesModel &c);
    // A raised reload flag with no load running: a background refresh.
    void serveReloadRequest();

    // The cards and their inputs.
    QList<ClassesModel> cards() const;          // before filtering
    QList<ClassesModel> filteredCards() const;
    bool isSelectedClass(const ClassesModel &c) const;
    QList<LearnersModal> previewFor(const ClassesModel &c) const; // first four loaded learners of the selected class
    // The selected class's loaded learners; none for the others, whose learners are not read, and
    // none when its learners could not be read.
    std::optional<int> countFor(const ClassesModel &c) const;
    QString title() const;        // "<n> class · Term <t>"
    QString termPill() const;     // "<year> · T<term>"
    QString pageTitle() const;    // "Class Details | <name>"
    QString teacherCaption() const;
    QString rosterHeading() const;
    QString footerText() const;   // "", "No learners found", "All learners loaded", or a failed load"

    // Card selection for the class menu.
    static bool isLearnerSelected(const LearnersModal &l);
    static void toggleSelection(const LearnersModal &l); // nothing for a learner without an id
    void selectAll();
    // Back: the selected class becomes an empty record.
    static void clearSelectedClass();

private:
    void changed() { notify(); }

    int m_pageIndex = 0;
    bool m_hasMore = true;
    bool m_loading = false;
    bool m_loadingMore = false;
    bool m_failed = false; // the last first load, or a page after it, failed
    ClassFilter m_filter = ClassFilter::All;
    int m_generation = 0; // bumped by every first load
    int m_settledGeneration = 0; // the generation whose reply replaced the list last
};
