#pragma once
// A text-editing controller: the text of a field, owned by the screen that creates it and shared
// with the kit part that edits it. Program changes and user edits both announce textChanged.
// Plain data, so controllers may hold one without linking the kit.
#include <QObject>
#include <QString>

class KTextController : public QObject {
    Q_OBJECT
public:
    explicit KTextController(const QString &text = {}, QObject *parent = nullptr) : QObject(parent), m_text(text) {}
    QString text() const { return m_text; }
    void setText(const QString &text) {
        if (text == m_text)
            return;
        m_text = text;
        Q_EMIT textChanged(m_text);
    }
    void clear() { setText({}); }

Q_SIGNALS:
    void textChanged(const QString &text);

private:
    QString m_text;
};
