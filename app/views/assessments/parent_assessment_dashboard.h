#pragma once
// "/assessments/parent": a parent's children (in the parent role those of the parent's record,
// read when not yet read; otherwise the learners the channel controller holds) as a grid of cards;
// choosing one (or holding exactly one) shows that child's results. Children that arrive after the
// page opened fill it in.
#include <QStringList>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

#include "widgets/utils/keyboard_keeper.h"

class QGridLayout;
class QVBoxLayout;

class ParentAssessmentDashboard : public QWidget {
    Q_OBJECT
public:
    explicit ParentAssessmentDashboard(QWidget *parent = nullptr);

    std::optional<int> selectedLearnerId() const { return m_selected; }
    bool selectionMade() const { return m_chosen; }
    QStringList childNames() const;
    QString headingText() const;
    QString countText() const;
    QString emptyText() const;
    int columns() const { return m_columns; }
    bool pressChild(int index);
    // The results view shown for the chosen child (null before a choice).
    QWidget *resultsView() const { return m_results; }

    // The name a child card shows: "FullName", else "Name" and "Surname" joined and trimmed.
    static QString childName(const QString &fullName, const QString &name, const QString &surname);
    static int columnsFor(int width) { return width > 600 ? 3 : 2; }

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void loadChildren();
    QCoro::Task<> readRecord();
    void readRecordIfMissing();
    void childrenChanged();
    void render();
    void renderContent();
    void choose(int index);

    QVBoxLayout *m_host = nullptr;
    QWidget *m_content = nullptr;
    QWidget *m_results = nullptr;
    std::optional<int> m_selected;
    bool m_chosen = false;
    bool m_readingRecord = false; // the parent's record, read because the page opened before it
    quint64 m_recordAsked = 0;    // the newest of those reads
    int m_columns = 2;
    KeyboardKeeper m_keyboard{this}; // the keyboard stays on a card built again
};
