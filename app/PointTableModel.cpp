#include "app/PointTableModel.h"

#include <algorithm>

#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QTreeView>

#include "desktop/ColumnWidths.h"

namespace vormelin {

QStringDecoder makeCellDecoder()
{
    // Stateless: a cell that ends inside a multi-byte character must not
    // carry half of it into the next cell.
    QStringDecoder decoder("GB18030", QStringConverter::Flag::Stateless);
    if (decoder.isValid())
        return decoder;
    return QStringDecoder(QStringConverter::System, QStringConverter::Flag::Stateless);
}

QString decodeCellText(QStringDecoder& decoder, std::string_view bytes)
{
    const auto ascii = std::all_of(bytes.begin(), bytes.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    const auto size = static_cast<qsizetype>(bytes.size());
    if (ascii)
        return QString::fromLatin1(bytes.data(), size);
    return decoder.decode(QByteArrayView(bytes.data(), size));
}

PointTableModel::PointTableModel(PointTable& table, std::span<const ColumnSpec> columns, QObject* parent)
    : QAbstractTableModel(parent), table_(table), definitions_(columns), rows_(table.rowCount()),
      decoder_(makeCellDecoder())
{
    for (const ColumnSpec& column : columns)
        columns_.push_back({QString::fromUtf8(column.header),
                            column.alignment == ColumnAlignment::Right ? Qt::AlignRight : Qt::AlignLeft});
    table_.setObserver(this);
}

PointTableModel::~PointTableModel()
{
    table_.setObserver(nullptr);
}

int PointTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : rows_;
}

int PointTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant PointTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.model() != this)
        return {};
    const int row = index.row();
    const int column = index.column();
    if (row < 0 || row >= rows_ || row >= table_.rowCount() || column < 0
        || column >= std::min(columnCount(), PointTable::kColumnCount))
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return decodeCellText(decoder_, table_.cellView(row, column));
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(columns_[static_cast<std::size_t>(column)].alignment | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant PointTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return {};
    const Column& column = columns_[static_cast<std::size_t>(section)];
    switch (role) {
    case Qt::DisplayRole:
        return column.header;
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(column.alignment | Qt::AlignVCenter);
    default:
        return {};
    }
}

Qt::ItemFlags PointTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

int rowsWidth(const QTreeView& view)
{
    const int scrollBar = view.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view.verticalScrollBar());
    return view.width() - 2 * view.frameWidth() - scrollBar;
}

void PointTableModel::attachTo(QTreeView& view)
{
    view.setModel(this);
    view.setUniformRowHeights(true);
    view.setSortingEnabled(false);
    view.setEditTriggers(QAbstractItemView::NoEditTriggers);
    QHeaderView* header = view.header();
    header->setSortIndicatorShown(false);
    header->setSectionsClickable(false);
    header->setStretchLastSection(false);
    // The widths of the definition, as far as the rows have room beside the
    // vertical scroll bar: sized for the bar from the start, so that the
    // columns do not move when it appears.
    const std::vector<int> widths = fittedColumnWidths(definitions_, rowsWidth(view));
    for (int column = 0; column < columnCount(); ++column)
        header->resizeSection(column, widths[static_cast<std::size_t>(column)]);
}

void PointTableModel::rowsAppended(int firstRow, int lastRow)
{
    // The table has already grown; the stored count catches up in one step.
    if (firstRow < rows_)
        cellsChanged(firstRow, rows_ - 1);
    const int last = std::min(lastRow, table_.rowCount() - 1);
    if (last < rows_)
        return;
    beginInsertRows({}, rows_, last);
    rows_ = last + 1;
    endInsertRows();
}

void PointTableModel::cellsChanged(int firstRow, int lastRow)
{
    const int first = std::max(firstRow, 0);
    const int last = std::min(lastRow, rows_ - 1);
    if (first > last)
        return;
    emit dataChanged(index(first, 0), index(last, columnCount() - 1), {Qt::DisplayRole});
}

void PointTableModel::rowsCleared()
{
    beginResetModel();
    rows_ = 0;
    endResetModel();
}

}  // namespace vormelin
