#pragma once
// Screens that set their translated texts once when built re-read them here when the user picks
// another language, so that a page left open underneath does not keep the old one.
#include <QObject>
#include <QString>
#include <functional>

class QLabel;

// Runs `relabel` each time the language in force changes, for as long as `context` lives (not
// now). `relabel` sets texts only: what the user typed or chose, the scroll position and the
// keyboard focus stay as they are.
void relabelOnLanguageChange(QObject *context, std::function<void()> relabel);

// Sets `label`'s text to `text()` now and again at each language change.
void textInLanguage(QLabel *label, std::function<QString()> text);
