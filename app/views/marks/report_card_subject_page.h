#pragma once
// One subject of a report card: the final mark and symbol, then each criterion with its mark,
// weight and percentage, and each activity's raw mark (or "Absent").
#include <QWidget>

#include "models/marks/report_card_model.h"

class ReportCardSubjectPage : public QWidget {
    Q_OBJECT
public:
    explicit ReportCardSubjectPage(SubjectMarkModel subject, QWidget *parent = nullptr);
};
