// PointTableModel: a read-only Qt model over a PointTable, following the
// table's notifications. The model keeps its own row count and moves it only
// inside beginInsertRows/endInsertRows, so the view never sees rows it has
// not been told about, and a whole batch of appends is one insertion.
#pragma once

#include <vector>

#include <QAbstractTableModel>
#include <QString>
#include <QStringDecoder>

#include "table/PointTable.h"

class QTreeView;

namespace vormelin {

struct ColumnSpec {
    QString header;
    int width = 0;  // pixels
    Qt::Alignment alignment = Qt::AlignLeft;
};

// The two instances' columns.
std::vector<ColumnSpec> collectionColumns();
std::vector<ColumnSpec> planeColumns();

// Cell bytes are code page 936; GB18030 is its superset. Where the Qt build
// has no GB18030 codec the system code page stands in (it is 936 on Chinese
// Windows), and ASCII, which is all that sampling and conversion write, reads
// the same either way.
QString decodeCellText(QStringDecoder& decoder, std::string_view bytes);
QStringDecoder makeCellDecoder();

class PointTableModel final : public QAbstractTableModel, private PointTableObserver {
    Q_OBJECT

public:
    // The model observes table until destroyed; table must outlive it.
    PointTableModel(PointTable& table, std::vector<ColumnSpec> columns, QObject* parent = nullptr);
    ~PointTableModel() override;
    PointTableModel(const PointTableModel&) = delete;
    PointTableModel& operator=(const PointTableModel&) = delete;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    const std::vector<ColumnSpec>& columns() const noexcept { return columns_; }

    // Shows the model in a report list: column widths from its columns,
    // one fixed row height, no sorting.
    void attachTo(QTreeView& view);

private:
    void rowsAppended(int firstRow, int lastRow) override;
    void cellsChanged(int firstRow, int lastRow) override;
    void rowsCleared() override;

    PointTable& table_;
    std::vector<ColumnSpec> columns_;
    int rows_ = 0;
    mutable QStringDecoder decoder_;
};

}  // namespace vormelin
