#include "views/chat/reports_admin_page.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <memory>

#include "controllers/channels/channel_controller.h"
#include "controllers/chat/chat_roles.h"
#include "controllers/identity/user_controller.h"
#include "core/async.h"
#include "core/console.h"
#include "core/di.h"
#include "routes/page_registry.h"
#include "services/chat/chat_moderation_service.h"
#include "utils/http_service.h"
#include "utils/gateway/sent_for.h"
#include "utils/offline_write_queue.h"
#include "views/chat/chat_ui.h"
#include "widgets/buttons/k_button.h"
#include "widgets/kit_accessibility.h"
#include "widgets/kit_keyboard.h"
#include "widgets/builders/custom_app_bar.h"
#include "widgets/static/load_failed_view.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"
#include "widgets/utils/card_blocks.h"
#include "controllers/home/menu_access.h"
#include "l10n/app_localizations.h"

namespace reports_admin_page_detail {
const PageRegistry::Add page(QStringLiteral("/admin/reports"), [](const RouteCtx &) { return new ReportsAdminPage(); });

int schoolId() {
    auto *c = Di::tryFind<ChannelController>();
    const QString id = c ? c->selectedChannel.get().ChannelID : QString();
    return (id.isEmpty() ? QStringLiteral("0") : id).toInt();
}
int userId() {
    auto *u = Di::tryFind<UserController>();
    const QString id = u ? u->sessionUser.get().id : QString();
    return (id.isEmpty() ? QStringLiteral("0") : id).toInt();
}
QWidget *box(const QString &title, const QString &text, const QString &background, const QString &name) {
    auto *w = new QWidget;
    w->setObjectName(name);
    w->setAttribute(Qt::WA_StyledBackground, true);
    w->setStyleSheet(QStringLiteral("#%1{background:%2;border-radius:6px;}").arg(name, background));
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(10, 8, 10, 8);
    l->addWidget(ChatUi::label(title, 13, QColor::fromRgba(0xFF212121), 700));
    // Long words break over lines rather than widening the card (and its buttons) past the window.
    auto *t = ChatUi::wrapping(text, 13, QColor::fromRgba(0xFF212121));
    t->setObjectName(name + QStringLiteral("Text"));
    l->addWidget(t);
    return w;
}
QWidget *infoRow(const QString &label, const QString &value) {
    auto *row = new QWidget;
    auto *l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    auto *k = ChatUi::label(label + QLatin1Char(':'), 13, ChatUi::grey, 600);
    k->setFixedWidth(110);
    l->addWidget(k, 0, Qt::AlignTop);
    auto *v = ChatUi::wrapping(value, 13, QColor::fromRgba(0xFF212121));
    v->setObjectName(QStringLiteral("infoValue"));
    l->addWidget(v, 1);
    row->setAccessibleName(label + QStringLiteral(": ") + value);
    return row;
}
} // namespace reports_admin_page_detail

ReportsAdminPage::ReportsAdminPage(QWidget *parent) : QWidget(parent) {
    using namespace reports_admin_page_detail;
    setObjectName(QStringLiteral("reportsAdminPage"));
    auto *c = Di::tryFind<ChannelController>();
    m_allowed = ChatRoles::isSchoolAdmin(c ? c->selectedChannel.get().roleId : QString());
    QList<QWidget *> children;
    if (!m_allowed) {
        // In the language in force, as the notice of any other page the role may not open.
        auto *notice = ChatUi::emptyState(0xe897 /* lock */, ChatUi::grey, AppLocalizations::of().permissionNeeded(),
                                          MenuAccess::permissionMessage({QStringLiteral("Admin")}));
        notice->setObjectName(QStringLiteral("permissionNotice"));
        children << notice;
    } else {
        auto *bar = new QWidget;
        bar->setObjectName(QStringLiteral("statusFilter"));
        auto *bl = new QHBoxLayout(bar);
        bl->addWidget(ChatUi::label(QStringLiteral("Status:"), 14, QColor::fromRgba(0xFF212121), 600));
        m_filter = new QButtonGroup(this);
        m_filter->setExclusive(true);
        struct Entry {
            const char *value, *label;
            char16_t icon;
        };
        for (const Entry &e : {Entry{"pending", "Pending", 0xf1bb /* pending_actions */}, Entry{"resolved", "Resolved", MaterialIcons::checkCircle},
                               Entry{"all", "All", 0xe896 /* list */}}) {
            auto *b = new QPushButton(MaterialIcons::icon(e.icon, ChatUi::blue, 16), QString::fromLatin1(e.label));
            b->setCheckable(true);
            b->setChecked(QLatin1String(e.value) == selectedStatus.get());
            b->setObjectName(QStringLiteral("filter_") + QString::fromLatin1(e.value));
            b->setAccessibleName(QString::fromLatin1(e.label));
            b->setStyleSheet(QStringLiteral("QPushButton{border:1px solid #3279B6;padding:6px 12px;background:white;}"
                                            "QPushButton:checked{background:#E3F2FD;font-weight:600;}"));
            const QString value = QString::fromLatin1(e.value);
            connect(b, &QPushButton::clicked, this, [this, value] { chooseStatus(value); });
            m_filter->addButton(b);
            bl->addWidget(b);
        }
        bl->addStretch();
        children << bar;
        m_stack = new QStackedWidget;
        m_stack->addWidget(ChatUi::spinner());
        m_empty = new QWidget;
        m_stack->addWidget(m_empty);
        auto *list = new QWidget;
        m_cards = new QVBoxLayout(list);
        m_cards->setContentsMargins(0, 0, 0, 0);
        m_cards->setSpacing(12);
        m_stack->addWidget(list);
        m_batched = new BatchedCards(m_cards);
        // A list that could not be read is said, with Retry, rather than shown as no reports.
        m_stack->addWidget(new LoadFailedView(QStringLiteral("Could not load the reports. Please try again."),
                                              {.objectName = QStringLiteral("reportsLoadFailed"),
                                               .retryName = QStringLiteral("reportsRetry"),
                                               .onRetry = [self = QPointer<ReportsAdminPage>(this)] {
                                                   if (self)
                                                       fireAndForget(self->loadReports(), QStringLiteral("chat reports retry"));
                                               },
                                               .icon = true,
                                               .fill = true}));
        m_stack->setMinimumHeight(300);
        m_keyboard = KeyboardKeeper(m_stack);
        children << m_stack;
    }
    CustomAppBarOptions o;
    o.showOptionsMenu = true;
    o.children = children;
    auto *frame = new CustomAppBar(QStringLiteral("Chat Reports"), o, this);
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(frame);
    if (!m_allowed)
        return;
    connect(&reports, &Notifier::changed, this, &ReportsAdminPage::rebuildList);
    connect(&isLoading, &Notifier::changed, this, &ReportsAdminPage::rebuildList);
    connect(&selectedStatus, &Notifier::changed, this, &ReportsAdminPage::rebuildList);
    rebuildList();
    fireAndForget(loadReports(), QStringLiteral("chat reports"));
}

void ReportsAdminPage::chooseStatus(const QString &status) {
    if (!m_allowed)
        return;
    selectedStatus.set(status);
    for (QAbstractButton *b : m_filter->buttons())
        b->setChecked(b->objectName() == QStringLiteral("filter_") + status);
    fireAndForget(loadReports(), QStringLiteral("chat reports"));
}

QCoro::Task<> ReportsAdminPage::loadReports() {
    QPointer<ReportsAdminPage> alive(this);
    if (!m_allowed)
        co_return;
    const quint64 asked = ++m_reportsAsked;
    const SentFor askedFor = SentFor::now();
    isLoading.set(true);
    try {
        auto list = co_await ChatModerationService::getReports(reports_admin_page_detail::schoolId(), selectedStatus.get());
        if (!alive || asked != m_reportsAsked)
            co_return; // another status was chosen meanwhile: its reply decides
        // The reports of the school left (or of a session ended) are not shown, nor decided, here.
        if (!askedFor.stillHere())
            list.reset();
        m_loadFailed = !list;
        if (list) {
            m_listedFor = askedFor;
            // A resolution or dismissal the offline queue still holds keeps its report waiting
            // without buttons, until it has gone (or was discarded).
            m_decidedOffline.clear();
            for (const QString &id : IOfflineWriteQueue::unsentValuesOf(QStringLiteral("chat_resolveReport"), "report_id"))
                m_decidedOffline.insert(id.toInt());
        }
        reports.set(list.value_or(QList<ReportModel>()));
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Error loading reports: ") + QString::fromUtf8(e.what()));
        if (!alive || asked != m_reportsAsked)
            co_return;
        ChatUi::snack(ChatUi::Tone::Error, QStringLiteral("Error"), QStringLiteral("Failed to load reports: ") + QString::fromUtf8(e.what()));
    }
    m_reportsAnswered = asked;
    isLoading.set(false);
}

void ReportsAdminPage::rebuildList() {
    // The cards go while the list is read again (after a decision, a refused one too): the
    // keyboard on a report's button waits on the page and goes to that report's new button.
    m_keyboard.note();
    // Emptied first on every path: left behind the spinner, the last list's cards stayed in the
    // window (and in its searches) while the list was read again.
    m_batched->clear();
    if (isLoading.get()) {
        m_stack->setCurrentIndex(0);
        return;
    }
    if (reports.get().isEmpty() && m_loadFailed) {
        m_stack->setCurrentIndex(3);
        return;
    }
    if (reports.get().isEmpty()) {
        delete m_empty->layout();
        qDeleteAll(m_empty->findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
        auto *l = new QVBoxLayout(m_empty);
        l->addWidget(ChatUi::emptyState(0xe92d, ChatUi::grey, QStringLiteral("No ") + selectedStatus.get() + QStringLiteral(" reports"),
                                        QString()));
        m_stack->setCurrentIndex(1);
        return;
    }
    // A long list is built a batch at a time; the report whose button had the keyboard among the first.
    const QList<ReportModel> list = reports.get();
    int keyboardRow = -1;
    if (m_keyboard.notedKey().isValid())
        for (int i = 0; i < list.size() && keyboardRow < 0; ++i)
            if (QVariant(list.at(i).reportId) == m_keyboard.notedKey())
                keyboardRow = i;
    m_stack->setCurrentIndex(2);
    m_batched->show(int(list.size()), [this, list](int row) { return reportCard(list.at(row)); }, keyboardRow + 1);
    m_keyboard.restore();
}

QWidget *ReportsAdminPage::reportCard(const ReportModel &r) {
    using namespace reports_admin_page_detail;
    auto *card = new QWidget;
    card->setObjectName(QStringLiteral("reportCard"));
    card->setAttribute(Qt::WA_StyledBackground, true);
    card->setStyleSheet(QStringLiteral("#reportCard{background:white;border-radius:10px;border:1px solid #E0E0E0;}"));
    auto *l = new QVBoxLayout(card);
    l->setContentsMargins(14, 12, 14, 12);
    const bool pending = r.isPending();
    auto *head = new QHBoxLayout;
    head->addWidget(MaterialIcons::label(pending ? MaterialIcons::warning : MaterialIcons::checkCircle, 22,
                                         pending ? ChatUi::orange : ChatUi::green));
    auto *room = ChatUi::wrapping(r.roomName, 15, QColor::fromRgba(0xFF212121), 700);
    room->setObjectName(QStringLiteral("reportRoom"));
    head->addWidget(room, 1);
    // A light chip of its colour, its words that colour darkened to read on it.
    const QColor hue = pending ? ChatUi::orange : ChatUi::green;
    const QColor tint = KitColors::over(KitColors::withAlpha(hue, 0.2), Qt::white);
    auto *chip = ChatUi::label(r.statusDisplayName(), 12, KitColors::darkenedToRead(hue, tint), 700);
    chip->setWordWrap(false);
    chip->setObjectName(QStringLiteral("statusChip"));
    chip->setAttribute(Qt::WA_StyledBackground, true);
    chip->setStyleSheet(QStringLiteral("#statusChip{background:%1;color:%2;border-radius:10px;padding:2px 10px;}")
                            .arg(tint.name(), KitColors::darkenedToRead(hue, tint).name()));
    head->addWidget(chip, 0, Qt::AlignTop);
    l->addLayout(head);
    auto *line = kitDivider();
    l->addWidget(line);
    l->addWidget(infoRow(QStringLiteral("Reported User"), r.reportedUserName + QStringLiteral(" (") + r.reportedUserRole + QLatin1Char(')')));
    l->addWidget(infoRow(QStringLiteral("Reported By"), r.reportedByName));
    l->addWidget(infoRow(QStringLiteral("Date"), r.timeAgo));
    l->addWidget(box(QStringLiteral("Reason:"), r.reportReason, QStringLiteral("#FFEBEE"), QStringLiteral("reasonBox")));
    l->addWidget(box(QStringLiteral("Original Message:"), r.messageText, QStringLiteral("#F5F5F5"), QStringLiteral("messageBox")));
    if (r.isResolved() && !r.resolutionNotes.isNull())
        l->addWidget(box(QStringLiteral("Resolution Notes:"), r.resolutionNotes, QStringLiteral("#E8F5E9"), QStringLiteral("notesBox")));
    if (pending) {
        auto *row = new QHBoxLayout;
        KButtonOptions resolve;
        resolve.color = ChatUi::green;
        resolve.icon = MaterialIcons::checkCircle;
        resolve.onTap = [this, r] { fireAndForget(resolveReport(r, QStringLiteral("resolve")), QStringLiteral("resolve report")); };
        auto *rb = new KButton(QStringLiteral("Resolve & Unblock"), resolve);
        rb->setObjectName(QStringLiteral("resolveButton"));
        rb->setAccessibleName(QStringLiteral("Resolve & Unblock"));
        KButtonOptions dismiss;
        dismiss.color = ChatUi::orange;
        dismiss.icon = MaterialIcons::close;
        dismiss.onTap = [this, r] { fireAndForget(resolveReport(r, QStringLiteral("dismiss")), QStringLiteral("dismiss report")); };
        auto *db = new KButton(QStringLiteral("Dismiss"), dismiss);
        db->setObjectName(QStringLiteral("dismissButton"));
        db->setAccessibleName(QStringLiteral("Dismiss"));
        // Every pending report has both: said after the reported user and what they wrote.
        const QString about = ChatUi::aboutMessage(r.reportedUserName, r.messageText);
        KitAccessibility::nameAfter(rb, about);
        KitAccessibility::nameAfter(db, about);
        rb->setProperty(KeyboardKeeper::kKey, r.reportId);
        db->setProperty(KeyboardKeeper::kKey, r.reportId);
        if (m_decidedOffline.contains(r.reportId)) {
            l->addWidget(ChatUi::waitingToSend());
            rb->setDisabledState(true);
            db->setDisabledState(true);
        }
        row->addWidget(rb, 1);
        row->addWidget(db, 1);
        l->addLayout(row);
    }
    return card;
}

QCoro::Task<> ReportsAdminPage::resolveReport(ReportModel report, QString action) {
    using namespace reports_admin_page_detail;
    QPointer<ReportsAdminPage> alive(this);
    // A report of the school left (or read in a session ended) is not decided under the one now chosen.
    if (!m_listedFor.stillHere())
        co_return;
    const bool resolving = action == QLatin1String("resolve");
    // Long words break over lines, so the whole reason is read in a dialog 800 wide.
    auto *who = ChatUi::wrapping(QStringLiteral("Report: ") + report.reportedUserName + QStringLiteral(" (") +
                                     report.reportedUserRole + QLatin1Char(')'),
                                 14, QColor::fromRgba(0xFF212121), 700);
    auto *by = ChatUi::wrapping(QStringLiteral("Reported by: ") + report.reportedByName, 13, QColor::fromRgba(0xFF212121));
    auto *why = ChatUi::wrapping(QStringLiteral("Reason: ") + report.reportReason, 13, QColor::fromRgba(0xFF212121));
    why->setObjectName(QStringLiteral("resolveReason"));
    auto *notesLabel = ChatUi::label(QStringLiteral("Resolution Notes *"), 12, ChatUi::grey, 600);
    auto *notes = new QPlainTextEdit;
    notes->setObjectName(QStringLiteral("resolutionNotes"));
    notes->setAccessibleName(QStringLiteral("Resolution Notes *"));
    notes->setPlaceholderText(QStringLiteral("Explain your decision..."));
    notes->setFixedHeight(76);
    notes->setTabChangesFocus(true);
    const Unsent unsent = m_unsent.value(report.reportId); // what was typed and chosen for a try that failed
    notes->setPlainText(unsent.notes);
    auto *unblock = new QCheckBox(QStringLiteral("Unblock user"));
    unblock->setObjectName(QStringLiteral("unblockUser"));
    unblock->setChecked(unsent.unblock);
    unblock->setAccessibleName(QStringLiteral("Unblock user"));
    unblock->setAccessibleDescription(QStringLiteral("Allow user to post again"));
    auto *subtitle = ChatUi::label(QStringLiteral("Allow user to post again"), 12, ChatUi::grey);
    auto typed = std::make_shared<QString>();
    auto unblockChosen = std::make_shared<bool>(true);
    QList<QWidget *> content;
    content << who << by << why << notesLabel << notes << unblock << subtitle;
    QList<ChatUi::DialogButton> buttons;
    buttons.append(ChatUi::DialogButton{QStringLiteral("Cancel"), QColor(), {}, QStringLiteral("cancelResolve")});
    buttons.append(ChatUi::DialogButton{resolving ? QStringLiteral("Resolve") : QStringLiteral("Dismiss"),
                                        resolving ? ChatUi::green : ChatUi::orange,
                                        [notes, unblock, typed, unblockChosen] {
                                            *typed = notes->toPlainText().trimmed();
                                            *unblockChosen = unblock->isChecked();
                                            if (typed->isEmpty()) {
                                                ChatUi::snack(ChatUi::Tone::Error, QStringLiteral("Error"),
                                                              QStringLiteral("Please provide resolution notes"));
                                                KitKeyboard::toRefusedField(notes, QStringLiteral("Please provide resolution notes"));
                                                return false;
                                            }
                                            return true;
                                        },
                                        QStringLiteral("confirmResolve")});
    const auto answer = co_await ChatUi::ask(resolving ? QStringLiteral("Resolve Report") : QStringLiteral("Dismiss Report"), content,
                                             buttons);
    if (!alive || answer != 1 || !m_listedFor.stillHere())
        co_return;
    isLoading.set(true);
    // Kept until the backend confirms, so a failed try loses neither the notes nor the unblock choice.
    m_unsent.insert(report.reportId, Unsent{*typed, *unblockChosen});
    try {
        ChatModerationService::Resolved sent;
        const int admin = userId();
        const SentFor sentFor = SentFor::now();
        sent = co_await ChatModerationService::resolveReportOutcome(action, admin, report.reportId, *typed, schoolId(),
                                                                    *unblockChosen);
        if (!alive) {
            // The page was left while it went: a failure is still said (to the administrator who
            // decided, at the same school), rather than passing for a report resolved.
            if (!sent.ok && !sent.refusalShown && sentFor.stillHere())
                ChatUi::snack(ChatUi::Tone::Error, QStringLiteral("Error"),
                              sent.outcomeUnknown ? GatewayReply::stillRunningText(resolving ? QStringLiteral("resolving the report")
                                                                                             : QStringLiteral("dismissing the report"))
                                                  : QStringLiteral("Failed to ") + action + QStringLiteral(" report"));
            co_return;
        }
        if (!sentFor.stillHere()) {
            // Answered for the school left (or the session ended), with the page still shown: not said there.
        } else if (sent.queued) {
            // Still pending at the backend until it is sent: the report stays in the list, waiting.
            m_unsent.remove(report.reportId);
            m_decidedOffline.insert(report.reportId);
            ChatUi::savedOffline(resolving ? QStringLiteral("The resolution") : QStringLiteral("The dismissal"));
        } else if (sent.ok) {
            m_unsent.remove(report.reportId);
            ChatUi::snack(ChatUi::Tone::Success, QStringLiteral("Success"),
                          QStringLiteral("Report ") + (resolving ? QStringLiteral("resolved") : QStringLiteral("dismissed")) +
                              QStringLiteral(" successfully"));
            co_await loadReports();
            if (!alive)
                co_return;
        } else if (sent.outcomeUnknown) {
            // The backend may have resolved it: the list read again shows whether it is still pending,
            // rather than inviting a second resolution.
            ChatUi::snack(ChatUi::Tone::Error, QStringLiteral("Error"),
                          GatewayReply::stillRunningText(resolving ? QStringLiteral("resolving the report")
                                                                   : QStringLiteral("dismissing the report")));
            co_await loadReports();
            if (!alive)
                co_return;
        } else if (!sent.refusalShown) { // a reason the gateway has shown is not said a second time
            ChatUi::snack(ChatUi::Tone::Error, QStringLiteral("Error"), QStringLiteral("Failed to ") + action + QStringLiteral(" report"));
        }
    } catch (const std::exception &e) {
        // The error's own text is for the console; under the title "Error" the user reads what failed.
        Console::line(QStringLiteral("Error resolving report: ") + QString::fromUtf8(e.what()));
        if (alive)
            ChatUi::snack(ChatUi::Tone::Error, QStringLiteral("Error"), QStringLiteral("Failed to ") + action + QStringLiteral(" report"));
    }
    // A list asked for meanwhile (another status) keeps the spinner until it is answered.
    if (alive && m_reportsAnswered == m_reportsAsked)
        isLoading.set(false);
}
