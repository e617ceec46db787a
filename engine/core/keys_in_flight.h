#pragma once
// Writes out per key (a statement line, a journal entry, a school, a learner): while one key's
// write is out, another for the same key is refused; other keys go ahead. A run holds its key
// until the run ends, on every way out of the coroutine holding it (confirmed, refused, thrown,
// returned early). The set is shared with its runs, so a run may outlive the object that started
// it, and a run ended after its owner is gone touches nothing of the owner.
#include <QSet>
#include <memory>
#include <optional>

template <typename Key>
class KeysInFlight {
    using Keys = QSet<Key>;

public:
    class Run {
    public:
        Run(Run &&other) noexcept : m_keys(std::move(other.m_keys)), m_key(std::move(other.m_key)) {}
        Run &operator=(Run &&other) noexcept {
            if (this != &other) {
                end();
                m_keys = std::move(other.m_keys);
                m_key = std::move(other.m_key);
            }
            return *this;
        }
        Run(const Run &) = delete;
        Run &operator=(const Run &) = delete;
        ~Run() { end(); }
        void end() {
            if (const std::shared_ptr<Keys> keys = std::move(m_keys))
                keys->remove(m_key);
        }

    private:
        friend class KeysInFlight;
        Run(std::shared_ptr<Keys> keys, Key key) : m_keys(std::move(keys)), m_key(std::move(key)) {}
        std::shared_ptr<Keys> m_keys;
        Key m_key;
    };

    bool contains(const Key &key) const { return m_keys->contains(key); }
    bool empty() const { return m_keys->isEmpty(); }
    // A run for the key, or none while that key's write is out.
    [[nodiscard]] std::optional<Run> start(const Key &key) {
        if (m_keys->contains(key))
            return std::nullopt;
        m_keys->insert(key);
        return Run(m_keys, key);
    }

private:
    std::shared_ptr<Keys> m_keys = std::make_shared<Keys>();
};
