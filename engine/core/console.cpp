#include "console.h"

#include <cstdio>
#include <mutex>

#include "secret_mask.h"

namespace console_detail {
void writeStderr(const QString &text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}
Console::Sink &sink() {
    static Console::Sink s;
    return s;
}
// Lines may come from worker threads (large replies are read there); one at a time.
std::recursive_mutex &lock() {
    static std::recursive_mutex m;
    return m;
}
} // namespace console_detail

void Console::debugLine(const QString &text) {
#ifndef NDEBUG
    line(text);
#else
    Q_UNUSED(text);
#endif
}

void Console::line(const QString &raw) {
    // Secret forms are masked here too, so a line built from outside text cannot leak one.
    const QString text = SecretMask::maskText(raw);
    std::lock_guard guard(console_detail::lock());
    if (console_detail::sink())
        console_detail::sink()(text);
    else
        console_detail::writeStderr(text);
}

Console::Sink Console::setSink(Sink s) {
    std::lock_guard guard(console_detail::lock());
    return std::exchange(console_detail::sink(), std::move(s));
}

Console::Capture::Capture(bool echo) {
    m_previous = setSink([this, echo](const QString &t) {
        m_lines << t;
        if (echo)
            console_detail::writeStderr(t);
    });
}
Console::Capture::~Capture() { setSink(std::move(m_previous)); }

bool Console::Capture::contains(const QString &fragment) const { return indexOf(fragment) >= 0; }

int Console::Capture::indexOf(const QString &fragment, int from) const {
    for (int i = from; i < m_lines.size(); ++i)
        if (m_lines[i].contains(fragment))
            return i;
    return -1;
}
