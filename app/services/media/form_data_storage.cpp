#include "services/media/form_data_storage.h"

FormDataStorage &FormDataStorage::instance() {
    static FormDataStorage storage;
    return storage;
}

void FormDataStorage::store(const QString &name, const QByteArray &bytes) {
    m_forms.insert(name, bytes);
    m_sources.remove(name);
    Q_EMIT changed(name);
}

void FormDataStorage::storeSource(const QString &name, Source source) {
    if (m_forms.contains(name))
        m_sources.insert(name, std::move(source));
}

std::optional<FormDataStorage::Source> FormDataStorage::source(const QString &name) const {
    const auto it = m_sources.constFind(name);
    return it == m_sources.cend() ? std::nullopt : std::optional<Source>(*it);
}

std::optional<QByteArray> FormDataStorage::get(const QString &name) const {
    const auto it = m_forms.constFind(name);
    return it == m_forms.cend() ? std::nullopt : std::optional<QByteArray>(*it);
}

void FormDataStorage::clear() {
    m_forms.clear();
    m_sources.clear();
    Q_EMIT changed(QString());
}

std::optional<QByteArray> getFormData(const QString &name) { return FormDataStorage::instance().get(name); }
