#pragma once
// The floating card of LearnerAutoComplete's inline form: "Searching learners..." while a search
// runs, else a header with the count and the suggestion tiles. Lives on the window, not in the
// field's layout, so it floats over whatever lies below the field.
#include <QFrame>
#include <QList>

#include "models/learners/learners_modal.h"

class PersonListView;
class QLabel;

class LearnerSuggestionOverlay : public QFrame {
    Q_OBJECT
public:
    explicit LearnerSuggestionOverlay(QWidget *window);
    // `failed`: the search failed; the overlay then says so instead of listing.
    void render(bool loading, const QList<LearnersModal> &suggestions, bool failed = false);
    // "loading", "empty", "failed" or "list".
    QString state() const { return m_state; }
    QString headerText() const;
    QString failedText() const;
    PersonListView *list() const { return m_list; }

Q_SIGNALS:
    void chosen(int index);

private:
    QWidget *m_loadingBox;
    QWidget *m_failedBox;
    QLabel *m_failedText;
    QWidget *m_listBox;
    QLabel *m_header;
    PersonListView *m_list;
    QString m_state;
};
