/*
 * Takes a text from a share request to another application and reports the outcome to the
 * backend's share log. share() is the way through: for personal information it first asks for the
 * POPIA acknowledgement, remembered per user in the key-value store, and then for the optional
 * notes. It then tries the platform's share facility, and falls back to the dialog with clipboard,
 * WhatsApp and email when that throws. Cancelling the consent or the notes ends the share with
 * nothing sent and nothing logged. The outcome travels as a plain word ("success", "dismissed",
 * "unavailable") into logShare().
 */
#include "widgets/sharing/popia_share_helper.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <utility>

#include "controllers/identity/user_controller.h"
#include "core/clock.h"
#include "core/console.h"
#include "core/di.h"
#include "core/toaster.h"
#include "plugins/i_clipboard.h"
#include "plugins/i_share.h"
#include "plugins/i_url_launcher.h"
#include "plugins/plugins.h"
#include "stores/kv_store.h"
#include "utils/formatters.h"
#include "utils/http_service.h"
#include "utils/urls.h"
#include "widgets/kit_modal.h"
#include "widgets/style/app_style.h"
#include "widgets/style/material_icons.h"
#include "widgets/kit_keyboard.h"

namespace popia_share_helper_detail {
const QColor kNavy = QColor::fromRgba(0xFF1A237E);
constexpr char16_t kPrivacy = 0xe897; // privacy_tip / lock

// The style is tied to the object name so that the white, rounded background does not spread to
// the child widgets. The box has no parent here: each caller fills it and passes it to
// KitModal::show(). The callers cast its layout to QVBoxLayout without a check, so the layout type
// here must stay in step with them.
QWidget *dialogBox(const char *name) {
    auto *box = new QWidget;
    box->setObjectName(QString::fromLatin1(name));
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QStringLiteral("QWidget#%1 { background: white; border-radius: 8px; }").arg(QString::fromLatin1(name)));
    auto *lay = new QVBoxLayout(box);
    lay->setContentsMargins(24, 20, 24, 12);
    lay->setSpacing(10);
    return box;
}

QLabel *para(const QString &text, QWidget *parent, bool bold = false, bool italic = false, const QString &color = {}) {
    auto *l = new QLabel(text, parent);
    // Without this, QLabel guesses the format, and a description holding something like "<b>"
    // would be drawn as markup instead of shown as typed.
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    QFont f = l->font();
    f.setBold(bold);
    f.setItalic(italic);
    l->setFont(f);
    if (!color.isEmpty())
        l->setStyleSheet(QStringLiteral("color: %1;").arg(color));
    return l;
}

QPushButton *button(const QString &text, QWidget *parent, bool filled) {
    // Qt reads a single "&" in a button's text as the mark of a shortcut letter, which would spoil
    // "I Acknowledge & Continue". The accessible name takes the unchanged text.
    auto *b = new QPushButton(KitKeyboard::shownAsWritten(text), parent);
    b->setAccessibleName(text);
    if (filled)
        b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 6px; padding: 6px 14px; }").arg(kNavy.name()));
    else
        b->setFlat(true);
    return b;
}

void snack(const QString &title, const QString &message, quint32 argb) {
    Toaster::post({title, message, argb, ToastRequest::Position::Top, 3000});
}

// Any status other than Success becomes "dismissed". The word is what the log receives as
// share_method.
QString shareStatusName(ShareStatus s) { return s == ShareStatus::Success ? QStringLiteral("success") : QStringLiteral("dismissed"); }

// A missing launcher gives the same false as a launch that failed, so the callers need one failure
// path only. The URL is taken by value because a coroutine's reference parameter could dangle once
// it suspends.
QCoro::Task<bool> open(QUrl url, LaunchMode mode) {
    auto launcher = Plugins::get<IUrlLauncher>();
    if (!launcher)
        co_return false;
    co_return co_await launcher->launch(url, mode);
}

// Each says whether the text reached an application (false: the user was told it did not).
QCoro::Task<bool> openWhatsApp(QString text) {
    QUrlQuery q;
    // Encoded beforehand: the query keeps a "+" as it is, and WhatsApp reads it as a space.
    q.addQueryItem(QStringLiteral("text"), URLS::encodePart(text));
    QUrl chat(QStringLiteral("https://") + QString::fromLatin1(PopiaShareHelper::kWhatsAppChatHost) + QStringLiteral("/"));
    chat.setQuery(q);
    bool opened = false;
    // The chat address goes first, to an external application. Only when that gives false is the
    // web address tried, with the same query, so a text already handed over is not offered a
    // second time. The error message appears after both have failed.
    opened = co_await open(chat, LaunchMode::ExternalApplication);
    if (opened)
        co_return true;
    QUrl web(QStringLiteral("https://") + QString::fromLatin1(PopiaShareHelper::kWhatsAppWebHost) + QStringLiteral("/send"));
    web.setQuery(q);
    opened = co_await open(web, LaunchMode::PlatformDefault);
    if (opened)
        co_return true;
    snack(QStringLiteral("Error"), QStringLiteral("Could not open WhatsApp"), 0xFFF44336);
    co_return false;
}

QCoro::Task<bool> openEmail(QString subject, QString text) {
    // Subject and body are encoded one by one before they are joined, so their own "&" cannot end
    // a field early: the subject "Boys & Girls" goes in as "Boys%20%26%20Girls". Line breaks in
    // the text are carried the same way.
    const QUrl mail(QStringLiteral("mailto:?subject=") + QString::fromLatin1(QUrl::toPercentEncoding(subject)) +
                    QStringLiteral("&body=") + QString::fromLatin1(QUrl::toPercentEncoding(text)));
    bool opened = false;
    opened = co_await open(mail, LaunchMode::PlatformDefault);
    if (opened)
        co_return true;
    snack(QStringLiteral("Error"), QStringLiteral("Could not open email client"), 0xFFF44336);
    co_return false;
}
} // namespace popia_share_helper_detail

// Resolves to true only for the acknowledge button. It stores nothing itself: share() records the
// answer.
QCoro::Task<bool> PopiaShareHelper::showConsentDialog() {
    using namespace popia_share_helper_detail;
    QWidget *box = dialogBox("popiaConsentDialog");
    auto *lay = static_cast<QVBoxLayout *>(box->layout());
    lay->addWidget(MaterialIcons::label(kPrivacy, 36, kNavy, box), 0, Qt::AlignCenter);
    lay->addWidget(para(QStringLiteral("POPIA — Sharing Personal Information"), box, true));
    lay->addWidget(para(QStringLiteral("You are about to share information that may contain personal details of learners or staff "
                                       "(names, positions, jersey numbers, etc.)."), box));
    lay->addWidget(para(QStringLiteral("Under the Protection of Personal Information Act (POPIA), you are responsible for ensuring that:"), box, true));
    lay->addWidget(para(QStringLiteral("•  The recipients are authorised to receive this information (e.g. coaches, parents of players "
                                       "on the list, school staff)."), box));
    lay->addWidget(para(QStringLiteral("•  The information will not be shared further without consent."), box));
    lay->addWidget(para(QStringLiteral("•  You have a lawful basis to share (e.g. team communication, match coordination)."), box));
    lay->addWidget(para(QStringLiteral("Every share will be logged by Quorvale for audit purposes, including who shared, what was "
                                       "shared, and when."), box, false, true));
    auto *row = new QHBoxLayout;
    row->addStretch();
    auto *cancel = button(QStringLiteral("Cancel"), box, false);
    cancel->setObjectName(QStringLiteral("consentCancel"));
    auto *ok = button(QStringLiteral("I Acknowledge & Continue"), box, true);
    ok->setObjectName(QStringLiteral("consentAcknowledge"));
    row->addWidget(cancel);
    row->addWidget(ok);
    lay->addLayout(row);
    QObject::connect(cancel, &QPushButton::clicked, box, [box] { KitModal::close(box, false); });
    QObject::connect(ok, &QPushButton::clicked, box, [box] { KitModal::close(box, true); });
    KitModal::Options o;
    o.dismissible = false;
    o.escapeCloses = true; // as "Cancel"
    o.maxWidth = 480;
    // A modal that ends without a value yields an invalid QVariant, which toBool() turns into
    // false, so it counts as a refusal.
    co_return (co_await KitModal::show(box, o)).toBool();
}

// Cancelling gives nullopt, while "Share" with both fields empty gives a result holding two empty
// strings. share() relies on the difference: the first stops the share, the second lets it go on
// without notes.
QCoro::Task<std::optional<PopiaShareHelper::RecipientResult>> PopiaShareHelper::showRecipientDialog(QString description) {
    using namespace popia_share_helper_detail;
    QWidget *box = dialogBox("shareRecipientDialog");
    auto *lay = static_cast<QVBoxLayout *>(box->layout());
    lay->addWidget(para(QStringLiteral("Share"), box, true));
    lay->addWidget(para(QStringLiteral("Sharing: ") + description, box, false, false, QStringLiteral("#757575")));
    lay->addWidget(para(QStringLiteral("Optional note"), box));
    auto *note = new QPlainTextEdit(box);
    note->setObjectName(QStringLiteral("shareMessageNote"));
    note->setAccessibleName(QStringLiteral("Optional note"));
    note->setPlaceholderText(QStringLiteral("e.g. Good luck for Saturday!"));
    // Three lines of text plus 12 px: at a line spacing of 17 px that is 63 px. Longer notes
    // scroll inside the field.
    note->setFixedHeight(note->fontMetrics().lineSpacing() * 3 + 12);
    // QPlainTextEdit has no length limit of its own, so a longer text is cut after the change: a
    // paste of 620 characters is brought down to 500. setPlainText() fires textChanged again from
    // inside this handler; the repeat ends at once because the text is then within the limit, so
    // the cut must never return more than 500. Setting the text also puts the cursor at the start,
    // hence the move to the end.
    QObject::connect(note, &QPlainTextEdit::textChanged, note, [note] {
        if (note->toPlainText().size() > 500) {
            note->setPlainText(Formatters::leftWhole(note->toPlainText(), 500));
            note->moveCursor(QTextCursor::End);
        }
    });
    lay->addWidget(note);
    lay->addWidget(para(QStringLiteral("This note will be included in the shared message."), box, false, false, QStringLiteral("#757575")));
    lay->addWidget(para(QStringLiteral("Sharing with (optional)"), box));
    auto *with = new QLineEdit(box);
    with->setObjectName(QStringLiteral("shareRecipientNote"));
    with->setAccessibleName(QStringLiteral("Sharing with (optional)"));
    with->setPlaceholderText(QStringLiteral("e.g. Rugby parents WhatsApp group"));
    with->setMaxLength(500);
    lay->addWidget(with);
    lay->addWidget(para(QStringLiteral("For POPIA audit — helps you track who you shared with."), box, false, false, QStringLiteral("#757575")));
    auto *row = new QHBoxLayout;
    row->addStretch();
    auto *cancel = button(QStringLiteral("Cancel"), box, false);
    cancel->setObjectName(QStringLiteral("recipientCancel"));
    auto *ok = button(QStringLiteral("Share"), box, true);
    ok->setObjectName(QStringLiteral("recipientShare"));
    row->addWidget(cancel);
    row->addWidget(ok);
    lay->addLayout(row);
    QObject::connect(cancel, &QPushButton::clicked, box, [box] { KitModal::close(box); });
    QObject::connect(ok, &QPushButton::clicked, box, [box, note, with] {
        // The order is a contract with the end of this method, which reads the list by position: 0
        // is who the text is shared with, 1 is the note for the message. Text of blanks alone is
        // trimmed to empty and so counts as no note.
        KitModal::close(box, QStringList{with->text().trimmed(), note->toPlainText().trimmed()});
    });
    // The zero timer lets the focus be set from the event loop, after show() below has been
    // called. With the note as context object, the call is dropped if the note is gone by then.
    QTimer::singleShot(0, note, [note] { note->setFocus(); });
    KitModal::Options o;
    o.maxWidth = 480;
    const QVariant r = co_await KitModal::show(box, o);
    // Cancel closes the modal without a value, which cannot be converted to a list.
    if (!r.canConvert<QStringList>() || r.isNull())
        co_return std::nullopt;
    const QStringList parts = r.toStringList();
    co_return RecipientResult{parts.value(0), parts.value(1)};
}

// The returned word becomes the logged method: "success" after the clipboard choice or when an
// application opened, "unavailable" when the dialog was left without a choice or the chosen
// application did not open.
QCoro::Task<QString> PopiaShareHelper::showWebShareDialog(QString text, QString subject) {
    using namespace popia_share_helper_detail;
    QWidget *box = dialogBox("webShareDialog");
    auto *lay = static_cast<QVBoxLayout *>(box->layout());
    lay->addWidget(para(QStringLiteral("Share via"), box, true));
    // The second string of each pair serves twice: as the end of the button's object name and as
    // the dialog's result. The comparisons after the dialog must use the same words.
    const std::pair<const char *, const char *> entries[] = {
        {"Copy to Clipboard", "clipboard"}, {"WhatsApp", "whatsapp"}, {"Email", "email"}};
    // std::exchange returns the old value and stores false, so the first pass draws no rule and
    // the later ones do: three entries get two rules.
    bool first = true;
    for (const auto &[label, id] : entries) {
        // A thin rule between two entries.
        if (!std::exchange(first, false)) {
            QFrame *rule = kitDivider(box);
            rule->setObjectName(QStringLiteral("webShareDivider"));
            lay->addWidget(rule);
        }
        auto *b = button(QString::fromLatin1(label), box, false);
        b->setObjectName(QStringLiteral("webShare_") + QString::fromLatin1(id));
        const QString choice = QString::fromLatin1(id);
        QObject::connect(b, &QPushButton::clicked, box, [box, choice] { KitModal::close(box, choice); });
        lay->addWidget(b);
    }
    auto *cancel = button(QStringLiteral("Cancel"), box, false);
    cancel->setObjectName(QStringLiteral("webShareCancel"));
    QObject::connect(cancel, &QPushButton::clicked, box, [box] { KitModal::close(box); });
    lay->addWidget(cancel, 0, Qt::AlignRight);
    KitModal::Options o;
    o.maxWidth = 360;
    // Closing without a choice converts to an empty string, which matches none of the entries and
    // ends in the last branch.
    const QString choice = (co_await KitModal::show(box, o)).toString();
    if (choice == QLatin1String("clipboard")) {
        if (auto clip = Plugins::get<IClipboard>())
            clip->setText(text);
        snack(QStringLiteral("Copied"), QStringLiteral("Team list copied to clipboard"), 0xFF4CAF50);
    } else if (choice == QLatin1String("whatsapp") || choice == QLatin1String("email")) {
        // The audit log records a share only when an application took the text.
        const bool opened = choice == QLatin1String("whatsapp") ? co_await openWhatsApp(text) : co_await openEmail(subject, text);
        if (!opened)
            co_return QStringLiteral("unavailable");
    } else {
        co_return QStringLiteral("unavailable");
    }
    co_return QStringLiteral("success");
}

// Logging must not disturb a share that has already taken place, so errors reported by the request
// and standard exceptions both end as console lines. The parameters are copies because the
// coroutine still needs them after it suspends.
QCoro::Task<> PopiaShareHelper::logShare(ShareRequest request, QString method, QString recipientNote) {
    try {
        const auto &hooks = HttpService::instance().hooks();
        // The hook is a callable that may be unset, so it is tested before the call. Without a
        // school id no entry is sent.
        const QString sid = hooks.schoolId ? hooks.schoolId() : QString();
        if (sid.isEmpty())
            co_return;
        QString userId;
        QString userName;
        // With no user controller the entry is still sent, with the user's id and name empty.
        if (auto *users = Di::tryFind<UserController>()) {
            const UserModel &u = users->sessionUser.get();
            userId = u.id;
            // The trim removes the joining space when one part is missing: "Thandi" with no
            // surname gives "Thandi", not "Thandi ".
            userName = (u.name + QLatin1Char(' ') + u.surname).trimmed();
        }
        // The acknowledged flag is derived from the request alone. It holds because share() does
        // not get as far as logging personal information unless the user has acknowledged, now or
        // earlier.
        Json params{{"SID", sid},
                    {"user_id", userId},
                    {"user_name", userName},
                    {"content_type", request.contentType},
                    {"content_id", request.contentId},
                    {"content_description", request.contentDescription},
                    {"share_method", method},
                    {"recipient_note", recipientNote},
                    {"popia_acknowledged", request.hasPersonalInfo ? "1" : "0"}};
        // The entry is sent in the background of the user's action: no loading indicator and no
        // popup.
        CallOptions o;
        o.showLoadingIndicator = false;
        o.shouldShowPopup = false;
        co_await HttpService::instance().send(std::move(params), QStringLiteral("share_log"), o, {}, [](const QString &m) {
            Console::line(QStringLiteral("PopiaShareHelper._logShare error: ") + m);
        });
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("PopiaShareHelper._logShare exception: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<> PopiaShareHelper::share(ShareRequest request) {
    QString text = request.text;
    QString recipientNote;
    if (request.hasPersonalInfo) {
        // The acknowledgement belongs to one user on this device: if user "12" gave it and user
        // "15" then signs in, the ids differ and the dialog is shown again. The flag, the recorded
        // user and a matching id are all needed to skip it.
        KvStore &kv = KvStore::instance();
        auto *users = Di::tryFind<UserController>();
        const QString user = users ? users->sessionUser.get().id : QString();
        // An acknowledgement stored before its user was recorded counts as nobody's: asked once more.
        const std::optional<QString> acknowledgedBy = kv.string(QString::fromLatin1(kConsentUserKey));
        if (!kv.getBool(QString::fromLatin1(kConsentKey)) || !acknowledgedBy || *acknowledgedBy != user) {
            bool consented = false;
            consented = co_await showConsentDialog();
            if (!consented)
                co_return;
            // Written only after consent, so a refusal leaves the store as it was and the next
            // share asks again.
            kv.setBool(QString::fromLatin1(kConsentKey), true);
            kv.setString(QString::fromLatin1(kConsentDateKey), Clock::now().toString(Qt::ISODateWithMs));
            kv.setString(QString::fromLatin1(kConsentUserKey), user);
        }
        // Asked on every share of personal information, even when the consent dialog was skipped.
        // A request without personal information skips both dialogs and is logged with an empty
        // recipient note.
        const auto r = co_await showRecipientDialog(request.contentDescription);
        if (!r)
            co_return;
        recipientNote = r->recipientNote;
        // The note goes above the shared text with an empty line between: "Good luck!" and "Team
        // A" become "Good luck!", a blank line, "Team A". Only the local copy changes;
        // request.text keeps its value.
        if (!r->messageNote.isEmpty())
            text = r->messageNote + QStringLiteral("\n\n") + text;
    }
    QString method;
    // The failure is carried out of the handler in a flag because C++ does not allow co_await
    // inside a catch block, and the fallback dialog has to be awaited.
    bool failed = false;
    try {
        auto sharer = Plugins::get<IShare>();
        // A missing facility is thrown into the handler below, so it leads to the same fallback as
        // a share that failed.
        if (!sharer)
            throw std::runtime_error("no share facility");
        // A share the user dismissed returns a status and does not throw, so it is logged as
        // "dismissed" and does not open the fallback dialog.
        method = popia_share_helper_detail::shareStatusName(co_await sharer->shareText(text, request.subject));
    } catch (const std::exception &) {
        failed = true;
    }
    if (failed)
        method = co_await showWebShareDialog(text, request.subject);
    // Runs last because the method is known only once the platform share or the fallback has
    // finished.
    co_await logShare(request, method, recipientNote);
}
