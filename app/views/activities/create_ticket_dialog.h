#pragma once
// "Create Ticket Sale": puts an event's tickets on sale as a marketplace product of type
// "tickets". The dialog closes when the product was created, or when no reply came (it may have
// been); otherwise it stays with its input and the backend's text. Offline nothing is sent.
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "core/json.h"
#include "models/activities/activities_model.h"
#include "widgets/utils/keyboard_keeper.h"

class KButton;
class KTextController;
class KTextField;

class CreateTicketDialog : public QWidget {
    Q_OBJECT
public:
    explicit CreateTicketDialog(ActivitiesModel event, QWidget *parent = nullptr);
    // Opens the dialog for the event.
    static QCoro::Task<QVariant> open(ActivitiesModel event);

    // The product map for the typed values (every value text, "end_date" null without an end); the
    // price and the count go out as their checks read them, without blanks or a sign.
    Json productParams() const;
    QCoro::Task<bool> createTicket();
    bool isSaving() const { return m_saving; }
    // The field checks: the message under each field, empty when it passes.
    static QString priceError(const QString &text);
    static QString ticketsError(const QString &text);

private:
    void setSaving(bool on);

    ActivitiesModel m_event;
    QString m_school; // the school the event was listed under when the dialog opened
    KTextController *m_price = nullptr;
    KTextController *m_tickets = nullptr;
    KTextController *m_type = nullptr;
    KTextController *m_description = nullptr;
    QList<KTextField *> m_fields;
    KButton *m_cancel = nullptr;
    KButton *m_create = nullptr;
    bool m_saving = false;
    // "Create Ticket Sale" pressed from the keyboard is off (with "Cancel") while the sale is sent:
    // the keyboard waits on the dialog meanwhile and goes back to the button.
    KeyboardKeeper m_keyboard{this};
};
