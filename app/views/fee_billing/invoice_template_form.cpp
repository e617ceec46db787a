#include "views/fee_billing/invoice_template_form.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

#include "controllers/fee_billing/billing_replies.h"
#include "controllers/forms/k_text_controller.h"
#include "core/async.h"
#include "services/fees/fees_exception.h"
#include "services/fees/fees_service.h"
#include "utils/fee_billing/billing_notice.h"
#include "utils/fee_billing/billing_rules.h"
#include "utils/http_service.h"
#include "views/fee_billing/billing_ui.h"
#include "widgets/buttons/k_button.h"
#include "widgets/builders/k_flow_layout.h"
#include "widgets/dialogs/custom_popup.h"
#include "widgets/dropdowns/k_drop_down.h"
#include "widgets/input/k_switch.h"
#include "widgets/input/k_text_field.h"
#include "widgets/kit_keyboard.h"
#include "widgets/kit_modal.h"
#include "widgets/static/load_failed_view.h"
#include "widgets/utils/checked_label_room.h"
#include "widgets/utils/unsaved_input.h"
#include "utils/formatters.h"

namespace invoice_template_form_detail {
KTextField *field(const QString &label, const QString &hint, KInputKind kind, const QString &text, const QString &objectName,
                  std::function<QString(const QString &)> validator = {}, bool required = false) {
    KTextFieldOptions o;
    o.controller = new KTextController(text);
    o.hintText = hint;
    o.keyboardType = kind;
    o.validator = std::move(validator);
    o.required = required;
    auto *f = new KTextField(label, o);
    o.controller->setParent(f);
    f->setObjectName(objectName);
    return f;
}
QLabel *section(const QString &title) { return BillingUi::text(title, 16, BillingUi::kDark, 700); }
} // namespace invoice_template_form_detail

InvoiceTemplateForm::InvoiceTemplateForm(std::optional<InvoiceTemplate> editing, QList<FeeStructure> structures,
                                         std::function<void()> onSaved, QWidget *parent)
    : QWidget(parent), m_editing(std::move(editing)), m_structures(std::move(structures)), m_onSaved(std::move(onSaved)) {
    using namespace invoice_template_form_detail;
    setObjectName(QStringLiteral("invoiceTemplateForm"));
    const InvoiceTemplate t = m_editing.value_or(InvoiceTemplate{});
    const bool isEdit = m_editing.has_value();
    if (isEdit) {
        m_structureIds = t.feeStructureIds.value_or(QList<qint64>{});
        m_grades = t.targetGrades.value_or(QStringList{});
        m_recurring = t.isRecurring;
        m_frequency = t.recurrenceFrequency.isNull() ? QStringLiteral("monthly") : t.recurrenceFrequency;
    }
    QList<QWidget *> column;
    column << section(QStringLiteral("Basic Information"));
    m_name = field(QStringLiteral("Template Name"), QStringLiteral("e.g., Monthly School Fees"), KInputKind::Text,
                   isEdit ? t.name : QString(), QStringLiteral("templateName"),
                   [](const QString &v) { return Formatters::nothingToSee(v) ? QStringLiteral("Name is required") : QString(); }, true);
    m_description = field(QStringLiteral("Description"), QStringLiteral("Optional description"), KInputKind::Multiline,
                          isEdit ? t.description : QString(), QStringLiteral("templateDescription"));
    column << m_name << m_description;
    column << section(QStringLiteral("Fee Structures"))
           << BillingUi::text(QStringLiteral("Select which fee structures to include in this template"), 13, BillingUi::kGrey);
    auto *list = new QWidget();
    auto *lc = new QVBoxLayout(list);
    m_structureRows = new QVBoxLayout();
    lc->addLayout(m_structureRows);
    lc->addStretch(1);
    fillStructures();
    auto *scroll = new QScrollArea();
    scroll->setWidgetResizable(true);
    scroll->setMaximumHeight(200);
    scroll->setWidget(list);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { border: 1px solid #E0E0E0; border-radius: 8px; }"));
    m_structureList = scroll;
    QPointer<InvoiceTemplateForm> self(this);
    m_structuresFailed = new LoadFailedView(QStringLiteral("Could not load the fee structures."),
                                            {.form = LoadFailedOptions::Form::Inline,
                                             .button = LoadFailedOptions::Button::Plain,
                                             .objectName = QStringLiteral("templateStructuresFailed"),
                                             .retryName = QStringLiteral("templateStructuresRetry"),
                                             .retryAccessibleName = QStringLiteral("Retry loading the fee structures"),
                                             .onRetry = [self] {
                                                 if (self)
                                                     fireAndForget(self->readStructures(), QStringLiteral("Invoice template form"));
                                             }});
    m_structuresFailed->setVisible(false);
    column << scroll << m_structuresFailed;
    column << section(QStringLiteral("Target Grades (Optional)"))
           << BillingUi::text(QStringLiteral("Leave empty to target all grades"), 13, BillingUi::kGrey);
    auto *chips = new QWidget();
    auto *flow = new KFlowLayout(chips, 8, 8);
    for (int g = 1; g <= 12; ++g) {
        const QString label = QStringLiteral("Grade %1").arg(g);
        auto *b = new QPushButton(label);
        b->setCheckable(true);
        b->setObjectName(QStringLiteral("templateGrade_%1").arg(g));
        b->setAccessibleName(label);
        b->setStyleSheet(QStringLiteral("QPushButton { background: #EEEEEE; color: #424242; border-radius: 14px; padding: 4px 12px; }"
                                        "QPushButton:checked { background: #BBDEFB; color: #0D47A1; font-weight: 600; }"
                                        "QPushButton:focus { border: 2px solid #0D47A1; }"));
        CheckedLabelRoom::keep(b); // its label turns bold when checked
        connect(b, &QPushButton::clicked, this, [this, label](bool on) { setGradeSelected(label, on); });
        flow->addWidget(b);
        m_gradeChips << b;
    }
    column << chips;
    auto *recurringRow = new QWidget();
    auto *rr = new QHBoxLayout(recurringRow);
    rr->setContentsMargins(0, 0, 0, 0);
    rr->addWidget(section(QStringLiteral("Recurring Invoice")), 1);
    m_recurringSwitch = new KSwitch(m_recurring, [this](bool on) { setRecurring(on); }, QStringLiteral("Recurring Invoice"));
    m_recurringSwitch->setObjectName(QStringLiteral("templateRecurring"));
    rr->addWidget(m_recurringSwitch);
    column << recurringRow;
    m_recurrenceRow = new QWidget();
    auto *rc = new QHBoxLayout(m_recurrenceRow);
    rc->setContentsMargins(0, 0, 0, 0);
    m_frequencyBox = new KDropDown({QStringLiteral("monthly"), QStringLiteral("quarterly"), QStringLiteral("term"), QStringLiteral("annually")},
                                   [this](const QString &v) { m_frequency = v; }, m_frequency, QStringLiteral("Frequency"));
    m_frequencyBox->setObjectName(QStringLiteral("templateFrequency"));
    m_day = field(QStringLiteral("Day of Period"), QStringLiteral("1-31"), KInputKind::Number,
                  isEdit ? QString::number(t.recurrenceDay) : QStringLiteral("1"), QStringLiteral("templateDay"),
                  [](const QString &v) {
                      // A day no period has (0, 45, none) would never bill, or bill on a day the backend picks.
                      bool ok = false;
                      const int day = v.trimmed().toInt(&ok);
                      return ok && day >= 1 && day <= 31 ? QString() : QStringLiteral("Must be a day from 1 to 31");
                  });
    rc->addWidget(m_frequencyBox, 1);
    rc->addWidget(m_day, 1);
    column << m_recurrenceRow;
    m_terms = field(QStringLiteral("Payment Terms (Days)"), QStringLiteral("30"), KInputKind::SignedNumber,
                    isEdit ? QString::number(t.paymentTermsDays) : QStringLiteral("30"), QStringLiteral("templateTerms"),
                    [](const QString &v) {
                        if (v.isEmpty())
                            return QStringLiteral("Payment terms is required");
                        static const QRegularExpression whole(QStringLiteral(R"(^\s*[+-]?\d+\s*$)"));
                        return whole.match(v).hasMatch() ? QString() : QStringLiteral("Must be a number");
                    });
    column << m_terms;
    column << section(QStringLiteral("Options"));
    auto option = [&](QCheckBox *&box, const QString &title, const QString &line, bool value, const QString &name) {
        box = new QCheckBox();
        box->setObjectName(name);
        box->setChecked(value);
        column << BillingUi::tickRow(box, title, line);
    };
    option(m_autoEmail, QStringLiteral("Auto Email Invoices"), QStringLiteral("Automatically email invoices to parents when generated"),
           isEdit ? t.autoEmail : true, QStringLiteral("templateAutoEmail"));
    option(m_includeVat, QStringLiteral("Include VAT"), QStringLiteral("Apply VAT to invoice amounts"), isEdit ? t.includeVat : true,
           QStringLiteral("templateIncludeVat"));
    option(m_active, QStringLiteral("Active"), QStringLiteral("Enable this template for automatic generation"), isEdit ? t.isActive : true,
           QStringLiteral("templateActive"));
    auto *buttons = new QWidget();
    // Spans the column, so the stretch puts the buttons at its right; kept at its own width the
    // row stood at the left.
    buttons->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *br = new QHBoxLayout(buttons);
    br->addStretch(1);
    m_cancel = BillingUi::flatButton(QStringLiteral("CANCEL"), BillingUi::kGrey, QStringLiteral("templateCancel"));
    connect(m_cancel, &QPushButton::clicked, this, [self] {
        if (self && !self->m_saving)
            KitModal::close(self);
    });
    br->addWidget(m_cancel);
    KButtonOptions so;
    so.mainAction = true;
    so.onTap = [self] {
        if (self && !self->m_saving)
            fireAndForget(self->saveTemplate(), QStringLiteral("Save template"));
    };
    m_save = new KButton(QStringLiteral("Save Template"), so);
    m_save->setObjectName(QStringLiteral("templateSave"));
    m_save->setAccessibleName(QStringLiteral("Save Template"));
    br->addWidget(m_save);
    column << buttons;

    auto *popup = new CustomPopup(isEdit ? QStringLiteral("Edit Invoice Template") : QStringLiteral("Create Invoice Template"), column, 700);
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(popup);
    refresh();
    // Escape and the close icon ask before a changed template goes unsaved.
    m_opened = fields();
    UnsavedInput::watch(this, [this] { return !m_saving && fields() != m_opened; });
}

// The pop-up's scroll area asks for no more than 36 text lines across and 24 down, whatever its
// content, so the form opened some 390 wide in an 800-wide window, its fields and rows narrow and
// wrapped, and short, scrolling where there was room. It asks for the width it may take and for
// its content's height at that width; the dialog still bounds both by the window.
QSize InvoiceTemplateForm::sizeHint() const {
    const int width = std::min(700, maximumWidth());
    return QSize(width, heightForWidth(width));
}

int InvoiceTemplateForm::heightForWidth(int width) const {
    auto *scroll = findChild<QScrollArea *>();
    auto *bar = findChild<QWidget *>(QStringLiteral("customPopupHeader"));
    QWidget *inner = scroll ? scroll->widget() : nullptr;
    if (!inner || !bar)
        return QWidget::heightForWidth(width);
    const auto heightAt = [](const QWidget *w, int at) { return w->hasHeightForWidth() ? w->heightForWidth(at) : w->sizeHint().height(); };
    const int frame = 2 * scroll->frameWidth();
    // Within the pop-up's own maximum, or the dialog would centre a taller empty box around it.
    const int most = scroll->parentWidget()->maximumHeight();
    return std::min(most, heightAt(bar, width) + heightAt(inner, width - frame) + frame);
}

InvoiceTemplateForm *InvoiceTemplateForm::show(std::optional<InvoiceTemplate> editing, QList<FeeStructure> structures,
                                               std::function<void()> onSaved) {
    auto *form = new InvoiceTemplateForm(std::move(editing), std::move(structures), std::move(onSaved));
    KitModal::Options o;
    o.dismissible = false;
    o.escapeCloses = true; // as "CANCEL", but not while saving
    o.maxWidth = 700;
    fireAndForget(KitModal::show(form, o), QStringLiteral("Invoice template form"));
    return form;
}

void InvoiceTemplateForm::fillStructures() {
    m_structureBoxes.clear();
    while (QLayoutItem *item = m_structureRows->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    for (const FeeStructure &s : m_structures) {
        auto *box = new QCheckBox();
        box->setObjectName(QStringLiteral("templateStructure_%1").arg(s.feeStructureId));
        box->setChecked(m_structureIds.contains(s.feeStructureId));
        const qint64 id = s.feeStructureId;
        connect(box, &QCheckBox::toggled, this, [this, id](bool on) { setStructureSelected(id, on); });
        QString line = BillingRules::plainRand(s.amount) + QStringLiteral(" - ") + s.description;
        m_structureRows->addWidget(BillingUi::tickRow(box, s.name.isNull() ? QStringLiteral("Unnamed") : s.name, line));
        m_structureBoxes << qMakePair(id, box);
    }
}

void InvoiceTemplateForm::setStructuresUnread(std::function<void(const QList<FeeStructure> &)> onRead) {
    m_onStructuresRead = std::move(onRead);
    m_structureList->setVisible(false);
    m_structuresFailed->setVisible(true);
}

QCoro::Task<> InvoiceTemplateForm::readStructures() {
    QPointer alive(this);
    if (m_readingStructures)
        co_return;
    m_readingStructures = true;
    QList<FeeStructure> read;
    QString failure;
    try {
        read = BillingReplies::records<FeeStructure>(co_await services::FeesService::instance().getFeeStructures());
    } catch (const std::exception &e) {
        failure = FeesException::shownText(e);
    }
    if (!alive)
        co_return;
    m_readingStructures = false;
    if (!failure.isNull()) {
        BillingNotice::show(QStringLiteral("Error loading data: ") + failure, true);
        co_return;
    }
    m_structures = read;
    fillStructures();
    // The new rows come last in the focus chain: Tab reaches them where the list stands, before the grades.
    if (!m_gradeChips.isEmpty()) {
        QWidget *before = m_gradeChips.first()->previousInFocusChain();
        for (const auto &[id, box] : std::as_const(m_structureBoxes)) {
            QWidget::setTabOrder(before, box);
            before = box;
        }
    }
    m_structuresFailed->setVisible(false);
    m_structureList->setVisible(true);
    refresh();
    if (const auto onRead = m_onStructuresRead)
        onRead(read);
}

void InvoiceTemplateForm::setStructureSelected(qint64 id, bool on) {
    if (BillingRules::setChosen(m_structureIds, id, on))
        refresh();
}

void InvoiceTemplateForm::setGradeSelected(const QString &grade, bool on) {
    if (BillingRules::setChosen(m_grades, grade, on))
        refresh();
}

void InvoiceTemplateForm::setRecurring(bool on) {
    m_recurring = on;
    refresh();
}

void InvoiceTemplateForm::setFrequency(const QString &frequency) {
    m_frequency = frequency;
    m_frequencyBox->setValue(frequency);
}

void InvoiceTemplateForm::refresh() {
    for (const auto &[id, box] : m_structureBoxes) {
        const QSignalBlocker block(box);
        box->setChecked(m_structureIds.contains(id));
    }
    for (QPushButton *b : m_gradeChips)
        b->setChecked(m_grades.contains(b->text()));
    m_recurringSwitch->setValue(m_recurring);
    m_recurrenceRow->setVisible(m_recurring);
    m_save->setText(m_saving ? QStringLiteral("Saving...") : QStringLiteral("Save Template"));
    m_save->setDisabledState(m_saving);
    m_cancel->setEnabled(!m_saving);
    KitModal::setBusy(this, m_saving);
}

Json InvoiceTemplateForm::fields() const {
    Json f = Json::object();
    f["template_id"] = m_editing ? QString::number(m_editing->templateId) : QStringLiteral("");
    f["name"] = m_name->text();
    f["description"] = m_description->text();
    QStringList ids;
    for (qint64 id : m_structureIds)
        ids << QString::number(id);
    f["fee_structure_ids"] = QStringLiteral("[") + ids.join(QLatin1Char(',')) + QStringLiteral("]");
    if (m_grades.isEmpty())
        f["target_grades"] = Json();
    else
        f["target_grades"] = dumpJsonText(BillingRules::gradeArray(m_grades));
    f["is_recurring"] = m_recurring ? "1" : "0";
    f["recurrence_frequency"] = m_recurring ? Json(m_frequency) : Json();
    f["recurrence_day"] = m_recurring ? Json(m_day->text()) : Json();
    f["payment_terms_days"] = m_terms->text();
    f["auto_email"] = m_autoEmail->isChecked() ? "1" : "0";
    f["include_vat"] = m_includeVat->isChecked() ? "1" : "0";
    f["is_active"] = m_active->isChecked() ? "1" : "0";
    return f;
}

QCoro::Task<> InvoiceTemplateForm::saveTemplate() {
    QPointer alive(this);
    if (m_saving)
        co_return;
    // Left open through a sign-out or a change of school: the last school's fee structures (and
    // template) are not saved under the next one, and the form goes.
    if (!m_openedFor.stillHere()) {
        KitModal::close(this);
        co_return;
    }
    m_name->markChecked();
    m_terms->markChecked();
    QList<KTextField *> checked{m_name, m_terms};
    if (m_recurring) { // the day is sent only for a recurring template
        m_day->markChecked();
        checked << m_day;
    }
    if (!KTextField::validateForm(checked))
        co_return;
    if (m_structureIds.isEmpty()) {
        const QString problem = QStringLiteral("Please select at least one fee structure");
        BillingNotice::show(problem, true);
        // The structures are chosen by their ticks: the first takes the keyboard and says why.
        if (!m_structureBoxes.isEmpty())
            KitKeyboard::toRefusedField(m_structureBoxes.first().second, problem);
        co_return;
    }
    m_saving = true;
    refresh();
    Json f = fields();
    QString failure;
    bool unknown = false, shown = false;
    try {
        co_await services::FeesService::instance().createInvoiceTemplate(std::move(f));
    } catch (const std::exception &e) {
        failure = FeesException::shownText(e);
        unknown = FeesException::outcomeUnknownOf(e);
        shown = FeesException::refusalShownOf(e);
    }
    if (!alive)
        co_return;
    m_saving = false;
    refresh();
    if (!m_openedFor.stillHere()) {
        KitModal::close(this); // told to no other session, nor under another school
        co_return;
    }
    if (unknown) {
        // No reply in time is no plain failure: the template may exist, and saving again would add it
        // twice. The list behind is read again to show whether it was saved.
        BillingNotice::show(GatewayReply::stillRunningText(QStringLiteral("saving the template")), true);
        const std::function<void()> onSaved = m_onSaved;
        if (onSaved)
            onSaved();
        co_return;
    }
    if (!failure.isNull()) {
        if (!shown) // a reason the gateway has shown is not said a second time
            BillingNotice::show(QStringLiteral("Error saving template: ") + failure, true);
        co_return;
    }
    BillingNotice::show(m_editing ? QStringLiteral("Template updated successfully") : QStringLiteral("Template created successfully"), false);
    const std::function<void()> onSaved = m_onSaved;
    if (onSaved)
        onSaved();
    KitModal::close(this);
}
