#include "views/marks/marks_grid.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <algorithm>

#include "views/marks/marks_texts.h"
#include "widgets/utils/keyboard_keeper.h"

namespace marks_grid_detail {
// Set on a field closed by Enter: the view tells it from Tab on the last learner.
constexpr const char *kEnterKey = "marksClosedByEnter";
// The text a field held when it opened, which Escape puts back.
constexpr const char *kOpenedWith = "marksOpenedWith";
// A criterion's mark that is no number is saved as typed; a sub-task's is a number or absent, and
// Save waits until it is one.
QString noteText(bool subTask) {
    return subTask ? QStringLiteral("Not a number: correct it before saving") : QStringLiteral("Not a number: it is saved as typed");
}
QFont smallFont(const QFont &base) {
    QFont f = base;
    f.setPixelSize(11);
    return f;
}
// As tall as a line edit of the page's style, so the editor covers the painted field exactly.
int fieldHeight(const QFont &font) {
    static const int lineEdit = [] { return QLineEdit().sizeHint().height(); }();
    return std::max(lineEdit, QFontMetrics(font).height() + 6);
}
const MarksGridModel *gridModel(const QModelIndex &index) { return qobject_cast<const MarksGridModel *>(index.model()); }
// The learner's lines: text, colour, small.
struct Line {
    QString text;
    QColor color;
    bool small = false;
};
// `text` broken between words into lines of at most `width` (one line when `width` is 0 or less).
QStringList wrapped(const QString &text, const QFontMetrics &fm, int width) {
    if (width <= 0 || fm.horizontalAdvance(text) <= width)
        return {text};
    QStringList lines;
    QString line;
    for (const QString &word : text.split(QLatin1Char(' '))) {
        const QString next = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        if (!line.isEmpty() && fm.horizontalAdvance(next) > width) {
            lines << line;
            line = word;
        } else {
            line = next;
        }
    }
    if (!line.isEmpty())
        lines << line;
    return lines;
}
// The learner's lines as shown `width` wide (0: unbroken). The sub-tasks still missing go on as
// many lines as they take: cut at the row's end, the last names of a long list were lost.
QList<Line> learnerLines(const QModelIndex &index, const QFont &font = QFont(), int width = 0) {
    QList<Line> lines{{index.data(Qt::DisplayRole).toString(), QColor(0x21, 0x21, 0x21), false}};
    const MarksGridModel *model = gridModel(index);
    const bool subTask = model && model->forSubTask();
    if (index.data(MarksGridModel::InactiveRole).toBool())
        lines.append({MarksTexts::inactive(), subTask ? QColor(0xC6, 0x28, 0x28) : QColor(0x61, 0x61, 0x61), subTask});
    const QString missing = index.data(MarksGridModel::MissingRole).toString();
    if (!missing.isEmpty())
        for (const QString &part : wrapped(missing, QFontMetrics(smallFont(font)), width))
            lines.append({part, QColor(0xA8, 0x43, 0x00), true}); // orange that reads at 4.5:1 on the rows
    if (index.data(MarksGridModel::NoteRole).toBool())
        lines.append({noteText(subTask), QColor(0xC6, 0x28, 0x28), true});
    return lines;
}
} // namespace marks_grid_detail

MarksGridModel::MarksGridModel(MarksCaptureState &state, QObject *parent) : QAbstractTableModel(parent), m_state(state) {}

void MarksGridModel::showCriterion(const SubjectCriterionModel &row) {
    m_row = row;
    m_group.clear();
    show(Kind::Criterion);
}

void MarksGridModel::showSubTask(const QList<SubjectCriterionModel> &group, const SubjectCriterionModel &subTask) {
    m_row = subTask;
    m_group = group;
    show(Kind::SubTask);
}

void MarksGridModel::showNothing() {
    m_row = {};
    m_group.clear();
    show(Kind::None);
}

void MarksGridModel::show(Kind kind) {
    beginResetModel();
    m_kind = kind;
    m_fieldKeys.clear();
    if (kind != Kind::None) {
        const QStringList &keys = m_state.markKeys();
        m_fieldKeys.reserve(keys.size());
        for (const QString &key : keys) {
            const QString fieldKey = kind == Kind::SubTask ? MarksCaptureState::subTaskFieldKey(m_row, key)
                                                           : MarksCaptureState::criterionKey(m_row, key);
            if (!m_state.hasField(fieldKey))
                m_state.setField(fieldKey, QString());
            m_fieldKeys << fieldKey;
        }
    }
    endResetModel();
}

int MarksGridModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_fieldKeys.size()); }
int MarksGridModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : ColumnCount; }

QString MarksGridModel::text(int learner) const { return m_state.field(m_fieldKeys.value(learner)); }

bool MarksGridModel::readOnly(int learner) const {
    // Nothing can be stored for a learner without a mark key.
    return m_state.markKeys().value(learner).isEmpty() || (m_kind == Kind::SubTask && m_state.subTaskReadOnly(learner));
}

QVariant MarksGridModel::data(const QModelIndex &index, int role) const {
    const QList<LearnersModal> &learners = m_state.learners(); // coroutine-check: allow (an accessor, not a stored function)
    if (!index.isValid() || index.row() >= m_fieldKeys.size() || index.row() >= learners.size())
        return {};
    const int i = index.row();
    const LearnersModal &learner = learners.at(i);
    switch (index.column()) {
    case LearnerColumn: {
        const QString name = MarksTexts::learnerLabel(learner.toelatingsnommer, learner.fullName);
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return name;
        if (role == InactiveRole)
            return m_state.inactive(i);
        if (role == MissingRole) {
            if (!showsTotals())
                return QString();
            const MarkRules::GroupedTotal total = m_state.groupedTotal(m_group, i);
            return total.missing.isEmpty() ? QString() : QStringLiteral("Missing: ") + total.missing.join(QStringLiteral(", "));
        }
        if (role == NoteRole) {
            if (m_kind == Kind::None)
                return false;
            const QString t = text(i).trimmed();
            return !t.isEmpty() && !MarkRules::number(t) && !MarkRules::isAbsent(t);
        }
        if (role == Qt::AccessibleDescriptionRole) {
            QStringList lines;
            if (m_state.inactive(i))
                lines << MarksTexts::inactive();
            const QString missing = data(index, MissingRole).toString();
            if (!missing.isEmpty())
                lines << missing;
            if (data(index, NoteRole).toBool())
                lines << marks_grid_detail::noteText(forSubTask());
            return lines.join(QStringLiteral(". "));
        }
        return {};
    }
    case TotalColumn: {
        if (!showsTotals())
            return {};
        const MarkRules::GroupedTotal total = m_state.groupedTotal(m_group, i);
        if (role == Qt::DisplayRole)
            return total.chipText();
        if (role == ChipStateRole)
            return int(total.state());
        if (role == Qt::AccessibleTextRole)
            return MarksTexts::total() + QLatin1Char(' ') + total.chipText();
        if (role == Qt::AccessibleDescriptionRole)
            return total.missing.isEmpty() ? QString() : QStringLiteral("Missing: ") + total.missing.join(QStringLiteral(", "));
        return {};
    }
    case MarkColumn: {
        const QString t = text(i);
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            return t;
        case PlaceholderRole:
            return m_kind == Kind::SubTask && MarkRules::isAbsent(t) ? QStringLiteral("A") : MarksTexts::marksLabel();
        case ReadOnlyRole:
            return readOnly(i);
        case Qt::AccessibleTextRole:
            return MarksTexts::marksLabel() + QLatin1Char(' ') + learner.fullName;
        case Qt::AccessibleDescriptionRole: {
            QString d = t.isEmpty() ? QStringLiteral("No mark") : t;
            if (readOnly(i))
                d += QStringLiteral(", read only");
            return d;
        }
        default:
            return {};
        }
    }
    default:
        return {};
    }
}

Qt::ItemFlags MarksGridModel::flags(const QModelIndex &index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    if (index.column() != MarkColumn)
        return Qt::ItemIsEnabled;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (!readOnly(index.row()))
        f |= Qt::ItemIsEditable;
    return f;
}

bool MarksGridModel::setData(const QModelIndex &index, const QVariant &value, int role) {
    if (role != Qt::EditRole || !index.isValid() || index.column() != MarkColumn || index.row() >= m_fieldKeys.size() ||
        m_kind == Kind::None || readOnly(index.row()))
        return false;
    const int i = index.row();
    const QString typed = value.toString();
    if (m_kind == Kind::SubTask)
        m_state.editSubTaskMark(m_row, i, typed);
    else
        m_state.editCriterionMark(m_row, i, typed);
    emit dataChanged(this->index(i, LearnerColumn), this->index(i, MarkColumn));
    emit markEdited(i);
    return true;
}

MarksGridDelegate::MarksGridDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

QColor MarksGridDelegate::chipFill(MarkRules::GroupedTotal::State state) {
    // Green, grey and orange dark enough for the chip's white figures to read at 4.5:1 or better
    // (the lighter ones read at 2.2 to 3.3:1).
    switch (state) {
    case MarkRules::GroupedTotal::State::Complete:
        return QColor(0x2E, 0x7D, 0x32);
    case MarkRules::GroupedTotal::State::None:
        return QColor(0x61, 0x61, 0x61);
    default:
        return QColor(0xA8, 0x43, 0x00);
    }
}

QRect MarksGridDelegate::fieldRect(const QRect &cell, int fieldHeight) {
    return QRect(cell.left() + 8, cell.top() + (cell.height() - fieldHeight) / 2, kFieldWidth, fieldHeight);
}

namespace marks_grid_detail {
// A font's line and field heights. Measuring loads the font's engine, so a whole grid measures once.
struct FontHeights {
    int normal, small, field;
};
FontHeights heights(const QFont &font) {
    return {QFontMetrics(font).height(), QFontMetrics(smallFont(font)).height(), fieldHeight(font)};
}
int rowHeight(const FontHeights &h, const QModelIndex &learnerIndex, const QFont &font = QFont(), int width = 0) {
    int lines = 0;
    for (const Line &l : learnerLines(learnerIndex, font, width))
        lines += l.small ? h.small : h.normal;
    return std::max(h.field, lines) + 8;
}
} // namespace marks_grid_detail

int MarksGridDelegate::rowHeight(const QFont &font, const QModelIndex &learnerIndex, int width) {
    return marks_grid_detail::rowHeight(marks_grid_detail::heights(font), learnerIndex, font, width);
}

QStringList MarksGridDelegate::learnerTexts(const QFont &font, const QModelIndex &learnerIndex, int width) {
    QStringList out;
    for (const marks_grid_detail::Line &l : marks_grid_detail::learnerLines(learnerIndex, font, width))
        out << l.text;
    return out;
}

void MarksGridDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const {
    using namespace marks_grid_detail;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect cell = option.rect;
    switch (index.column()) {
    case MarksGridModel::LearnerColumn: {
        const QRect text = cell.adjusted(8, 0, -4, 0);
        const QList<Line> lines = learnerLines(index, option.font, text.width());
        const QFont small = smallFont(option.font);
        const QFontMetrics fm(option.font), sfm(small);
        int height = 0;
        for (const Line &l : lines)
            height += l.small ? sfm.height() : fm.height();
        int y = cell.top() + (cell.height() - height) / 2;
        for (const Line &l : lines) {
            const QFontMetrics &m = l.small ? sfm : fm;
            p->setFont(l.small ? small : option.font);
            p->setPen(l.color);
            p->drawText(QRect(text.left(), y, text.width(), m.height()), Qt::AlignLeft | Qt::AlignVCenter,
                        m.elidedText(l.text, Qt::ElideRight, text.width()));
            y += m.height();
        }
        break;
    }
    case MarksGridModel::TotalColumn: {
        const QString text = index.data(Qt::DisplayRole).toString();
        if (text.isEmpty())
            break;
        const QColor fill = chipFill(MarkRules::GroupedTotal::State(index.data(MarksGridModel::ChipStateRole).toInt()));
        const QFontMetrics fm(option.font);
        const int w = fm.horizontalAdvance(text) + 16, h = fm.height() + 4;
        const QRect chip(cell.right() - 4 - w, cell.top() + (cell.height() - h) / 2, w, h);
        QPainterPath path;
        path.addRoundedRect(QRectF(chip), 10, 10);
        p->fillPath(path, fill);
        p->setPen(Qt::white);
        p->setFont(option.font);
        p->drawText(chip, Qt::AlignCenter, text);
        break;
    }
    case MarksGridModel::MarkColumn: {
        const QRect box = fieldRect(cell, fieldHeight(option.font));
        const bool focus = option.state & QStyle::State_HasFocus;
        p->setPen(QPen(focus ? QColor(0x1E, 0x88, 0xE5) : QColor(0xBD, 0xBD, 0xBD), focus ? 2 : 1));
        p->setBrush(Qt::white);
        p->drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
        const QString text = index.data(Qt::DisplayRole).toString();
        const bool empty = text.isEmpty();
        const QString shown = empty ? index.data(MarksGridModel::PlaceholderRole).toString() : text;
        const QColor ink = empty ? QColor(0x9E, 0x9E, 0x9E)
                           : index.data(MarksGridModel::ReadOnlyRole).toBool() ? QColor(0x61, 0x61, 0x61)
                                                                              : QColor(0x21, 0x21, 0x21);
        p->setPen(ink);
        p->setFont(option.font);
        const QRect inner = box.adjusted(6, 0, -6, 0);
        p->drawText(inner, Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(option.font).elidedText(shown, Qt::ElideRight, inner.width()));
        break;
    }
    default:
        break;
    }
    p->restore();
}

QSize MarksGridDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const {
    const int h = rowHeight(option.font, index.siblingAtColumn(MarksGridModel::LearnerColumn));
    switch (index.column()) {
    case MarksGridModel::TotalColumn:
        return {kTotalColumnWidth, h};
    case MarksGridModel::MarkColumn:
        return {kMarkColumnWidth, h};
    default:
        return {QFontMetrics(option.font).horizontalAdvance(index.data().toString()) + 12, h};
    }
}

bool MarksGridDelegate::eventFilter(QObject *object, QEvent *event) {
    // Enter takes the mark and goes on to the next learner's field, as Tab does: left on the same
    // learner, the next digits typed would replace the mark just entered.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        auto *editor = qobject_cast<QLineEdit *>(object);
        if (editor && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            editor->setProperty(marks_grid_detail::kEnterKey, true);
            Q_EMIT commitData(editor);
            Q_EMIT closeEditor(editor, QAbstractItemDelegate::EditNextItem);
            return true;
        }
        // Escape gives up what was typed: every keystroke already went into the marks, so the
        // field's opening text goes back in (left alone, the mark typed stayed and was saved).
        if (editor && key == Qt::Key_Escape) {
            const QString opened = editor->property(marks_grid_detail::kOpenedWith).toString();
            if (editor->text() != opened) {
                editor->setText(opened);
                Q_EMIT commitData(editor);
            }
            Q_EMIT closeEditor(editor, QAbstractItemDelegate::NoHint);
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

QWidget *MarksGridDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const {
    if (index.column() != MarksGridModel::MarkColumn)
        return nullptr;
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QStringLiteral("marksField"));
    edit->setProperty(KeyboardKeeper::kKey, index.row()); // the learner's field takes the keyboard back after a reload
    edit->setAccessibleName(index.data(Qt::AccessibleTextRole).toString());
    edit->setPlaceholderText(index.data(MarksGridModel::PlaceholderRole).toString());
    edit->setProperty(marks_grid_detail::kOpenedWith, index.data(Qt::EditRole).toString());
    // Every change goes through the field rules at once, as typed: the limit shows in the field
    // and the learner's total and the criterion's completion follow.
    const QPersistentModelIndex at(index);
    connect(edit, &QLineEdit::textEdited, edit, [edit, at](const QString &typed) {
        if (!at.isValid())
            return;
        const_cast<QAbstractItemModel *>(at.model())->setData(at, typed, Qt::EditRole);
        const QString kept = at.data(Qt::EditRole).toString();
        if (kept != edit->text()) {
            edit->setText(kept);
            edit->setCursorPosition(int(kept.size()));
        }
        edit->setPlaceholderText(at.data(MarksGridModel::PlaceholderRole).toString());
    });
    return edit;
}

void MarksGridDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const {
    auto *edit = qobject_cast<QLineEdit *>(editor);
    if (!edit)
        return;
    const QString text = index.data(Qt::EditRole).toString();
    if (edit->text() != text) // the model's change of what was just typed keeps the cursor
        edit->setText(text);
    edit->setPlaceholderText(index.data(MarksGridModel::PlaceholderRole).toString());
}

void MarksGridDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const {
    auto *edit = qobject_cast<QLineEdit *>(editor);
    if (edit && edit->text() != index.data(Qt::EditRole).toString())
        model->setData(index, edit->text(), Qt::EditRole);
}

void MarksGridDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &) const {
    editor->setGeometry(fieldRect(option.rect, marks_grid_detail::fieldHeight(option.font)));
}

MarksGridView::MarksGridView(QWidget *parent) : QTableView(parent) {
    setObjectName(QStringLiteral("marksList"));
    setAccessibleName(QStringLiteral("Learner marks"));
    setItemDelegate(new MarksGridDelegate(this));
    horizontalHeader()->hide();
    verticalHeader()->hide();
    horizontalHeader()->setMinimumSectionSize(0);
    verticalHeader()->setMinimumSectionSize(0);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setShowGrid(false);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                    QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setAlternatingRowColors(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::AlternateBase, QColor(0xF5, 0xF5, 0xF5));
    setPalette(pal);
    m_baseRowHeight = std::max(marks_grid_detail::fieldHeight(font()), QFontMetrics(font()).height()) + 8;
    verticalHeader()->setDefaultSectionSize(m_baseRowHeight);
}

void MarksGridView::setGridModel(MarksGridModel *model) {
    m_model = model;
    setModel(model);
    horizontalHeader()->setSectionResizeMode(MarksGridModel::LearnerColumn, QHeaderView::Stretch);
    horizontalHeader()->setSectionResizeMode(MarksGridModel::TotalColumn, QHeaderView::Fixed);
    horizontalHeader()->setSectionResizeMode(MarksGridModel::MarkColumn, QHeaderView::Fixed);
    const auto fixedWidths = [this] {
        horizontalHeader()->resizeSection(MarksGridModel::TotalColumn, MarksGridDelegate::kTotalColumnWidth);
        horizontalHeader()->resizeSection(MarksGridModel::MarkColumn, MarksGridDelegate::kMarkColumnWidth);
    };
    fixedWidths();
    // Other marks shown reset the model, and the header gives every column its default width:
    // refreshLayout(), which follows every reset, sets the fixed widths again. Not from the reset
    // itself: sections resized while the header takes in the reset (the totals column shown or
    // hidden anew, a grouped task after a single one) left its length wrong, and a click on a
    // learner's mark field then fell in no column.
    connect(model, &MarksGridModel::markEdited, this, [this](int learner) { fitRow(learner); });
    // The learners' lines break at the column's width: a wider or narrower window fits them anew.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column, int, int) {
        if (column == MarksGridModel::LearnerColumn)
            refreshLayout();
    });
}

int MarksGridView::learnerTextWidth() const { return columnWidth(MarksGridModel::LearnerColumn) - 12; }

void MarksGridView::refreshLayout() {
    if (!m_model)
        return;
    setColumnHidden(MarksGridModel::TotalColumn, !m_model->showsTotals());
    // The totals shown again after a reset can come back with a size the header kept for them
    // elsewhere (the mark column's), leaving the mark column none: both widths are set again.
    if (!isColumnHidden(MarksGridModel::TotalColumn) && columnWidth(MarksGridModel::TotalColumn) != MarksGridDelegate::kTotalColumnWidth)
        horizontalHeader()->resizeSection(MarksGridModel::TotalColumn, MarksGridDelegate::kTotalColumnWidth);
    if (columnWidth(MarksGridModel::MarkColumn) != MarksGridDelegate::kMarkColumnWidth)
        horizontalHeader()->resizeSection(MarksGridModel::MarkColumn, MarksGridDelegate::kMarkColumnWidth);
    const marks_grid_detail::FontHeights h = marks_grid_detail::heights(font());
    const int width = learnerTextWidth();
    for (int r = 0; r < m_model->rowCount(); ++r) {
        const int height = marks_grid_detail::rowHeight(h, m_model->index(r, MarksGridModel::LearnerColumn), font(), width);
        if (verticalHeader()->sectionSize(r) != height)
            verticalHeader()->resizeSection(r, height);
    }
}

void MarksGridView::fitRow(int learner) {
    const int h = MarksGridDelegate::rowHeight(font(), m_model->index(learner, MarksGridModel::LearnerColumn), learnerTextWidth());
    if (verticalHeader()->sectionSize(learner) != h)
        verticalHeader()->resizeSection(learner, h);
}

QLineEdit *MarksGridView::openEditor(int learner) {
    if (!m_model || learner < 0 || learner >= m_model->rowCount())
        return nullptr;
    const QModelIndex at = m_model->index(learner, MarksGridModel::MarkColumn);
    setCurrentIndex(at);
    if (!indexWidget(at))
        edit(at);
    return qobject_cast<QLineEdit *>(indexWidget(at));
}

QModelIndex MarksGridView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    if (!m_model || m_model->rowCount() == 0)
        return {};
    const int last = m_model->rowCount() - 1;
    const QModelIndex current = currentIndex();
    int row = current.isValid() ? current.row() : -1;
    switch (action) {
    case MoveNext:
    case MoveDown:
        ++row;
        break;
    case MovePrevious:
    case MoveUp:
        row = current.isValid() ? row - 1 : last;
        break;
    case MoveHome:
        row = 0;
        break;
    case MoveEnd:
        row = last;
        break;
    case MovePageUp:
    case MovePageDown:
        row = QTableView::moveCursor(action, modifiers).row();
        break;
    default:
        row = std::max(row, 0);
        break;
    }
    // Arrows stop at the ends; Tab and Shift+Tab leave the table there.
    if ((action == MoveDown || action == MoveUp) && (row < 0 || row > last))
        return current;
    if (row < 0 || row > last)
        return {};
    return m_model->index(row, MarksGridModel::MarkColumn);
}

bool MarksGridView::focusNextPrevChild(bool next) {
    const QModelIndex to = moveCursor(next ? MoveNext : MovePrevious, Qt::NoModifier);
    if (!to.isValid())
        return QWidget::focusNextPrevChild(next);
    setCurrentIndex(to); // its editor opens
    return true;
}

void MarksGridView::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) {
    // Enter on the last learner takes the mark and stays there; elsewhere it goes on as Tab does.
    if (editor && editor->property(marks_grid_detail::kEnterKey).toBool() && !moveCursor(MoveNext, Qt::NoModifier).isValid())
        hint = QAbstractItemDelegate::NoHint;
    const bool forward = hint == QAbstractItemDelegate::EditNextItem, back = hint == QAbstractItemDelegate::EditPreviousItem;
    const bool leave = (forward || back) && !moveCursor(forward ? MoveNext : MovePrevious, Qt::NoModifier).isValid();
    QTableView::closeEditor(editor, leave ? QAbstractItemDelegate::NoHint : hint);
    if (leave)
        QWidget::focusNextPrevChild(forward);
}

void MarksGridView::updateGeometries() {
    QTableView::updateGeometries();
    // Room under the last learner: the Save button covers no row.
    const int max = std::max(0, verticalHeader()->length() + 80 - viewport()->height());
    if (verticalScrollBar()->maximum() != max)
        verticalScrollBar()->setRange(0, max);
}
