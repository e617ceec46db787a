/*
 * Connects text setters to the locale controller's change signal, with a context object whose
 * destruction ends the connection.
 */
#include "widgets/utils/relabel_on_language.h"

#include <QLabel>

#include "controllers/settings/localization_controller.h"
#include "core/di.h"

void relabelOnLanguageChange(QObject *context, std::function<void()> relabel) {
    // Without a registered controller nothing is connected, and the text stays as first set.
    if (auto *c = Di::tryFind<LocalizationController>())
        QObject::connect(&c->appliedLocale, &Notifier::changed, context, std::move(relabel));
}

void textInLanguage(QLabel *label, std::function<QString()> text) {
    label->setText(text());
    relabelOnLanguageChange(label, [label, text = std::move(text)] { label->setText(text()); });
}
