/*
 * Keeps the payment screens' wording in one constant table and hands the matching row's three
 * versions to KitEnv::localized, which settles on one. PaymentTexts::text is the only reader of
 * the table: paging and paymentCount put their lines together from its words, while sendingTo goes
 * to KitEnv itself because its sentence carries a placeholder. No result is stored here, so a
 * label keeps the language it was filled in until its page asks for the text again.
 */
#include "views/payments/payment_texts.h"

#include "widgets/kit_env.h"

namespace payment_texts_detail {
// The three texts share one type, so a row with two languages swapped still compiles: the order
// English, Afrikaans, isiZulu is kept by hand. They point at string literals, which live as long
// as the program.
struct Row {
    PayText key;
    const char *en;
    const char *af;
    const char *zu;
};

// Rows are found by key, so their order is free and need not follow the enum. A new PayText needs
// a row here too: the compiler does not ask for one, and text() returns an empty string without
// it. If a key stood here twice, the first row would win.
const Row kRows[] = {
    {PayText::PageTitle, "Payments", "Betalings", "Izinkokhelo"},
    {PayText::InvoicesTab, "Invoices", "Fakture", "Ama-invoice"},
    {PayText::HistoryTab, "Payment History", "Betaling Geskiedenis", "Umlando Wokukhokha"},
    {PayText::SettingsTab, "Settings", "Instellings", "Izilungiselelo"},
    {PayText::SummaryHeading, "Account Summary", "Rekening Opsomming", "Isifinyezo Se-akhawunti"},
    {PayText::TotalDue, "Total Due", "Totaal Verskuldig", "Isamba Esisaziwa"},
    {PayText::TotalPaid, "Total Paid", "Totaal Betaal", "Isamba Esikhokhiwe"},
    {PayText::FilterHeading, "Filter Invoices", "Filter Fakture", "Hlunga Ama-invoice"},
    {PayText::StatusField, "Status", "Status", "Isimo"},
    {PayText::StatusAll, "All", "Almal", "Konke"},
    {PayText::StatusPending, "Pending", "Hangende", "Kulindile"},
    {PayText::StatusPaid, "Paid", "Betaal", "Kukhokhiwe"},
    {PayText::StatusOverdue, "Overdue", "Oorverskuldig", "Kudlule isikhathi"},
    {PayText::StartDate, "Start Date", "Begin Datum", "Usuku Lokuqala"},
    {PayText::EndDate, "End Date", "Eind Datum", "Usuku Lokugcina"},
    {PayText::ClearFilters, "Clear Filters", "Maak Filters Skoon", "Sula Izihlugi"},
    {PayText::YourInvoices, "Your Invoices", "Jou Fakture", "Ama-invoice Akho"},
    {PayText::NoInvoices, "No invoices found", "Geen fakture gevind nie", "Awukho ama-invoice atholiwe"},
    {PayText::Retry, "Retry", "Probeer Weer", "Zama Futhi"},
    {PayText::PageWord, "Page", "Bladsy", "Ikhasi"},
    {PayText::OfWord, "of", "van", "kwe-"},
    {PayText::Amount, "Amount", "Bedrag", "Inani"},
    {PayText::Notes, "Notes", "Notas", "Amanothi"},
    {PayText::Success, "Success", "Sukses", "Kuphumelele"},
    {PayText::PdfStarted, "PDF download started", "PDF aflaai het begin", "Ukulanda i-PDF kuqalile"},
    {PayText::Error, "Error", "Fout", "Iphutha"},
    {PayText::PdfFailed, "Failed to download PDF", "Kon nie PDF aflaai nie", "Kwehlulekile ukulanda i-PDF"},
    {PayText::EmailTitle, "Email Invoice", "E-pos Faktuur", "Thumela i-Invoice nge-imeyili"},
    {PayText::EmailPrompt, "Enter email address to send invoice to:", "Voer e-posadres in om faktuur na te stuur:",
     "Faka ikheli le-imeyili ukuthumela i-invoice:"},
    {PayText::EmailField, "Email", "E-pos", "I-imeyili"},
    {PayText::Cancel, "Cancel", "Kanselleer", "Khansela"},
    {PayText::Send, "Send", "Stuur", "Thumela"},
    {PayText::EmptyAddress, "Please enter the email", "Voer asseblief die e-pos in", "Sicela ufake i-imeyili"},
    {PayText::EmailSent, "Invoice emailed successfully", "Faktuur suksesvol ge-e-pos", "I-Invoice ithunyelwe ngempumelelo"},
    {PayText::EmailFailed, "Failed to email invoice", "Kon nie faktuur e-pos nie", "Kwehlulekile ukuthumela i-invoice nge-imeyili"},
    {PayText::EmailNoReply, "No reply came in time: the invoice may have been sent. Please check your inbox before sending it again.",
     "Geen antwoord het betyds gekom nie: die faktuur is dalk reeds gestuur. Kyk asseblief in jou inkassie voordat jy dit weer stuur.",
     "Ayikho impendulo efike ngesikhathi: i-invoice kungenzeka ukuthi isithunyelwe. Sicela uhlole ibhokisi lakho le-imeyili ngaphambi "
     "kokuyithumela futhi."},
    {PayText::HistoryHeading, "Payment History", "Betaling Geskiedenis", "Umlando Wokukhokha"},
    {PayText::PaymentsWord, "Payments", "Betalings", "Izinkokhelo"},
    {PayText::PaymentWord, "Payment", "Betaling", "Inkokhelo"},
    {PayText::InvoiceIdMissing, "Invoice ID is missing", "Die faktuur se ID ontbreek", "I-ID ye-invoice ayikho"},
};

} // namespace payment_texts_detail

QString PaymentTexts::text(PayText key) {
    using namespace payment_texts_detail;
    for (const Row &r : kRows) {
        if (r.key != key)
            continue;
        // Without any language the screens read English, but for the empty-address notice.
        if (key == PayText::EmptyAddress && KitEnv::language() == KitEnv::Language::None)
            return QStringLiteral("Please enter an email address");
        // The literals hold UTF-8, hence fromUtf8. The arguments go in the same order as the row's
        // columns.
        return KitEnv::localized(QString::fromUtf8(r.en), QString::fromUtf8(r.af), QString::fromUtf8(r.zu));
    }
    // Reached only by a key that has no row; the label then stays blank.
    return QString();
}

// The numbers are put in as given, without a range check: paging(1, 0) reads "Page 1 of 0" in
// English. QString::number adds no thousands separator, so page 1200 stays "1200".
QString PaymentTexts::paging(int current, int total) {
    return text(PayText::PageWord) + QLatin1Char(' ') + QString::number(current) + QLatin1Char(' ') + text(PayText::OfWord) +
           QLatin1Char(' ') + QString::number(total);
}

// Only exactly 1 takes the singular, so an empty history reads "0 Payments". The number stands
// first in all three languages.
QString PaymentTexts::paymentCount(qsizetype count) {
    return QString::number(count) + QLatin1Char(' ') + text(count == 1 ? PayText::PaymentWord : PayText::PaymentsWord);
}

// The address is filled in after the language is chosen, so each version must contain %1. It is
// inserted as written: a "%1" inside the address itself is not replaced again.
QString PaymentTexts::sendingTo(const QString &address) {
    return KitEnv::localized(QStringLiteral("Sending the invoice to %1..."), QStringLiteral("Stuur tans die faktuur na %1..."),
                             QStringLiteral("Kuthunyelwa i-invoice ku-%1..."))
        .arg(address);
}
