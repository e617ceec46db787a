#include "views/notes/note_card_parts.h"

#include <QAbstractButton>
#include <QAbstractTextDocumentLayout>
#include <QDesktopServices>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <functional>
#include <QTextBrowser>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "core/async.h"
#include "core/console.h"
#include "core/toaster.h"
#include "models/media/media_attachment.h"
#include "plugins/i_audio_player.h"
#include "services/media/voice_recording_service.h"
#include "ui/navigator.h"
#include "utils/media/video_links.h"
#include "utils/news/news_rich_text.h"
#include "utils/notes/note_rules.h"
#include "utils/platform_utils.h"
#include "views/media/teacher_video_player_widget.h"
#include "views/media/you_tube_embed_widget.h"
#include "views/notes/fallback_media.h"
#include "views/notes/note_ui.h"
#include "widgets/builders/k_flow_layout.h"
#include "widgets/kit_accessibility.h"
#include "widgets/kit_keyboard.h"
#include "widgets/text/k_elided_label.h"
#include "widgets/utils/keyboard_keeper.h"

QWidget *NoteCardParts::content(const LearnerNotesModel &note) {
    auto *view = new QTextBrowser;
    view->setObjectName(QStringLiteral("noteContent"));
    // Every card has one: said with its note's title, as the cards' buttons are, else a screen
    // reader moving by Tab heard "Note content" alike on every card.
    const QString title = KitAccessibility::withoutIcons(note.title);
    view->setAccessibleName(title.isEmpty() ? QStringLiteral("Note content") : QStringLiteral("Note content ") + title);
    view->setOpenLinks(false);
    view->setFrameShape(QFrame::NoFrame);
    if (!note.descriptionJSON.isEmpty()) {
        try {
            const auto doc = NewsRichText::createRichTextControllerFromJsonString(note.descriptionJSON);
            NewsRichText::buildDocument(NewsRichText::documentToOperations(*doc), *view->document());
        } catch (const std::exception &e) {
            Console::line(QStringLiteral("Error parsing descriptionJSON: ") + QString::fromUtf8(e.what()));
            view->clear();
        }
    }
    QObject::connect(view, &QTextBrowser::anchorClicked, view, [](const QUrl &url) {
        if (NewsRichText::isOpenableLink(url))
            fireAndForget(PlatformUtils::openUrl(url.toString()), QStringLiteral("Note link"));
        else
            Console::line(QStringLiteral("Error launching URL: ") + url.toString());
    });
    // As high as its text at the width it gets, up to 400 (longer text scrolls inside): the view's
    // own height left a box of some 190 pixels under a one-line note, one note per screen.
    view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    const auto fit = [view] {
        view->setFixedHeight(qMin(kMaxContentHeight, int(view->document()->size().height()) + 2 * view->frameWidth() + 4));
    };
    QObject::connect(view->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, view, fit);
    view->document()->adjustSize();
    fit();
    return view;
}

void NoteCardParts::nameButtons(QWidget *card, const LearnerNotesModel &note) {
    for (QAbstractButton *b : card->findChildren<QAbstractButton *>()) {
        KitAccessibility::nameAfter(b, note.title);
        b->setProperty(KeyboardKeeper::kKey, note.id);
    }
}

QCoro::Task<> NoteCardParts::openFile(QString name) {
    const NoteRules::Addresses a = NoteRules::fileAddresses(name);
    const bool pdf = name.toLower().endsWith(QLatin1String(".pdf"));
    if (pdf)
        Console::line(QStringLiteral("📄 Opening PDF (primary): ") + a.primary);
    std::function<QWidget *()> build = [a, pdf, name]() -> QWidget * {
        if (pdf) {
            auto *viewer = new FallbackPdfViewer(a.primary, a.fallback);
            QWidget *page = NoteUi::titledPage(name, viewer, QStringLiteral("notePdfPage"), true);
            // The PDF's own page closes, not a dialog or page opened while it loaded.
            QObject::connect(viewer, &FallbackPdfViewer::notFound, page, [page] { Navigator::instance().backFrom(page); });
            return page;
        }
        auto *image = new FallbackImage(a.primary, a.fallback, Qt::KeepAspectRatio);
        return NoteUi::titledPage(name, image, QStringLiteral("noteImagePage"), true);
    };
    co_await Navigator::instance().push(std::move(build));
}

QWidget *NoteCardParts::fileTiles(const QStringList &names, QSize tile, bool pdfs, const QString &notFoundText) {
    auto *w = new QWidget;
    w->setObjectName(pdfs ? QStringLiteral("pdfTiles") : QStringLiteral("imageTiles"));
    // Tiles wrap onto further rows: one row of five is wider than an 800-wide window and would
    // widen the whole list past the window's edge.
    auto *l = new KFlowLayout(w, 8, 8);
    l->setContentsMargins(0, 0, 0, 0);
    for (const QString &name : names) {
        if (name.trimmed().isEmpty())
            continue;
        const bool pdf = pdfs || name.toLower().endsWith(QLatin1String(".pdf"));
        auto *b = new QToolButton;
        b->setObjectName(pdf ? QStringLiteral("pdfTile") : QStringLiteral("imageTile"));
        b->setFixedSize(tile);
        b->setFocusPolicy(Qt::StrongFocus);
        b->setAccessibleName((pdf ? QStringLiteral("Open PDF ") : QStringLiteral("Open picture ")) + name);
        if (pdf) {
            // A file name is shown as written: a '&' in it would go and underline the next letter
            // as an Alt shortcut that opens the file.
            b->setText(KitKeyboard::shownAsWritten(QStringLiteral("PDF\n") + NoteRules::cutName(name, 18, 15)));
        } else {
            auto *inner = new QVBoxLayout(b);
            inner->setContentsMargins(2, 2, 2, 2);
            const NoteRules::Addresses a = NoteRules::fileAddresses(name);
            auto *img = new FallbackImage(a.primary, a.fallback, Qt::KeepAspectRatioByExpanding, notFoundText);
            img->setAttribute(Qt::WA_TransparentForMouseEvents);
            inner->addWidget(img);
        }
        QObject::connect(b, &QToolButton::clicked, b, [name] { fireAndForget(openFile(name), QStringLiteral("Note file")); });
        l->addWidget(b);
    }
    return w;
}

namespace note_card_parts_detail {
// A voice note's playback is told at the bottom of the window, under the note it was played from:
// "Error" in red (3 s), "Playing voice note..." in the page's colour (2 s).
constexpr quint32 kVoiceErrorRed = 0xFFF44336;
void voiceBar(const QString &title, const QString &message, quint32 argb, int ms) {
    Toaster::post({.title = title, .message = message, .argb = argb, .position = ToastRequest::Position::Bottom, .durationMs = ms});
}
void voiceFailed(const QString &message) { voiceBar(QStringLiteral("Error"), message, kVoiceErrorRed, 3000); }
} // namespace note_card_parts_detail

QCoro::Task<> NoteCardParts::playVoiceNote(QString name, QPointer<QObject> owner, quint32 playingArgb) {
    const bool owned = !owner.isNull();
    const QString url = NoteRules::mediaUrl(QStringLiteral("VoiceNotes"), name);
    Console::line(QStringLiteral("🎵 Playing voice note from URL: ") + url);
    // Voice notes play one at a time: a voice-note panel playing its note stops it.
    QPointer<VoiceRecordingService> service(&VoiceRecordingService::to());
    service->claimPlayback(nullptr);
    auto sounding = std::make_shared<bool>(true);
    // A note that breaks off partway says so, unless the page it was played from is gone.
    PlaybackEndHandler onEnd = [owner, owned, sounding](const PlaybackEnd &end) {
        *sounding = false;
        if (!end.failed || (owned && !owner))
            return;
        Console::line(QStringLiteral("❌ Error playing voice note: ") + end.reason);
        note_card_parts_detail::voiceFailed(QStringLiteral("Failed to play voice note: ") + end.reason);
    };
    const PlatformUtils::AudioStart started = co_await PlatformUtils::startAudioUrl(QUrl(url), std::move(onEnd));
    if (std::shared_ptr<IAudioPlayer> player = started.player; player && owned) {
        // The page was left while the sound started, or is left later: the sound stops with it.
        if (!owner) {
            fireAndForget(player->stop(), QStringLiteral("Stop voice note"));
            co_return;
        }
        // (Only while it still plays: the player may be playing another note by then.)
        QObject::connect(owner, &QObject::destroyed, [player, sounding] {
            if (*sounding)
                fireAndForget(player->stop(), QStringLiteral("Stop voice note"));
        });
    }
    if (std::shared_ptr<IAudioPlayer> player = started.player; player && service) {
        // The next voice note started (here or in a panel) stops this one if it still plays.
        auto link = std::make_shared<QMetaObject::Connection>();
        QObject *context = owned ? owner.data() : static_cast<QObject *>(service.data());
        *link = QObject::connect(service, &VoiceRecordingService::playbackClaimed, context, [player, sounding, link](QObject *) {
            QObject::disconnect(*link);
            if (*sounding)
                fireAndForget(player->stop(), QStringLiteral("Stop voice note"));
        });
    }
    if (!started.error.isEmpty()) {
        Console::line(QStringLiteral("❌ Error playing voice note: ") + started.error);
        note_card_parts_detail::voiceFailed(QStringLiteral("Failed to play voice note: ") + started.error);
    } else if (!started.player)
        note_card_parts_detail::voiceFailed(QStringLiteral("Failed to play voice note"));
    else
        note_card_parts_detail::voiceBar(QStringLiteral("Voice Note"), QStringLiteral("Playing voice note..."), playingArgb, 2000);
}

QWidget *NoteCardParts::voiceNotes(const QStringList &names, bool named) {
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("voiceNotes"));
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    for (const QString &name : names) {
        if (name.trimmed().isEmpty())
            continue;
        auto *row = new QHBoxLayout;
        row->addWidget(NoteUi::label(QStringLiteral("🎤 Voice Note"), 13, QColor(0x21, 0x21, 0x21), 600));
        if (named) {
            // One line, cut: rows that all read "Tap to play recording" could not be told apart.
            auto *file = new KElidedLabel(name.trimmed());
            file->setObjectName(QStringLiteral("voiceNoteName"));
            QFont f = file->font();
            f.setPointSize(11);
            file->setFont(f);
            QPalette p = file->palette();
            p.setColor(QPalette::WindowText, NoteUi::kGrey);
            file->setPalette(p);
            row->addWidget(file, 1);
        } else {
            row->addWidget(NoteUi::label(QStringLiteral("Tap to play recording"), 11, NoteUi::kGrey), 1);
        }
        QPushButton *play = NoteUi::button(QStringLiteral("▶"), QStringLiteral("playVoiceNote"), QStringLiteral("Play voice note ") + name);
        QObject::connect(play, &QPushButton::clicked, play, [name, w] { fireAndForget(playVoiceNote(name, w), QStringLiteral("Voice note")); });
        row->addWidget(play);
        l->addLayout(row);
    }
    return w;
}

QWidget *NoteCardParts::videoLinks(const QStringList &links) {
    auto *w = new QWidget;
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    for (const QString &link : links)
        if (!link.trimmed().isEmpty())
            l->addWidget(new YouTubeEmbedWidget(MediaAttachment::createYouTubeAttachment(QStringLiteral("Educational Video"), link), 200));
    return w;
}

QWidget *NoteCardParts::teacherVideos(const QStringList &names) {
    auto *w = new QWidget;
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    for (const QString &name : names) {
        if (name.trimmed().isEmpty())
            continue;
        auto *player = new TeacherVideoPlayerWidget(MediaAttachment::createVideoAttachment(name.trimmed(), 120), 200);
        player->setMaximumWidth(600);
        l->addWidget(player);
    }
    return w;
}

QWidget *NoteCardParts::mediaSection(const LearnerNotesModel &note, QSize tile) {
    const char *const titles[] = {"Images", "PDFs", "Voice Notes", "YouTube Videos", "Teacher Videos"};
    // A kind the reply sent no list of is read from the note's media text: shown from the lists
    // alone, such a note's attachments were not shown at all.
    const QList<QStringList> lists = NoteRules::mediaLists(note);
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("noteMedia"));
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    bool any = false;
    for (int kind = 0; kind < 5; ++kind) {
        const QStringList &list = lists[kind];
        if (list.isEmpty())
            continue;
        any = true;
        QLabel *head = NoteUi::label(QStringLiteral("%1 (%2)").arg(QString::fromLatin1(titles[kind])).arg(list.size()), 13, NoteUi::kBrand, 700);
        head->setObjectName(QStringLiteral("mediaHeader"));
        l->addWidget(head);
        const QStringList items = NoteRules::nonBlank(list);
        switch (kind) {
        case 0: l->addWidget(fileTiles(items, tile, false, QStringLiteral("Not found"))); break;
        case 1: l->addWidget(fileTiles(items, tile, true, QStringLiteral("Not found"))); break;
        case 2: l->addWidget(voiceNotes(items)); break;
        case 3: l->addWidget(videoLinks(items)); break;
        default: l->addWidget(teacherVideos(items)); break;
        }
    }
    if (!any) {
        delete w;
        return nullptr;
    }
    return w;
}
