#pragma once
// The data-protection consent page (route "/fees_popi_consent"): where the signed-in user stands
// on the consents the backend lists for school fees, one switch per consent, the compliance box,
// the user's rights and the legal information. Each change is one request; after a saved change
// the page loads again, so it always shows the backend's state.
#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "core/json.h"
#include "widgets/utils/keyboard_keeper.h"
#include "utils/gateway/sent_for.h"

class QStackedWidget;
class QLabel;
class QVBoxLayout;
class KSwitch;
class LoadFailedView;

class FeesPopiConsentPage : public QWidget {
    Q_OBJECT
public:
    explicit FeesPopiConsentPage(QWidget *parent = nullptr);

    QCoro::Task<> loadConsentStatus();
    QCoro::Task<> updateConsent(QString type, bool given);
    // "5/3/2024" of a date text; the text unchanged when it does not read.
    static QString consentDate(const QString &text);

    // State for tests.
    bool isLoading() const { return m_loading; }
    bool isSaving() const { return m_saving; }
    QString errorMessage() const { return m_error; }
    bool compliant() const { return m_compliant; }
    QList<QString> consentTypes() const { return m_order; }
    bool given(const QString &type) const { return m_given.value(type, false); }
    KSwitch *switchFor(const QString &type) const;
    QStringList visibleTexts() const; // every label's text on the page, in order

private:
    void rebuild();
    QWidget *buildCard(const QString &type);

    bool m_loading = true;
    bool m_saving = false;
    int m_loadSerial = 0; // the newest status read; an older one's answer is dropped
    QString m_error;
    SentFor m_readFor; // whom the consents shown were read for: they are changed for no other
    QHash<QString, bool> m_given;
    QHash<QString, Json> m_consents;
    QList<QString> m_order;
    bool m_compliant = false;
    Json m_info = Json::object();

    QStackedWidget *m_stack = nullptr;
    LoadFailedView *m_errorBox = nullptr;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_contentLayout = nullptr;
    QHash<QString, QPointer<KSwitch>> m_switches;
    KeyboardKeeper m_keyboard{nullptr}; // the keyboard stays on a consent's switch built again
};
