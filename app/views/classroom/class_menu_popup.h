#pragma once
// The class's options dialog: select all, marks and chat; the class administration entries
// (timetable, add learner, mark setup, rename); the actions for the selected learners; and the
// entries for all learners (colour legend, class notes, roll call, scanned roll call). The class
// is the one selected in ClassController.
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>

#include "models/learners/learners_modal.h"
#include "utils/gateway/sent_for.h"
#include "widgets/utils/write_in_flight.h"

class QLayout;
class QLineEdit;

class KClassMenuPopUp : public QWidget {
    Q_OBJECT
public:
    KClassMenuPopUp(const QList<LearnersModal> &selectedList, std::function<void()> onSelectAll, std::function<void()> onChat,
                    QWidget *parent = nullptr);
    // Shows the menu as a dialog titled `title`.
    static void open(const QString &title, const QList<LearnersModal> &selectedList, std::function<void()> onSelectAll,
                     std::function<void()> onChat);

    // The entries (each also a button of the menu).
    static void openMarks();
    static void openAllClassNotes();
    static QWidget *colorLegend();
    static void openRenameDialog();
    static void openAddLearnerSheet();
    // The class id as the notes page takes it: 0 without an id, none when it is not a number.
    static std::optional<int> classIdForNotes(const QString &id);

    // At least 420 by 420, and as high as its open groups need.
    QSize minimumSizeHint() const override;
};

// The add-learner sheet: chosen learners as chips, the learner search, the QR code field and "Add".
class AddLearnerSheet : public QWidget {
    Q_OBJECT
public:
    explicit AddLearnerSheet(QWidget *parent = nullptr);
    const QList<LearnersModal> &chosen() const { return m_chosen; }
    // A suggestion chosen: the learner of the last search with that text (asks for an admission
    // number first when it has none).
    QCoro::Task<> choose(QString suggestion);
    void append(const LearnersModal &l);
    void removeAt(int i);
    // "Add": the chosen learners' admission numbers to the class; reloads the class page.
    QCoro::Task<> add();

private:
    void renderChips();
    QList<LearnersModal> m_chosen;
    QWidget *m_chips = nullptr;
    QLayout *m_chipRow = nullptr; // the chips in lines that wrap
    class KTextController *m_search = nullptr;
    QWidget *m_searchBox = nullptr; // the search's text field
    WriteInFlight m_adding; // the sheet stays open while the learners are added
};

// The missing admission number prompt; closes with true when saved.
class AdmissionNumberPrompt : public QWidget {
    Q_OBJECT
public:
    explicit AdmissionNumberPrompt(LearnersModal learner, QWidget *parent = nullptr);
    QLineEdit *field() const { return m_field; }
    QCoro::Task<> save();
    LearnersModal learner() const { return m_learner; }

private:
    LearnersModal m_learner;
    SentFor m_openedFor = SentFor::now(); // the session and school the learner was read for
    QLineEdit *m_field = nullptr;
    WriteInFlight m_saving; // a second Save while the number is out would send it again
};
