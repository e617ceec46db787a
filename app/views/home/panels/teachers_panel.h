#pragma once
// The staff panel of the home screen (administrators and teachers): the teacher's photo, name and
// last recorded presence above a grid of tiles that open the teacher's tools. On its first frame it
// publishes the home panel's item list for the selected class type, loads the teacher's classes
// and the school's marks configuration, and looks for a custom profile photo; a teacher still on
// the default photo may replace it with a selfie.
#include <QAbstractButton>
#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QRgb>
#include <QPixmap>
#include <QWidget>
#include <functional>
#include <qcoro/qcorotask.h>

#include "core/json.h"

class QLabel;
class QGridLayout;
class QVBoxLayout;
class QToolButton;
class LoadFailedView;

// One tile of the grid.
struct TeacherMenuItem {
    QString title;
    QString icon; // Material icon name
    QRgb colour = 0xFF3279B6;
    QRgb background = 0xFFE3F2FD;
    QString opens; // the route or page the tile opens (for tests and diagnostics)
    std::function<void()> action;
};

class TeacherMenuTile : public QAbstractButton {
    Q_OBJECT
public:
    TeacherMenuTile(TeacherMenuItem item, int tileSize, QWidget *parent = nullptr);
    const TeacherMenuItem &item() const { return m_item; }
    // Selected: light blue with the accent icon and a bold accent label.
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    // The label's and the icon's pixel sizes; by default 13 (12 on a tile of 60 or less) and half
    // the tile.
    void setTextSizes(int labelPixels, int iconPixels);
    int labelPixelSize() const { return m_labelPixels; }
    int iconPixelSize() const { return m_iconPixels; }
    // The title as the tile draws it: at most two lines, the second cut with an ellipsis.
    QString shownTitle() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override; // one tap, not two

private:
    QFont labelFont() const;
    TeacherMenuItem m_item;
    int m_tile;
    int m_labelPixels;
    int m_iconPixels;
    bool m_selected = false;
};

class TeachersPanel : public QWidget {
    Q_OBJECT
public:
    explicit TeachersPanel(QWidget *parent = nullptr);
    // The panel, or the red "Error loading teacher panel: ..." text when it cannot be built.
    static QWidget *create();

    // The tiles for a role ("1", "2", "9", ...) and teacher, in grid order.
    static QList<TeacherMenuItem> menuItemsFor(const QString &roleId, const Json &teacherId);
    // The home panel's items for a class type (0, 1, 2), filtered by the panel rules for roles
    // other than 1.
    static QList<QPair<QString, QString>> itemsForType(int type, int roleId);
    // Publishes the item list of the selected type and loads the teacher's classes of that type.
    static void onTypeChange();
    // A photo check's reply value read: the custom photo's bytes, none for the default photo.
    static std::optional<QByteArray> customPhoto(const Json &value);

    QList<TeacherMenuTile *> tiles() const { return m_tiles; }
    QLabel *presenceLabel() const { return m_presence; }
    bool hasDefaultPhoto() const { return m_defaultPhoto; }
    // The default photo, known to be the teacher's: a tap on the header offers a selfie in its place.
    bool offersNewPhoto() const { return m_defaultPhoto && m_photoKnown; }
    // How many times a stored photo was decoded for the header (once per photo, not per rebuild).
    int photoDecodes() const { return m_photoDecodes; }
    bool detailsExpanded() const { return m_expanded; }
    void toggleDetails();
    // The photo dialog (only while the default photo shows).
    void onPhotoTapped();
    QCoro::Task<> checkTeacherProfileImage();
    QCoro::Task<> uploadPhoto(QByteArray bytes);

protected:
    void resizeEvent(QResizeEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void start();
    void nameToggle();
    void rebuildDetails();
    void rebuildGrid();
    // `known`: the school said the teacher has no photo of their own (not a check that failed).
    void setDefaultPhoto(bool known = true);
    // Takes a custom photo: decoded once, on a worker, into the header's round picture.
    void setCustomPhoto(QByteArray bytes);
    QCoro::Task<> decodePhoto(QByteArray bytes);
    QCoro::Task<> loadMarksConfig();
    QCoro::Task<> takeSelfie();

    bool m_expanded = true;
    bool m_defaultPhoto = true;
    // Whether the school has said which photo the teacher has: until then (or after a check that
    // failed) the default picture shows, but a selfie is not offered to replace a photo they may have.
    bool m_photoKnown = false;
    QByteArray m_photo;
    QPixmap m_photoRound; // m_photo at its shown size; null until decoded
    int m_photoDecodes = 0;
    QToolButton *m_toggle = nullptr;
    QWidget *m_details = nullptr;
    QVBoxLayout *m_detailsLayout = nullptr;
    QLabel *m_presence = nullptr;
    LoadFailedView *m_recordFailed = nullptr;
    QWidget *m_gridBox = nullptr;
    QGridLayout *m_grid = nullptr;
    QList<TeacherMenuTile *> m_tiles;
    int m_columns = 4; // the tiles in a row now
    int m_lastWidthClass = -1;
    bool m_started = false;   // start() has run
    QString m_checkedTeacher; // the teacher whose photo was checked last
    quint64 m_photoChecksAsked = 0; // only the newest check's answer decides the photo
};
