#include "going_home_view.h"

#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "controllers/identity/parents_controller.h"
#include "controllers/home/parent_child_options.h"
#include "core/async.h"
#include "core/console.h"
#include "core/di.h"
#include "core/secret_mask.h"
#include "ui/navigator.h"
#include "views/home/panels/home_panel_ui.h"
#include "views/home/panels/panel_dialog_box.h"
#include "widgets/buttons/k_button.h"
#include "widgets/qr/k_qr_code.h"
#include "widgets/style/material_icons.h"
#include "widgets/text/kit_text.h"
#include "widgets/style/app_style.h"

namespace going_home_view_detail {
// A code drawn at 200 logical pixels scans from a phone held to the screen; the quiet zone is
// part of the square.
constexpr int kQrSide = 200;

KQrCode *qr(const QString &code, QWidget *parent) {
    auto *q = new KQrCode(code, parent);
    q->setObjectName(QStringLiteral("goingHomeQr"));
    q->setAccessibleName(QStringLiteral("Going Home QR Code"));
    q->setFixedSize(kQrSide, kQrSide);
    return q;
}

KButton *closeButton(QWidget *parent) {
    KButtonOptions o;
    o.onTap = [parent] { Navigator::instance().backFrom(parent); };
    auto *b = new KButton(QStringLiteral("Close"), o, parent);
    b->setObjectName(QStringLiteral("goingHomeClose"));
    b->setAccessibleName(QStringLiteral("Close"));
    return b;
}

void show(QWidget *dialog, const QString &name) {
    DialogOptions o;
    o.name = name;
    fireAndForget(Navigator::instance().showDialog(dialog, o), name);
}

// A stored id that is not a number reads as 0: a code naming learner 0 calls nobody at the gate.
bool hasValidId(const GoingHomeLearner &l) { return l.id > 0; }

void sayNoValidId() {
    HomePanelUi::snackError(QStringLiteral("Error"), QStringLiteral("This learner's record has no valid learner id."));
}

// What both QR dialogs open with: the box named after its title and as wide as asked, the title
// (wrapped where it is long), the code and its caption. The rest goes into the layout returned.
QVBoxLayout *qrDialogHead(PanelDialogBox *box, const QString &objectName, const QString &titleText, int width, bool wrapTitle,
                          const QString &code) {
    box->setObjectName(objectName);
    box->setAccessibleName(titleText);
    box->setFixedWidth(width);
    auto *l = new QVBoxLayout(box);
    l->setContentsMargins(20, 20, 20, 16);
    auto *title = new QLabel(titleText, box);
    if (wrapTitle)
        title->setWordWrap(true);
    title->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: bold;"));
    l->addWidget(title);
    l->addWidget(qr(code, box), 0, Qt::AlignHCenter);
    auto *caption = new QLabel(QStringLiteral("Scan this code for access Control"), box);
    caption->setAlignment(Qt::AlignCenter);
    l->addWidget(caption);
    return l;
}
} // namespace going_home_view_detail

QWidget *GoingHomeDialogs::singleDialog(const QString &code, const GoingHomeLearner &learner, const QString &reason) {
    using namespace going_home_view_detail;
    auto *box = new PanelDialogBox;
    QVBoxLayout *l = qrDialogHead(box, QStringLiteral("goingHomeQrDialog"), QStringLiteral("Going Home QR Code"), 340, false, code);
    auto *details = new QLabel(box);
    details->setObjectName(QStringLiteral("goingHomeDetails"));
    details->setAlignment(Qt::AlignCenter);
    KitText::setSelectableText(details, QStringLiteral("Learner: ") + learner.name + QStringLiteral(" \n Reason: ") + reason +
                                            QStringLiteral(" \n QR Data: ") + code);
    details->setStyleSheet(QStringLiteral("font-size: 10px;"));
    l->addWidget(details);
    l->addWidget(closeButton(box));
    return box;
}

QWidget *GoingHomeDialogs::allDialog(const QString &code, const QList<GoingHomeLearner> &learners, const QString &reason) {
    using namespace going_home_view_detail;
    auto *box = new PanelDialogBox;
    QVBoxLayout *l = qrDialogHead(box, QStringLiteral("goingHomeAllQrDialog"), QStringLiteral("Going Home QR Code - All Learners"), 360,
                                  true, code);
    auto *count = new QLabel(QStringLiteral("All Learners (%1)\nReason: ").arg(learners.size()) + reason, box);
    count->setTextFormat(Qt::PlainText);
    count->setObjectName(QStringLiteral("goingHomeCount"));
    count->setAlignment(Qt::AlignCenter);
    count->setStyleSheet(QStringLiteral("font-size: 14px;"));
    l->addWidget(count);
    auto *scroll = new QScrollArea(box);
    scroll->setFixedHeight(100);
    scroll->setWidgetResizable(true);
    auto *names = new QWidget;
    auto *nl = new QVBoxLayout(names);
    for (const GoingHomeLearner &c : learners) {
        auto *n = new QLabel(QStringLiteral("• ") + c.name, names);
        n->setTextFormat(Qt::PlainText);
        n->setStyleSheet(QStringLiteral("font-size: 12px;"));
        nl->addWidget(n);
    }
    nl->addStretch(1);
    scroll->setWidget(names);
    l->addWidget(scroll);
    l->addWidget(closeButton(box));
    return box;
}

void GoingHomeView::showGoingHomeQRCode(const GoingHomeLearner &learner, const QString &parentId) {
    if (!going_home_view_detail::hasValidId(learner)) {
        going_home_view_detail::sayNoValidId();
        return;
    }
    const QString code = GoingHomeCodes::generateGoingHomeQrCode(learner.id, parentId);
    going_home_view_detail::show(GoingHomeDialogs::singleDialog(code, learner, QStringLiteral("Going Home")),
                                 QStringLiteral("Going Home QR Code"));
}

void GoingHomeView::showAllLearnersQRCode(const QList<GoingHomeLearner> &learners, const QString &parentId) {
    // The code and the dialog's list hold the same children: those the gate can call.
    QList<GoingHomeLearner> callable;
    QList<qint64> ids;
    for (const GoingHomeLearner &l : learners)
        if (going_home_view_detail::hasValidId(l)) {
            callable.append(l);
            ids.append(l.id);
        }
    if (callable.isEmpty()) {
        going_home_view_detail::sayNoValidId();
        return;
    }
    const QString code = GoingHomeCodes::generateMultipleLearnersGoingHomeQrCode(ids, parentId);
    // The code lets the children out at the gate: the console notes it was made, not what it holds.
    Console::line(QStringLiteral("Generated QR code data: ") + QString::fromLatin1(SecretMask::kMask));
    going_home_view_detail::show(GoingHomeDialogs::allDialog(code, callable, QStringLiteral("Going Home")),
                                 QStringLiteral("Going Home QR Code - All Learners"));
}

GoingHomeView::GoingHomeView(qint64 learnerId, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("goingHomeView"));
    setMinimumHeight(500);
    auto *parents = Di::tryFind<ParentsController>();
    const ParentsDetailsModel record = parents ? parents->parentRecord.get() : ParentsDetailsModel{};
    m_children = GoingHomeCodes::childrenOf(record);
    const QString link = ParentChildOptions::linkedParentId();
    m_parentId = link.isNull() ? QStringLiteral("") : link;
    m_current = GoingHomeCodes::currentLearnerName(record, learnerId);

    auto *l = new QVBoxLayout(this);
    auto *heading = new QLabel(QStringLiteral("Going Home"), this);
    heading->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: bold;"));
    l->addWidget(heading);
    auto *current = new QLabel(QStringLiteral("Current Learner: ") + m_current, this);
    current->setTextFormat(Qt::PlainText);
    current->setObjectName(QStringLiteral("goingHomeCurrent"));
    current->setStyleSheet(QStringLiteral("font-size: 14px; color: %1;").arg(KitColors::mutedText.name()));
    l->addWidget(current);
    const QList<GoingHomeLearner> children = m_children;
    const QString parentId = m_parentId;
    if (children.size() >= 2) {
        KButtonOptions o;
        o.icon = MaterialIcons::checkCircle;
        o.onTap = [children, parentId] { showAllLearnersQRCode(children, parentId); };
        auto *all = new KButton(QStringLiteral("Select All Learners"), o, this);
        all->setObjectName(QStringLiteral("selectAllLearners"));
        all->setAccessibleName(QStringLiteral("Select All Learners"));
        l->addWidget(all);
    }
    auto *box = new QFrame(this);
    box->setObjectName(QStringLiteral("goingHomeBox"));
    box->setStyleSheet(QStringLiteral("#goingHomeBox { border: 1px solid #BDBDBD; border-radius: 8px; }"));
    auto *bl = new QVBoxLayout(box);
    auto *caption = new QLabel(children.size() < 2 ? QStringLiteral("Select Learner:") : QStringLiteral("Or Select Individual Learner:"), box);
    caption->setObjectName(QStringLiteral("goingHomeCaption"));
    caption->setStyleSheet(QStringLiteral("font-weight: bold;"));
    bl->addWidget(caption);
    if (children.isEmpty()) {
        auto *row = new QHBoxLayout;
        row->addWidget(MaterialIcons::label(MaterialIcons::info, 20, Qt::gray, box));
        auto *none = new QLabel(QStringLiteral("No learners found"), box);
        none->setObjectName(QStringLiteral("noLearnersFound"));
        row->addWidget(none, 1);
        bl->addLayout(row);
        // The box fills the view: the notice stays under its caption rather than far below it,
        // out of sight in a small window.
        bl->addStretch(1);
    } else {
        auto *scroll = new QScrollArea(box);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        auto *rows = new QWidget;
        auto *rl = new QVBoxLayout(rows);
        for (int i = 0; i < children.size(); ++i) {
            if (i > 0) {
                auto *line = new QFrame(rows);
                line->setFrameShape(QFrame::HLine);
                line->setStyleSheet(QStringLiteral("color: #E0E0E0;"));
                rl->addWidget(line);
            }
            auto *row = new QHBoxLayout;
            row->addWidget(KitText::plainLabel(children[i].name, rows), 1);
            KButtonOptions o;
            const GoingHomeLearner child = children[i];
            o.onTap = [child, parentId] { showGoingHomeQRCode(child, parentId); };
            o.width = 100;
            auto *select = new KButton(QStringLiteral("Select"), o, rows);
            select->setObjectName(QStringLiteral("goingHomeSelect"));
            select->setAccessibleName(QStringLiteral("Select ") + child.name);
            row->addWidget(select);
            rl->addLayout(row);
        }
        rl->addStretch(1);
        scroll->setWidget(rows);
        bl->addWidget(scroll, 1);
    }
    l->addWidget(box, 1);
}
