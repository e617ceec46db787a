#pragma once
// The "Academic Performance" section's body: the term-by-term comparison chart (only for all
// terms), the five performance categories (each opening its learners), marks by grade, the marks
// distribution, the top performers and the learners needing attention (20 rows, then the whole
// list in the drill-down table).
#include <QWidget>
#include <functional>
#include <optional>

#include "core/json.h"

class KBarChart;
class QVBoxLayout;

class AcademicSectionView : public QWidget {
    Q_OBJECT
public:
    using LearnerAction = std::function<void(const QString &learnerId)>;
    AcademicSectionView(LearnerAction onViewLearner, LearnerAction onInputMarks, QWidget *parent = nullptr);
    // The academic reply, the merged statistics and the term filter ("" for all terms).
    void setData(const Json &academicStats, const Json &stats, const QString &selectedTerm);
    // The same for a holder that counts each change of the academic reply in `academicRevision`:
    // the same revision is the same reply, which is then not compared again.
    void setData(const Json &academicStats, quint64 academicRevision, const Json &stats, const QString &selectedTerm);
    // How many times the section has been built.
    int buildCount() const { return m_builds; }
    KBarChart *termChart() const { return m_termChart; }

    // Top of the term chart's value axis: the highest average plus 10 rounded up, 105 past 100.
    static double termAxisMax(const Json &terms);
    // Failing then at-risk learners by average, lowest first (a missing average sorts as 100).
    static QList<Json> needingAttention(const Json &academicStats);
    // A learner's name in the attention list: "full_name", else the name and surname the school
    // sent, joined and trimmed ("Unknown" with neither).
    static QString attentionName(const Json &learner);
    // The id a learner row opens: "learner_id", else "SamsNr"; empty with neither.
    static QString attentionId(const Json &learner);

private:
    void take(const Json &academicStats, std::optional<quint64> academicRevision, const Json &stats, const QString &selectedTerm);
    void rebuild();
    QWidget *termComparison();
    QWidget *categories();
    QWidget *gradesAndDistribution();
    QWidget *topPerformers();
    QWidget *attention();

    LearnerAction m_onViewLearner;
    LearnerAction m_onInputMarks;
    // What was last shown: "academic" (the reply), "stats" (the merged keys the section shows) and "term".
    Json m_inputs = Json::object();
    std::optional<quint64> m_academicRevision; // the reply's revision, when its holder gave one
    bool m_built = false;
    int m_builds = 0;
    QVBoxLayout *m_column;
    KBarChart *m_termChart = nullptr;
};
