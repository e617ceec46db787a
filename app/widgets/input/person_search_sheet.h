#pragma once
// The body shared by the learner and teacher search sheets: drag handle, header with its icon,
// title and close button, a search box that searches after a pause in typing, a status line and
// the result area (spinner, "nothing found" or the rows). Subclasses run the search itself and
// close the sheet with the chosen record.
#include <QList>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <optional>
#include <type_traits>

#include "widgets/input/person_list_view.h"

class QLabel;
class QLineEdit;
class QStackedWidget;
class QToolButton;
class ClockTimer;

class PersonSearchSheet : public QWidget {
    Q_OBJECT
public:
    struct Texts {
        char16_t headerIcon = 0;
        QString title;        // "Select " + label
        QString hint;         // the search box's hint
        QString searching;    // status line while loading
        QString noun;         // "learner" / "teacher"
        QString empty;        // "No learners found"
        QString emptyHint;    // optional second line
        QString failed;       // "Failed to load learners": the search could not be answered
    };
    PersonSearchSheet(const Texts &texts, const QString &initialQuery, int debounceMs, QWidget *parent = nullptr);

    QLineEdit *searchBox() const { return m_search; }
    QToolButton *clearButton() const { return m_clear; }
    QToolButton *closeButton() const { return m_close; }
    PersonListView *list() const { return m_list; }
    QString statusText() const;
    QString titleText() const;
    bool isLoading() const { return m_loading; }
    // What the result area shows now: "loading", "empty" (nothing found, or the failure) or "list".
    QString resultState() const;
    QString emptyText() const;

    // Closes the sheet with a result (null: nothing chosen).
    void closeWith(const QVariant &result);

protected:
    // Runs a search for the text (subclasses: beginSearch, ask, then settle the newest reply).
    virtual void search(const QString &query) = 0;
    // A tap on the row at index.
    virtual void rowChosen(int index) = 0;
    void setLoading(bool on);
    void showRows(const QList<KPersonRow> &rows);
    // The search failed: the failure text where "nothing found" would be, and no count.
    void showFailure();
    // Queued after the first frame: the first search and the focus.
    void start();
    // A search for query starts: the spinner shows, and only this query's reply counts from now.
    void beginSearch(const QString &query);
    // Whether query is still the newest search (an older reply or failure is dropped).
    bool isLatest(const QString &query) const { return query == m_latest; }
    // Settles the list with the newest search's reply: its records kept and shown as rows, or
    // (nullopt: the search failed) none kept and the failure shown.
    template <class Record>
    void settle(QList<Record> &kept, std::type_identity_t<std::optional<QList<Record>>> reply, KPersonRow (*row)(const Record &)) {
        if (!reply) {
            kept.clear();
            showFailure();
            return;
        }
        kept = std::move(*reply);
        QList<KPersonRow> rows;
        rows.reserve(kept.size());
        for (const Record &r : kept)
            rows.append(row(r));
        showRows(rows);
        setLoading(false);
    }

    void paintEvent(QPaintEvent *) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void rebuild();

    Texts m_texts;
    QLabel *m_title = nullptr;
    QLineEdit *m_search = nullptr;
    QToolButton *m_clear = nullptr;
    QToolButton *m_close = nullptr;
    QLabel *m_status = nullptr;
    QWidget *m_statusSpinner = nullptr;
    QStackedWidget *m_area = nullptr;
    QLabel *m_emptyText = nullptr;
    QLabel *m_emptyHint = nullptr;
    PersonListView *m_list = nullptr;
    ClockTimer *m_debounce = nullptr;
    QString m_pending;
    QString m_latest;
    int m_count = 0;
    bool m_loading = false;
    bool m_failed = false;
};
