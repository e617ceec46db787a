#include "views/classroom/permission_slip_page.h"

#include <QCheckBox>
#include <QFrame>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QVBoxLayout>

#include "controllers/classroom/permission_slip.h"
#include "controllers/learners/class_controller.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/di.h"
#include "routes/page_registry.h"
#include "ui/navigator.h"
#include "views/classroom/classroom_ui.h"
#include "widgets/builders/custom_app_bar.h"
#include "widgets/kit_keyboard.h"
#include "widgets/text/kit_text.h"
#include "widgets/toasts/form_checks.h"

namespace permission_slip_page_detail {
const PageRegistry::Add page(QStringLiteral("/permissionSlipPage"), [](const RouteCtx &) { return new PermissionSlipPage(); });

QLineEdit *field(const QString &hint, const QString &name) {
    auto *f = new QLineEdit;
    f->setObjectName(name);
    f->setPlaceholderText(hint);
    f->setAccessibleName(hint);
    f->setMinimumHeight(40);
    KitText::keepOneLine(f); // a pasted line break would reach the parents' message
    // Enter goes on to the next field, and in the last one presses Add.
    QObject::connect(f, &QLineEdit::returnPressed, f, [f] { KitKeyboard::submitFrom(f); });
    return f;
}

// The request runs after the page has gone: its outcome is shown over the class page. A slip
// that is not confirmed is kept for the next opening (PermissionSlip::keepUnsent). Its outcome is
// told, the learners put back and the class read again only while the same session is at the same
// school: after a sign-out, or at another school, the learners with these ids are not the ones it
// was sent for, and a reload would replace the list shown there.
QCoro::Task<> sendSlip(PermissionSlip::Slip slip, QMap<QString, StatusSnapshot> snapshots) {
    PermissionSlip::SettleTexts texts;
    texts.processed = QStringLiteral("Permission slip processed");
    texts.failed = QStringLiteral("Failed to process permission slip - status reverted");
    texts.error = QStringLiteral("Error processing permission slip - status reverted");
    texts.errorArgb = 0xFFB00020;
    texts.doneLine = QStringLiteral("✅ Permission slip API completed successfully");
    co_await PermissionSlip::sendAndSettle(std::move(slip), std::move(snapshots), std::move(texts));
}
} // namespace permission_slip_page_detail

PermissionSlipPage::PermissionSlipPage(QWidget *parent) : QWidget(parent), m_openedBy(PermissionSlip::currentSender()) {
    using namespace permission_slip_page_detail;
    setObjectName(QStringLiteral("permissionSlipPage"));
    const QTime now = Clock::now().time();
    m_opened = QTime(now.hour(), now.minute());
    auto *classes = Di::tryFind<ClassController>();
    Console::line(QStringLiteral("📋 PERMISSION SLIP: Page initialized"));
    Console::line(QStringLiteral("📋 PERMISSION SLIP: Current route: ") + Navigator::instance().currentRoute());
    Console::line(QStringLiteral("📋 PERMISSION SLIP: Selected learners: ") +
                  QString::number(classes ? classes->selectedLearners.get().size() : 0));

    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setSpacing(10);
    m_reason = field(QStringLiteral("Reason"), QStringLiteral("slipReason"));
    col->addWidget(m_reason);
    auto box = [this, col](const QString &label, QLineEdit *target, QList<QCheckBox *> &group) {
        auto *b = new QCheckBox(label);
        b->setObjectName(QStringLiteral("preset ") + label);
        b->setAccessibleName(label);
        b->setFocusPolicy(Qt::StrongFocus);
        connect(b, &QCheckBox::clicked, this, [this, target, label] {
            target->setText(label);
            syncBoxes();
        });
        group << b;
        col->addWidget(b);
    };
    box(QString::fromUtf8(PermissionSlip::kNeedToGo), m_reason, m_reasonBoxes);
    col->addWidget(ClassroomUi::divider());
    m_where = field(QStringLiteral("Where"), QStringLiteral("slipWhere"));
    col->addWidget(m_where);
    for (const QString &preset : PermissionSlip::pagePresets(PermissionSlip::selectedSchoolId()))
        box(preset, m_where, m_whereBoxes);
    col->addWidget(ClassroomUi::divider());
    QPushButton *addButton = ClassroomUi::button(QStringLiteral("Add"), QStringLiteral("slipAdd"), ClassroomUi::kBrand, [this] { add(); });
    KitKeyboard::setMainButton(addButton); // Enter in Reason goes on to Where, Enter in Where adds
    col->addWidget(addButton);
    col->addStretch(1);
    connect(m_reason, &QLineEdit::textChanged, this, &PermissionSlipPage::syncBoxes);
    connect(m_where, &QLineEdit::textChanged, this, &PermissionSlipPage::syncBoxes);
    m_learners = classes ? classes->selectedLearners.get() : QList<LearnersModal>();
    if (const auto kept = PermissionSlip::takeUnsent(m_learners)) {
        m_reason->setText(kept->reason);
        m_where->setText(kept->where);
    }
    syncBoxes();

    CustomAppBarOptions o;
    o.children = QList<QWidget *>{body};
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new CustomAppBar(QStringLiteral("Permission Slip"), std::move(o), this));
}

PermissionSlipPage::~PermissionSlipPage() {
    // Left without Add (which empties the fields): what was typed waits for the next opening,
    // unless another slip that was not recorded waits already.
    const QString reason = m_reason->text().trimmed();
    const QString where = m_where->text().trimmed();
    if ((reason.isEmpty() && where.isEmpty()) || PermissionSlip::holdsUnsent())
        return;
    PermissionSlip::Slip slip;
    slip.learners = PermissionSlip::withIds(m_learners);
    slip.reason = reason;
    slip.where = where;
    PermissionSlip::keepUnsent(slip, m_openedBy);
}

void PermissionSlipPage::syncBoxes() {
    for (QCheckBox *b : m_reasonBoxes)
        b->setChecked(m_reason->text() == b->text());
    for (QCheckBox *b : m_whereBoxes)
        b->setChecked(m_where->text() == b->text());
}

void PermissionSlipPage::add() {
    using namespace permission_slip_page_detail;
    const FormChecks::RequiredFields required{{m_reason, QStringLiteral("Please add a reason.")},
                                              {m_where, QStringLiteral("Please add a <where thing >.")}};
    if (!FormChecks::errorsValidate(required, true, this))
        return;
    auto *classes = Di::tryFind<ClassController>();
    const QList<LearnersModal> selected =
        PermissionSlip::asListedNow(classes ? classes->selectedLearners.get() : QList<LearnersModal>());
    if (const std::optional<QString> refused = PermissionSlip::refusal(selected, true)) {
        PermissionSlip::showRefusal(*refused);
        return;
    }
    PermissionSlip::Slip slip;
    slip.learners = selected;
    slip.reason = m_reason->text().trimmed();
    slip.where = m_where->text().trimmed();
    slip.startTime = PermissionSlip::slipTime(Clock::now().date(), m_opened);
    slip.alertTime = slip.startTime;
    const QMap<QString, StatusSnapshot> snapshots = PermissionSlip::markOnSlip(slip);
    m_reason->clear();
    m_where->clear();
    if (classes)
        classes->update();
    Console::line(QStringLiteral("🚀 PERMISSION SLIP: Navigating back to class management"));
    Console::line(QStringLiteral("🚀 PERMISSION SLIP: Current route: ") + Navigator::instance().currentRoute());
    fireAndForget(Navigator::instance().offNamed(QStringLiteral("/ClassManagementPage")), QStringLiteral("class management"));
    fireAndForget(sendSlip(slip, snapshots), QStringLiteral("permission slip"));
}
