#pragma once
// Attaches one educational video by its link. The teacher first agrees to the usage terms; the
// video id is taken from the pasted link, the video's title, author and preview are looked up,
// and the video is accepted only when they count as educational. The attachment always carries
// the standard watch address rebuilt from the id, never the pasted text. An accepted video is
// shown as a preview card and can be removed after a confirmation.
#include <QColor>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

#include "models/media/media_attachment.h"
#include "views/media/video_panel_options.h"

class KButton;
class LoadingIndicator;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

class YouTubeInputWidget : public QWidget {
    Q_OBJECT
public:
    using Options = VideoPanelOptions;
    explicit YouTubeInputWidget(Options options, QWidget *parent = nullptr);

    void setVideo(std::optional<MediaAttachment> video);
    const std::optional<MediaAttachment> &video() const { return m_video; }
    QLineEdit *field() const { return m_field; }
    QString errorText() const { return m_errorText; }
    bool isBusy() const { return m_busy; }
    bool isAccepted() const { return m_accepted; }
    // The search button or Enter in the field: consent, id, look-up, educational check.
    QCoro::Task<> validateUrl();
    void check();
    // The "Remove" button: asks, then clears the panel and tells the holder.
    QCoro::Task<> removeVideo();

private:
    void clearVideo();
    void setError(const QString &text);
    void refresh();
    void rebuildPreview();

    Options m_o;
    QColor m_primary;
    QColor m_background;
    std::optional<MediaAttachment> m_video;
    bool m_busy = false;
    bool m_accepted = false;
    QString m_errorText;
    QFrame *m_box = nullptr;
    QLabel *m_headIcon = nullptr;
    QLabel *m_headTitle = nullptr;
    QPushButton *m_remove = nullptr;
    QWidget *m_entry = nullptr;
    QLineEdit *m_field = nullptr;
    KButton *m_search = nullptr;
    LoadingIndicator *m_busyMark = nullptr;
    QFrame *m_errorBox = nullptr;
    QLabel *m_error = nullptr; // its message
    QWidget *m_preview = nullptr;
    QVBoxLayout *m_previewColumn = nullptr;
};
