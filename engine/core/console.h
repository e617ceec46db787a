#pragma once
// Console lines: the program's diagnostics. Every line goes through here so tests can capture
// them. Callers must never pass a token, password, key or other secret; the usual secret forms
// ("token=x", "password: x", "Authorization: Bearer x") are masked here as a last guard.
#include <QString>
#include <QStringList>
#include <functional>

namespace Console {
void line(const QString &text);
// A line for developers only: written in debug builds, dropped from release builds.
void debugLine(const QString &text);
// Replaces the sink (null restores standard error). Returns the previous sink.
using Sink = std::function<void(const QString &)>;
Sink setSink(Sink sink);

// Collects lines for the lifetime of the object (and still prints them when `echo` is set).
class Capture {
public:
    explicit Capture(bool echo = false);
    ~Capture();
    Capture(const Capture &) = delete;
    Capture &operator=(const Capture &) = delete;
    const QStringList &lines() const { return m_lines; }
    bool contains(const QString &fragment) const;
    int indexOf(const QString &fragment, int from = 0) const; // first line holding the fragment, -1 if none
    void clear() { m_lines.clear(); }

private:
    QStringList m_lines;
    Sink m_previous;
};
} // namespace Console
