#pragma once
// "Subject Performance" at the dashboard's very end: each subject's rank on its mark colour, name,
// number of assessments and average. It has no frame of its own; while the academic figures it
// comes from could not be loaded (and none are held) it says so, with Retry.
#include <QWidget>
#include <functional>

#include "core/json.h"

class LoadFailedView;
class QVBoxLayout;

class SubjectPerformanceBlock : public QWidget {
    Q_OBJECT
public:
    explicit SubjectPerformanceBlock(QWidget *parent = nullptr, std::function<void()> onRetry = {});
    // `loadFailed`: the academic read failed, so an empty list is not "no data"; `loading`: it is
    // being read, so an empty list is not "no data" either.
    void setStats(const Json &stats, bool loadFailed = false, bool loading = false);
    LoadFailedView *failedView() const { return m_failed; }

private:
    void rebuild();
    Json m_subjects = Json::array();
    bool m_built = false;
    bool m_loadFailed = false;
    bool m_loading = false;
    bool m_keyboardParked = false; // Retry pressed from the keyboard: it waits on the block
    QVBoxLayout *m_lines;
    LoadFailedView *m_failed = nullptr;
    std::function<void()> m_onRetry;
};
