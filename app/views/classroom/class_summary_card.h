#pragma once
// One class in the class management page's grid: subject name, grade chip, four initials
// avatars with the learner count, the next lesson (only from a loaded timetable) and the
// register-class dot, tinted with the subject's accent colour. Pressing it selects the class.
#include <QAbstractButton>
#include <QFont>
#include <QList>
#include <QRectF>
#include <QStringList>
#include <optional>

#include "controllers/classroom/class_card_rules.h"
#include "models/learners/classes_model.h"
#include "models/learners/learners_modal.h"

class ClassSummaryCard : public QAbstractButton {
    Q_OBJECT
public:
    // `learnerCount`: none when the class's learners were not read (the card then shows no count).
    ClassSummaryCard(const ClassesModel &cls, const QList<LearnersModal> &preview, std::optional<int> learnerCount, bool selected,
                     std::optional<QString> nextLesson, QWidget *parent = nullptr);
    QString subject() const { return m_subject; }
    QString grade() const { return m_grade; }
    QStringList avatars() const { return m_avatars; }
    QString countText() const;
    std::optional<QString> nextLessonText() const { return m_next; }
    ClassCardStatus status() const { return m_status; }
    quint32 accent() const { return m_accent; }
    bool isSelectedCard() const { return m_selected; }
    QSize sizeHint() const override { return {320, 152}; }
    // Avatar i's circle in the card's drawn area: 28 px circles 24 px apart, so each one covers
    // only the rim of the one before it and every pair of initials stays readable.
    static QRectF avatarCircle(const QRectF &area, int i);
    QFont avatarFont() const;
    // The subject name as drawn: at most two lines in the width the grade chip leaves, the last
    // cut with an ellipsis, both above the avatars.
    QStringList titleLines() const;
    QRectF titleArea(const QRectF &area) const;
    QFont titleFont() const;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QFont chipFont() const;
    QRectF chipArea(const QRectF &area) const;

    QString m_subject, m_grade;
    QStringList m_avatars;
    std::optional<int> m_count;
    bool m_selected;
    std::optional<QString> m_next;
    ClassCardStatus m_status;
    quint32 m_accent;
};
