#pragma once
// Contacting a learner's parent from the class screens: the name and relationship lines of a
// parent, the addresses of a call, an SMS, a WhatsApp chat and an e-mail, and opening them
// through the URL launcher (every road that cannot open ends in its message).
#include <QString>
#include <QUrl>
#include <optional>
#include <qcoro/qcorotask.h>

struct ParentsDetailsModel;

enum class ContactKind { Call, Sms, WhatsApp, Email };

namespace ContactLinks {
// "title name surname".
QString nameLine(const ParentsDetailsModel &p);
// The relationship, else "Male" for the title "Mr" and "Female" otherwise.
QString relationshipText(const ParentsDetailsModel &p);
// A number for calls and SMS: a leading "0" becomes "+27"; blanks stay.
QString dialNumber(const QString &cell);
// A number for WhatsApp: blanks removed, then a leading "0" becomes "27".
QString whatsAppNumber(const QString &cell);
// The address of an action, none when the parent has no number or e-mail address. The WhatsApp
// host is the setting "whatsapp_chat_host" ("https://wa.me" by default). The e-mail address is
// trimmed; one that still holds a blank or any of ? & # , ; % gives an empty address, since it
// could add recipients, a query or a message. So does a number for a call or an SMS that holds
// anything but digits, blanks and + - ( ) . (or no digit at all).
std::optional<QUrl> address(ContactKind kind, const ParentsDetailsModel &p);
// The message when there is no value ("No phone number available", ...).
QString missingText(ContactKind kind);
// The message when the desktop cannot open the address ("Unable to launch SMS", ...).
QString cannotOpenText(ContactKind kind);
// Asks the launcher and opens the address (an empty one is not opened); the message shown on
// every road that did not open.
// Returns whether it opened.
QCoro::Task<bool> contact(ContactKind kind, ParentsDetailsModel parent);
} // namespace ContactLinks
