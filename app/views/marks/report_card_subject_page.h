#pragma once
// One subject of a report card: the final mark and symbol, then each criterion with its mark,
// weight and percentage, and each activity's raw mark (or "Absent").
#include <QColor>
#include <QWidget>

#include "models/marks/report_card_model.h"

namespace ReportCardColours {
// `colour` darkened in its own hue until it reads at 4.5:1 or better against `other`: a symbol's
// colour as text on a card, or as the fill under white text.
QColor readableAgainst(QColor colour, const QColor &other);
} // namespace ReportCardColours

class ReportCardSubjectPage : public QWidget {
    Q_OBJECT
public:
    explicit ReportCardSubjectPage(SubjectMarkModel subject, QWidget *parent = nullptr);
};
