#pragma once
// Video playback inside a window: a view that draws the frames of one web address and reports its
// state, position and errors. The caller places the view's widget and keeps the view.
#include <QString>
#include <QUrl>
#include <QtGlobal>
#include <functional>
#include <memory>

class QWidget;

class IVideoView {
public:
    enum class State { Loading, Playing, Paused, Ended };
    virtual ~IVideoView() = default;
    // The drawing surface, a child of the parent given at creation.
    virtual QWidget *widget() = 0;
    virtual void setSource(QUrl source) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void seek(qint64 positionMs) = 0;

    // Reported on the window's thread.
    std::function<void(State)> onState;
    std::function<void(qint64 positionMs, qint64 durationMs)> onProgress;
    std::function<void(const QString &error)> onError;
};

class IVideoPlayer {
public:
    static constexpr const char *kPluginName = "VideoPlayer";
    virtual ~IVideoPlayer() = default;
    virtual bool isAvailable() const = 0;
    virtual std::unique_ptr<IVideoView> createView(QWidget *parent) = 0;
};
