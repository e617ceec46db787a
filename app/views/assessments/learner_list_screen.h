#pragma once
// "/assessments/:id/learners": an assessment's learners as a grid of script cards, the class's
// marking summary, and the AI marking run over every uploaded script (confirmation, then the
// progress overlay with the time left, pause and close). The run's 4-second reads belong to the
// controller; this screen only shows them while it is open.
#include <QDateTime>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

#include "models/assessments/assessment.h"
#include "widgets/utils/keyboard_keeper.h"

class AssessmentController;
class BatchedCards;
class BulkMarkProgressOverlay;
class ClickableCard;
class QToolButton;
class QGridLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

class LearnerListScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kColumns = 4;
    // Rows of cards built at a time: forty cards, as in the other long lists.
    static constexpr int kRowsPerBatch = 10;
    explicit LearnerListScreen(Assessment assessment, QWidget *parent = nullptr);
    const Assessment &assessment() const { return m_assessment; }
    // Opens this screen for `a` (the route carries the record); the assessments are read again
    // once it is closed, for `from`, the page it was opened from, while that is still there.
    static void open(const Assessment &a, QObject *from);

    bool aiBulkAvailable() const;
    // The controller's learner rows are this assessment's.
    bool holdsOwnLearners() const;
    int uploadedLearnerCount() const;
    bool learnerHasAcceptedAISuggestion(std::optional<int> assessmentLearnerId) const;
    // The current script when it has an accepted AI suggestion.
    std::optional<int> badgeScriptId() const;
    // Milliseconds per processed script since the run was confirmed on this screen.
    std::optional<qint64> estimateMsPerScript(int processed) const;
    static std::optional<qint64> msPerScript(const std::optional<QDateTime> &runStart, const QDateTime &now, int processed);

    QPushButton *bulkButton() const { return m_bulk; }
    BulkMarkProgressOverlay *overlay() const { return m_overlay; }
    QStringList summaryTexts() const;
    QStringList cardTexts() const;
    QString gridStateText() const;
    bool pressCard(int index);
    // The confirmation's answer in tests (true confirm, false cancel); unset shows the dialog.
    void setConfirmAnswerForTests(std::optional<bool> answer) { m_confirmAnswer = answer; }
    QCoro::Task<> confirmAndStartBulkAIMark();
    // "Upload Scripts": the bulk upload of this assessment; its learners are read again once it closes.
    QCoro::Task<> uploadScripts();
    void toggleBulkPause();
    void closeBulkOverlay();

protected:
    void resizeEvent(QResizeEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void renderBulkButton();
    void renderSummary();
    void renderGrid();
    void buildGrid();
    // The row of cards `row` (up to four learners of m_shown).
    QWidget *buildRow(int row);
    ClickableCard *buildCard(const AssessmentLearner &l);
    void sizeCard(ClickableCard *card) const;
    void sizeCards();
    // The learner cards built, in the grid's order.
    QList<ClickableCard *> builtCards() const;
    void renderOverlay();
    void coverLearners(bool covered);
    void refresh();
    QCoro::Task<bool> confirm(int count);
    static QCoro::Task<> openThenReadList(Assessment a, QString route, QPointer<QObject> from);

    Assessment m_assessment;
    AssessmentController *m_controller = nullptr;
    QPushButton *m_bulk = nullptr;
    QWidget *m_body = nullptr;
    QVBoxLayout *m_summaryHost = nullptr;
    QWidget *m_summary = nullptr;
    QVBoxLayout *m_gridHost = nullptr;
    QWidget *m_grid = nullptr; // the loading, failed or empty state; empty below the cards
    // The learners' cards, four to a row, built a batch of rows at a time: a class of thousands
    // built at once held the window for seconds at every load.
    QWidget *m_cardBox = nullptr;
    QVBoxLayout *m_rows = nullptr;
    BatchedCards *m_cards = nullptr;
    QList<AssessmentLearner> m_shown; // the learners the cards are built from
    QVariant m_openedKey;             // the card that opened the marking screen
    // The script whose accepted AI suggestion the grid's badge shows (nullopt: none): a mark typed
    // on the marking screen above changes the script but not the badge, and rebuilds nothing.
    std::optional<int> m_badgeScriptId;
    BulkMarkProgressOverlay *m_overlay = nullptr;
    QPointer<QWidget> m_keyboardBeforeOverlay; // where the keyboard was when the overlay took it
    QToolButton *m_refresh = nullptr;
    std::optional<QDateTime> m_runStart;
    bool m_paused = false;
    std::optional<bool> m_confirmAnswer;
    KeyboardKeeper m_keyboard{this}; // the keyboard stays on the learner card built again
};
