#pragma once
// "/assessments/list" (and the page of an assessment route opened without its input): every
// assessment the controller holds, one card each with counts and marking progress; the filter
// dialog ("coming soon") and "New Assessment".
#include <QStringList>
#include <QWidget>

#include "widgets/utils/keyboard_keeper.h"

class AssessmentController;
class QVBoxLayout;

class AssessmentListScreen : public QWidget {
    Q_OBJECT
public:
    explicit AssessmentListScreen(QWidget *parent = nullptr);

    // Each card as "title | subtitle | chips | progress | status chip"; the empty or loading text.
    QStringList cardTexts() const;
    QString stateText() const;
    bool pressCard(int index);
    // The filter dialog; its buttons are "assessmentFilterClear" and "assessmentFilterApply".
    void openFilterDialog();

private:
    // The cards are built again at each load (also one under a learner list opened from here):
    // the card with the keyboard, or the one that opened that list, gives it to its new self.
    void render();
    void buildContent();
    void openCard(int index);

    AssessmentController *m_controller = nullptr;
    QVBoxLayout *m_host = nullptr;
    QWidget *m_content = nullptr;
    KeyboardKeeper m_keyboard{this};
};
