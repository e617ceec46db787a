#pragma once
// The parts of a note card both note lists draw: the read-only rich text, the media blocks
// (picture and PDF tiles with their fallback viewers, voice notes, video links, teacher
// videos) and the pages a tile opens.
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include "models/notes/learner_notes_model.h"

class QWidget;

namespace NoteCardParts {
// The tallest a note's text is shown; longer text scrolls inside.
constexpr int kMaxContentHeight = 400;
// The note's rich text, read-only, as high as the text (up to kMaxContentHeight); links open in
// the browser (http, https and mailto only).
QWidget *content(const LearnerNotesModel &note);
// Picture and PDF tiles for the given names (PDFs told by their ".pdf" ending unless `pdfs`).
QWidget *fileTiles(const QStringList &names, QSize tile, bool pdfs, const QString &notFoundText);
// One row per voice note with a play button (its "VoiceNotes" address).
// `named`: each row shows its file name (the class notes' rows), else "Tap to play recording".
QWidget *voiceNotes(const QStringList &names, bool named = false);
QWidget *videoLinks(const QStringList &links);
QWidget *teacherVideos(const QStringList &names);
// The whole media section of the learner notes page: nothing when every list is empty.
QWidget *mediaSection(const LearnerNotesModel &note, QSize tile);
// Every button of a note's card (Edit Note, its attachments) is said with the note's title, and is
// told from the other cards' by the note's id when the cards are built again.
void nameButtons(QWidget *card, const LearnerNotesModel &note);
// Opens the picture or PDF page for a file of a note.
QCoro::Task<> openFile(QString name);
// Plays a note's voice note; it stops when `owner` (the page or list it was started from) goes.
// "Playing voice note..." is told on `playingArgb` (the notes lists' blue unless given).
inline constexpr quint32 kVoicePlayingBlue = 0xFF2196F3;
QCoro::Task<> playVoiceNote(QString name, QPointer<QObject> owner = {}, quint32 playingArgb = kVoicePlayingBlue);
} // namespace NoteCardParts
