#include "learner_list_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "models/dashboard/section_values.h"
#include "views/dashboard/dashboard_parts.h"
#include "widgets/kit_modal.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"
#include "widgets/text/kit_text.h"

namespace learner_list_dialog_detail {
QToolButton *iconButton(const char *icon, const QString &tip, const QColor &color, QWidget *parent, const QString &name) {
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setIcon(MaterialIcons::icon(DashboardParts::icon(icon), color));
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::StrongFocus);
    return b;
}
} // namespace learner_list_dialog_detail

QString LearnerListDialog::learnerId(const Json &entry) { return SectionValues::textAt(entry, "learner_id", QString()); }

LearnerListDialog::LearnerListDialog(const QString &title, const Json &learners, const QColor &color, LearnerAction onViewDetails,
                                     LearnerAction onInputMarks, QWidget *parent)
    : QWidget(parent) {
    using namespace learner_list_dialog_detail;
    using SectionValues::textAt;
    setObjectName(QStringLiteral("learnerListDialog"));
    const Json list = learners.is_array() ? learners : Json::array();
    setFixedSize(560, 600);
    auto *column = new QVBoxLayout(this);
    auto *head = new QHBoxLayout;
    head->addWidget(MaterialIcons::label(DashboardParts::icon("people"), 24, color, this));
    m_title = KitText::plainLabel(title + QStringLiteral(" Learners (") + QString::number(qint64(list.size())) + QLatin1Char(')'), this);
    m_title->setObjectName(QStringLiteral("learnerListTitle"));
    m_title->setStyleSheet(QStringLiteral("font-weight: 700; font-size: 17px;"));
    head->addWidget(m_title, 1);
    auto *close = iconButton("close", QStringLiteral("Close"), QColor(0x616161), this, QStringLiteral("learnerListClose"));
    connect(close, &QToolButton::clicked, this, [this] { KitModal::close(this); });
    head->addWidget(close);
    column->addLayout(head);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *body = new QWidget(scroll);
    auto *rows = new QVBoxLayout(body);
    const QString null = QStringLiteral("null");
    for (const Json &entry : list) {
        QFrame *card = DashboardParts::card(body, QStringLiteral("learnerCard"));
        auto *h = new QHBoxLayout;
        DashboardParts::column(card)->addLayout(h);
        h->addWidget(DashboardParts::avatar(textAt(entry, "grade", QStringLiteral("?")), color, KitColors::withAlpha(color, 0.15), card));
        auto *texts = new QVBoxLayout;
        texts->addWidget(DashboardParts::text(textAt(entry, "full_name", QStringLiteral("Unknown")), card,
                                              QStringLiteral("font-weight: 600;"), QStringLiteral("learnerName")));
        const Json &average = SectionValues::at(entry, "average_mark");
        const QString subtitle = !average.is_null()
                                     ? QStringLiteral("Average: ") + SectionValues::text(average, null) + QStringLiteral("% • ") +
                                           textAt(entry, "total_assessments", null) + QStringLiteral(" assessments")
                                     : QStringLiteral("Completed: ") + textAt(entry, "completed_assessments", null) +
                                           QStringLiteral(" • Missing: ") + textAt(entry, "missing_assessments", null);
        texts->addWidget(DashboardParts::text(subtitle, card, QStringLiteral("color: #757575;"), QStringLiteral("learnerSubtitle")));
        h->addLayout(texts, 1);
        if (!average.is_null()) {
            const QColor mark = SectionValues::markColor(average);
            h->addWidget(DashboardParts::badge(SectionValues::text(average, null) + QLatin1Char('%'), KitColors::withAlpha(mark, 0.15),
                                               mark, card, QStringLiteral("markChip")));
        }
        const QString id = learnerId(entry);
        const Json &missing = SectionValues::at(entry, "missing_assessments");
        if (!missing.is_null() && SectionValues::real(missing) > 0) {
            auto *input = iconButton("edit", QStringLiteral("Input Marks"), QColor(0xF57C00), card, QStringLiteral("inputMarks"));
            connect(input, &QToolButton::clicked, this, [this, id, onInputMarks] {
                KitModal::close(this);
                if (onInputMarks)
                    onInputMarks(id);
            });
            h->addWidget(input);
        }
        auto *view = iconButton("visibility", QStringLiteral("View Details"), QColor(0x1976D2), card, QStringLiteral("viewDetails"));
        connect(view, &QToolButton::clicked, this, [id, onViewDetails] {
            if (onViewDetails)
                onViewDetails(id);
        });
        h->addWidget(view);
        rows->addWidget(card);
    }
    rows->addStretch();
    scroll->setWidget(body);
    column->addWidget(scroll, 1);
}

QCoro::Task<> LearnerListDialog::open(QString title, Json learners, QColor color, LearnerAction onViewDetails,
                                      LearnerAction onInputMarks) {
    auto *dialog = new LearnerListDialog(title, learners, color, std::move(onViewDetails), std::move(onInputMarks));
    KitModal::Options o;
    o.escapeCloses = true;
    co_await KitModal::show(dialog, o);
}
