#pragma once
// One learner's merits and demerits with their totals ("Merits & Demerits"). Pushed with the
// learner's id (builder key "MeritsPage", argument "learnerId"); it only reads.
#include <QList>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "models/notes/learner_merits_model.h"

class QLabel;
class QVBoxLayout;

class MeritsPage : public QWidget {
    Q_OBJECT
public:
    explicit MeritsPage(QString learnerId, QWidget *parent = nullptr);
    QCoro::Task<> load();
    bool isLoading() const { return m_loading; }
    QString meritTotalText() const;
    QString demeritTotalText() const;
    QStringList badgeTexts() const;
    bool showsEmpty() const;
    // The badge of a record: "+N" for zero and above, the number itself below zero.
    static QString badgeText(const LearnerMeritsModel &m);

private:
    void render();
    QString m_learnerId;
    bool m_loading = true;
    QList<LearnerMeritsModel> m_list;
    bool m_failed = false; // the last load could not be had: not "no merits"
    QVBoxLayout *m_body = nullptr;
};
