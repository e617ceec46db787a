#include "views/activities/create_ticket_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "controllers/activities/activities_controller.h"
#include "controllers/channels/channel_controller.h"
#include "controllers/forms/k_text_controller.h"
#include "core/async.h"
#include "core/clock.h"
#include "services/marketplace/marketplace_admin_service.h"
#include "views/activities/place_names.h"
#include "ui/navigator.h"
#include "utils/fee_admin/fee_admin_rules.h"
#include "utils/gateway/sent_for.h"
#include "utils/top_snack_bar.h"
#include "widgets/buttons/k_button.h"
#include "widgets/dialogs/k_popup.h"
#include "widgets/input/k_text_field.h"
#include "widgets/kit_modal.h"
#include "widgets/text/kit_text.h"
#include "widgets/utils/unsaved_input.h"

namespace create_ticket_dialog_detail {
// The event's day on the device's calendar: a time sent with "Z" or an offset is read as UTC, and
// late in the evening its UTC day is already the next one (or still the last one).
QString datePart(const ActivitiesModel &e) {
    return e.dateStart ? e.dateStart->toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd")) : QString();
}
// Blanks alone are no event type or description: the sale would be listed without one.
QString required(const QString &text, const char *message) { return text.trimmed().isEmpty() ? QString::fromUtf8(message) : QString(); }

// The count as the plain whole number its check read (" 40 " and "+40" go out as "40"): the
// product's stock is kept as sent and counted down from it. Text no check has passed stays as it is.
QString plainCount(const QString &text) {
    bool ok = false;
    const qlonglong n = text.trimmed().toLongLong(&ok);
    return ok ? QString::number(n) : text;
}

const char kMayBeOnSale[] = "No reply came in time: the ticket sale may have been created. Please check the marketplace before "
                            "creating it again.";
const char kOnSale[] = "Ticket sale created successfully! Tickets are now available in the marketplace.";
} // namespace create_ticket_dialog_detail

QString CreateTicketDialog::priceError(const QString &text) {
    if (text.isEmpty())
        return QStringLiteral("Please enter a ticket price");
    // Rand and cents as written: no sign, no exponent, at most two decimals.
    return FeeAdminRules::plainAmount(text.trimmed()) ? QString() : QStringLiteral("Please enter a valid price");
}

QString CreateTicketDialog::ticketsError(const QString &text) {
    if (text.isEmpty())
        return QStringLiteral("Please enter number of available tickets");
    static const QRegularExpression whole(QStringLiteral(R"(^\s*[+-]?\d+\s*$)"));
    return whole.match(text).hasMatch() && text.trimmed().toLongLong() >= 1 ? QString()
                                                                            : QStringLiteral("Please enter a valid positive number");
}

CreateTicketDialog::CreateTicketDialog(ActivitiesModel event, QWidget *parent)
    : QWidget(parent), m_event(std::move(event)), m_school(ActivitiesController::schoolId()) {
    using namespace create_ticket_dialog_detail;
    setObjectName(QStringLiteral("createTicketDialog"));
    // The event is the last school's: its tickets are not put on sale at the school chosen since.
    ChannelController::onSchoolChanged(this, [this] {
        if (!m_saving)
            KitModal::close(this);
    });
    setMaximumWidth(500);
    auto *l = new QVBoxLayout(this);
    const QString place = m_event.place.isNull() ? QString() : m_event.place;
    auto *box = new QLabel(this);
    box->setTextFormat(Qt::RichText);
    box->setWordWrap(true); // a long event name or place stays within the dialog
    box->setObjectName(QStringLiteral("ticketEventBox"));
    QString info = QStringLiteral("<b>Event: %1</b>").arg(KitText::breakableHtml(m_event.name));
    if (!place.isEmpty())
        info += QStringLiteral("<br>Location: ") + KitText::breakableHtml(PlaceNames::shown(place));
    if (m_event.dateStart)
        info += QStringLiteral("<br>Date: ") + datePart(m_event);
    box->setText(info);
    box->setStyleSheet(QStringLiteral("background: #E3F2FD; border-radius: 8px; padding: 8px;"));
    l->addWidget(box);

    m_price = new KTextController({}, this);
    m_tickets = new KTextController({}, this);
    m_type = new KTextController(QStringLiteral("event"), this);
    m_description = new KTextController(QStringLiteral("Tickets for ") + m_event.name + QStringLiteral("\nLocation: ") + place +
                                            QStringLiteral("\nDate: ") + datePart(m_event),
                                        this);
    auto field = [this, l](const QString &label, KTextController *c, KInputKind kind, char16_t icon,
                           std::function<QString(const QString &)> check, const char *name, const QString &hint = {}) {
        KTextFieldOptions o;
        o.controller = c;
        o.keyboardType = kind;
        o.prefixIcon = icon;
        o.validator = std::move(check);
        o.hintText = hint;
        auto *f = new KTextField(label, o, this);
        f->setObjectName(QString::fromLatin1(name));
        m_fields << f;
        l->addWidget(f);
    };
    field(QStringLiteral("Ticket Price (R)"), m_price, KInputKind::Text, 0xe227, &CreateTicketDialog::priceError, "ticketPrice");
    field(QStringLiteral("Available Tickets"), m_tickets, KInputKind::Text, 0xe179, &CreateTicketDialog::ticketsError, "ticketCount");
    field(QStringLiteral("Event Type"), m_type, KInputKind::Text, 0xe574,
          [](const QString &t) { return required(t, "Please enter an event type"); }, "ticketEventType",
          QStringLiteral("e.g., sports, concert, fundraising"));
    field(QStringLiteral("Ticket Description"), m_description, KInputKind::Multiline, 0xe873,
          [](const QString &t) { return required(t, "Please enter a description"); }, "ticketDescription");

    auto *row = new QHBoxLayout;
    KButtonOptions cancel;
    cancel.color = QColor::fromRgb(0x57607A);
    cancel.onTap = [] { KPopup::closeTop(); };
    m_cancel = new KButton(QStringLiteral("Cancel"), cancel, this);
    m_cancel->setObjectName(QStringLiteral("cancelTicket"));
    KButtonOptions create;
    create.color = QColor::fromRgb(0x4CAF50);
    create.mainAction = true;
    QPointer<CreateTicketDialog> self(this);
    create.onTap = [self] {
        if (self)
            fireAndForget(self->createTicket(), QStringLiteral("create ticket"));
    };
    m_create = new KButton(QStringLiteral("Create Ticket Sale"), create, this);
    m_create->setObjectName(QStringLiteral("createTicket"));
    row->addWidget(m_cancel);
    row->addWidget(m_create);
    l->addLayout(row);
    // In a small window the event and the fields scroll above Cancel and Create, which stay in sight.
    KPopup::keepButtonsInSight(this);
    // Escape, the close icon or a click outside ask before the sale's details changed here go.
    UnsavedInput::watchFields(this, QList<QWidget *>(m_fields.begin(), m_fields.end()), [this] { return m_saving; });
}

QCoro::Task<QVariant> CreateTicketDialog::open(ActivitiesModel event) {
    QList<QWidget *> parts{new CreateTicketDialog(std::move(event))};
    DialogStaticOptions o;
    o.width = 500;
    const QString title = QStringLiteral("🎫 Create Ticket Sale");
    QCoro::Task<QVariant> shown = KPopup::popUp(title, std::move(parts), o);
    co_return co_await std::move(shown);
}

Json CreateTicketDialog::productParams() const {
    const QString sid = ActivitiesController::schoolId();
    return Json{{"name", m_event.name + QStringLiteral(" - Tickets")},
                {"description", m_description->text()},
                {"price", m_price->text().trimmed()}, // as checked: blanks around it are no part of the price
                {"stock_quantity", create_ticket_dialog_detail::plainCount(m_tickets->text())},
                {"product_type", "tickets"},
                {"event_type", m_type->text()},
                {"location", m_event.place.isNull() ? QStringLiteral("") : m_event.place},
                {"event_date", ActivitiesModel::isoText(m_event.dateStart.value_or(Clock::now()))},
                {"end_date", m_event.dateEnd ? Json(ActivitiesModel::isoText(*m_event.dateEnd)) : Json()},
                {"school_id", sid.isNull() ? QStringLiteral("") : sid},
                {"status", "active"},
                {"image_url", ""}};
}

void CreateTicketDialog::setSaving(bool on) {
    m_saving = on;
    m_create->setBusy(on);
    m_create->setDisabledState(on);
    m_cancel->setDisabledState(on);
}

QCoro::Task<bool> CreateTicketDialog::createTicket() {
    QPointer<CreateTicketDialog> alive(this);
    if (m_saving)
        co_return false;
    if (!KTextField::validateForm(m_fields))
        co_return false;
    if (ActivitiesController::schoolId() != m_school) {
        TopSnackBar::error(QStringLiteral("Error"),
                           QStringLiteral("Another school was chosen since this event was listed; the ticket sale was not created."));
        co_return false;
    }
    // Turned off with the keyboard on it, the button handed the keyboard on round to the first
    // field, so after a refusal the next Space went into the price, not to the button.
    if (window()->focusWidget() == m_create)
        m_keyboard.note();
    setSaving(true);
    Json product = productParams();
    const SentFor sentFor = SentFor::now();
    const MarketplaceAdminService::ProductOutcome out = co_await MarketplaceAdminService::createProduct(std::move(product));
    if (!alive) {
        // Closed (its close icon, Escape) while the sale was out: it went all the same, so what
        // became of it is still said; unsaid, a refused sale passed for made and one made was put
        // on sale again. Not once the session that sent it has ended or the school changed.
        if (!sentFor.stillHere())
            co_return out.ok;
        if (out.outcomeUnknown)
            TopSnackBar::error(QStringLiteral("Error"), QString::fromUtf8(create_ticket_dialog_detail::kMayBeOnSale));
        else if (!out.ok && !out.messageShown) // a reason the gateway has shown is not said a second time
            TopSnackBar::error(QStringLiteral("Error"), QStringLiteral("Failed to create ticket sale: ") + out.message);
        else if (out.ok)
            TopSnackBar::success(QStringLiteral("Success"), QString::fromUtf8(create_ticket_dialog_detail::kOnSale), 4000);
        co_return out.ok;
    }
    setSaving(false);
    m_keyboard.restore();
    if (out.outcomeUnknown) {
        // The product may be on sale already: no kept dialog to put it on sale a second time.
        Navigator::instance().closeWhenOnTop(this);
        TopSnackBar::error(QStringLiteral("Error"), QString::fromUtf8(create_ticket_dialog_detail::kMayBeOnSale));
        co_return false;
    }
    if (!out.ok) {
        if (!out.messageShown) // a reason the gateway has shown ("Error: Marketplace closed") is not said again
            TopSnackBar::error(QStringLiteral("Error"), QStringLiteral("Failed to create ticket sale: ") + out.message);
        co_return false;
    }
    Navigator::instance().backFrom(this); // only this dialog, while it is on top
    TopSnackBar::success(QStringLiteral("Success"), QString::fromUtf8(create_ticket_dialog_detail::kOnSale), 4000);
    co_return true;
}
