#pragma once
// The medical aid dialog of one child: name, contact, number and scheme as free text, and the
// card's front and back pictures (uploaded when picked). "Save" sends the details and, once the
// backend confirmed, the parent record takes them and the opener redraws; "Cancel" or a click
// beside the dialog leaves the record as it was.
#include <QPointer>
#include <QWidget>
#include <functional>
#include <qcoro/qcorotask.h>

#include "controllers/home/medical_aid_editor.h"
#include "utils/gateway/sent_for.h"

class QLineEdit;
class QLabel;
class QVBoxLayout;
class KButton;

class MedicalAidDialog : public QWidget {
    Q_OBJECT
public:
    MedicalAidDialog(int childIndex, const QString &learnerName, std::function<void()> refresh, QWidget *parent = nullptr);
    static void show(int childIndex, const QString &learnerName, std::function<void()> refresh);

    MedicalAidEditor *editor() const { return m_editor; }
    QString title() const;
    QLineEdit *field(const QString &label) const;
    QCoro::Task<> pickCard(MedicalAidEditor::Side side);
    QCoro::Task<> save();

private:
    void showCards();
    void setBusy(bool on);

    MedicalAidEditor *m_editor = nullptr;
    QString m_learnerName;
    std::function<void()> m_refresh;
    QLabel *m_title = nullptr;
    QVBoxLayout *m_frontBox = nullptr;
    QVBoxLayout *m_backBox = nullptr;
    KButton *m_save = nullptr;
    bool m_busy = false;
    // The child is the record of the school the dialog was opened at: once another school is
    // chosen (or another user signs in), Save sends nothing and no outcome is said there.
    SentFor m_openedFor = SentFor::now();
};
