#pragma once
// The invoice templates (route "/fees_invoice_templates"): the school's templates as cards with
// their settings, statistics and "Due" mark; generate now (after a confirmation), edit, delete,
// create, and the way into the bulk invoice wizard.
#include <QList>
#include <QString>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

#include "core/keys_in_flight.h"
#include "models/fees/fee_structure.h"
#include "models/fees/invoice_template.h"
#include "utils/gateway/sent_for.h"

class QStackedWidget;
class QVBoxLayout;
class InvoiceTemplateForm;

class FeesInvoiceTemplatesPage : public QWidget {
    Q_OBJECT
public:
    explicit FeesInvoiceTemplatesPage(QWidget *parent = nullptr);

    QCoro::Task<> loadData();
    // Only the newest call's reply replaces the list: one sent before a generation or delete and
    // answered after a later one would bring back old figures and the "due" mark. Each gives what
    // is left to say of its failure: empty when it read, or when the gateway has said the reason.
    QCoro::Task<QString> loadTemplates();
    QCoro::Task<QString> loadFeeStructures();
    InvoiceTemplateForm *showTemplateFormDialog(std::optional<InvoiceTemplate> invoiceTemplate = std::nullopt);
    QCoro::Task<> generateFromTemplate(qint64 templateId);
    QCoro::Task<> deleteTemplate(qint64 templateId);
    // Opens the bulk invoice wizard; the templates are read again once it is closed.
    QCoro::Task<> openBulkWizard();

    // State for tests.
    bool isLoading() const { return m_loading; }
    bool isGenerating() const { return m_generating; }
    const QList<InvoiceTemplate> &templates() const { return m_templates; }
    const QList<FeeStructure> &feeStructures() const { return m_structures; }
    QList<QWidget *> cards() const;
    bool isShowingEmpty() const;

private:
    void refresh();
    // Drops the templates and fee structures read for another session or school: their ids are
    // not sent under the school chosen since. Says whether the templates were dropped.
    bool forgetForeignLists();
    // Whether the template is one of those held for the session and school selected now.
    bool holdsHere(qint64 templateId);
    QWidget *buildTemplateCard(const InvoiceTemplate &t);
    // Gives the keyboard back to m_refocus's button once the cards have their buttons again.
    void refocus();

    // A card's button the keyboard was on, or Generate Now of a run out: its template, name and card.
    struct FocusPlace {
        qint64 templateId = 0;
        QString button;
        int card = 0;
    };
    std::optional<FocusPlace> m_refocus;

    bool m_loading = true; // from the start: the first read is asked for as the page opens
    bool m_generating = false;
    KeysInFlight<qint64> m_deleting; // a template's delete while it is out: a second press asks and sends nothing
    quint64 m_templatesAsked = 0; // calls of loadTemplates so far
    bool m_templatesRead = false;   // a list has been read; a failed reload keeps it
    bool m_templatesFailed = false; // the newest read failed
    QList<InvoiceTemplate> m_templates;
    SentFor m_templatesFor; // whom the templates held were read for
    QList<FeeStructure> m_structures;
    SentFor m_structuresFor;
    bool m_structuresRead = false; // else the template form offers to read them again
    QStackedWidget *m_stack = nullptr; // progress, empty, cards, could not load
    QVBoxLayout *m_cards = nullptr;
};
