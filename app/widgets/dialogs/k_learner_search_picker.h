#pragma once
// A dialog that finds one learner by name or admission number and closes with that learner
// (null when closed otherwise). Searches the selected school by default; a caller may hand in a
// search of its own (the roll-call scan page searches its class list).
#include <QList>
#include <QPointer>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

#include "models/learners/learners_modal.h"
#include "services/learners/school_directory.h"

class ClockTimer;
class KTextController;
class KTextField;
class PersonListView;
class QLabel;
class QStackedWidget;
class QToolButton;

struct KLearnerSearchPickerOptions {
    QString title = QStringLiteral("Find Learner");
    SchoolDirectory::LearnerSearch search; // none: the selected school's learner search
    int debounceMs = 300;
};

class KLearnerSearchPicker : public QWidget {
    Q_OBJECT
public:
    explicit KLearnerSearchPicker(KLearnerSearchPickerOptions options, QWidget *parent = nullptr);
    ~KLearnerSearchPicker() override;

    // Opens the picker as a dialog over the active window and waits for its result.
    static QCoro::Task<std::optional<LearnersModal>> pick(KLearnerSearchPickerOptions options);
    // The largest size on a screen (window) of this size: 480 wide from 600 up, else 95 % of the
    // width; 75 % of the height; always 16 px clear of the edges. The picker takes it again
    // whenever its window is resized.
    static QSize maxSizeFor(const QSize &screen);

    KTextField *queryField() const { return m_field; }
    KTextController *queryController() const { return m_query; }
    PersonListView *list() const { return m_list; }
    QToolButton *closeButton() const { return m_close; }
    QString titleText() const;
    QString messageText() const;
    // "loading", "message" or "list".
    QString bodyState() const;
    bool isLoading() const { return m_loading; }
    bool cornerSpinnerShown() const;
    QString lastQuery() const { return m_lastQuery; }
    const QList<LearnersModal> &results() const { return m_results; }

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    bool event(QEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void onQueryChanged();
    QCoro::Task<> runSearch(QString query);
    void buildBody();

    KLearnerSearchPickerOptions m_o;
    KTextController *m_query = nullptr;
    KTextField *m_field = nullptr;
    QLabel *m_title = nullptr;
    QToolButton *m_close = nullptr;
    QStackedWidget *m_body = nullptr;
    QLabel *m_message = nullptr;
    PersonListView *m_list = nullptr;
    QWidget *m_cornerSpinner = nullptr;
    ClockTimer *m_debounce = nullptr;
    QList<LearnersModal> m_results;
    bool m_loading = false;
    QString m_lastQuery;
    bool m_fitsWindow = false;  // opened by pick(): sized to its window
    QPointer<QWidget> m_window; // the window it is sized to, followed as it is resized
};
