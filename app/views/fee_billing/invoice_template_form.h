#pragma once
// The invoice template form: name, description, fee structures, target grades, recurrence,
// payment terms and three options; one save that creates or (with the template's id) updates.
#include <QList>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/json.h"
#include "models/fees/fee_structure.h"
#include "models/fees/invoice_template.h"
#include "utils/gateway/sent_for.h"

class KButton;
class KDropDown;
class KSwitch;
class KTextField;
class QCheckBox;
class QPushButton;
class QVBoxLayout;

class InvoiceTemplateForm : public QWidget {
    Q_OBJECT
public:
    InvoiceTemplateForm(std::optional<InvoiceTemplate> editing, QList<FeeStructure> structures, std::function<void()> onSaved,
                        QWidget *parent = nullptr);

    // Validates, sends and closes (see the page's notices).
    QCoro::Task<> saveTemplate();
    // The fields the save sends, in order.
    Json fields() const;

    // Parts for tests.
    KTextField *nameField() const { return m_name; }
    KTextField *descriptionField() const { return m_description; }
    KTextField *termsField() const { return m_terms; }
    KTextField *dayField() const { return m_day; }
    void setStructureSelected(qint64 id, bool on);
    void setGradeSelected(const QString &grade, bool on);
    void setRecurring(bool on);
    void setFrequency(const QString &frequency);
    QCheckBox *autoEmailBox() const { return m_autoEmail; }
    bool isSaving() const { return m_saving; }
    KButton *saveButton() const { return m_save; }
    QPushButton *cancelButton() const { return m_cancel; }

    // As wide as the form may be (700, or its maximum) and as tall as its content at that width.
    QSize sizeHint() const override;
    int heightForWidth(int width) const override;

    // Opens the form as a dialog that a click outside does not close.
    static InvoiceTemplateForm *show(std::optional<InvoiceTemplate> editing, QList<FeeStructure> structures, std::function<void()> onSaved);

    // The page could not read the school's fee structures: the list says so, with Retry, instead of
    // standing empty; `onRead` is given the structures once a retry reads them.
    void setStructuresUnread(std::function<void(const QList<FeeStructure> &)> onRead);
    QCoro::Task<> readStructures();
    bool isReadingStructures() const { return m_readingStructures; }

private:
    void refresh();
    void fillStructures();

    std::optional<InvoiceTemplate> m_editing;
    // The session and school it was opened at: its template and fee structures are theirs.
    SentFor m_openedFor = SentFor::now();
    QList<FeeStructure> m_structures;
    std::function<void()> m_onSaved;
    QList<qint64> m_structureIds;
    QStringList m_grades;
    bool m_recurring = false;
    QString m_frequency = QStringLiteral("monthly");
    bool m_saving = false;
    Json m_opened; // fields() as the form opened

    KTextField *m_name = nullptr, *m_description = nullptr, *m_day = nullptr, *m_terms = nullptr;
    QList<QPair<qint64, QCheckBox *>> m_structureBoxes;
    QVBoxLayout *m_structureRows = nullptr;
    QWidget *m_structureList = nullptr;     // the box of rows
    QWidget *m_structuresFailed = nullptr;  // in its place while the structures are unread
    std::function<void(const QList<FeeStructure> &)> m_onStructuresRead;
    bool m_readingStructures = false;
    QList<QPushButton *> m_gradeChips;
    KSwitch *m_recurringSwitch = nullptr;
    QWidget *m_recurrenceRow = nullptr;
    KDropDown *m_frequencyBox = nullptr;
    QCheckBox *m_autoEmail = nullptr, *m_includeVat = nullptr, *m_active = nullptr;
    QPushButton *m_cancel = nullptr;
    KButton *m_save = nullptr;
};
