#pragma once
// The filled-in and signed copies of PDF forms, by form name, kept in memory for the run. Screens
// that wait for a copy listen to `changed` instead of polling.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <optional>

class FormDataStorage : public QObject {
    Q_OBJECT
public:
    static FormDataStorage &instance();
    void store(const QString &name, const QByteArray &bytes);
    std::optional<QByteArray> get(const QString &name) const;
    void clear();

    // What a filled copy was made of: the form as it came, the texts and the signatures given.
    // The form screen opens a copy again from these, so the signatures still count as given and
    // can be cleared or replaced (they cannot be read back from the copy, where they are drawn).
    struct Source {
        QByteArray blank;
        QList<QPair<QString, QString>> texts;
        QList<QPair<QString, QByteArray>> signatures; // field name, PNG
    };
    // After store(): storing the bytes alone forgets an earlier source of the name.
    void storeSource(const QString &name, Source source);
    std::optional<Source> source(const QString &name) const;

Q_SIGNALS:
    void changed(const QString &name);

private:
    QHash<QString, QByteArray> m_forms;
    QHash<QString, Source> m_sources;
};

// The filled-in copy stored under exactly this name, or none.
std::optional<QByteArray> getFormData(const QString &name);
