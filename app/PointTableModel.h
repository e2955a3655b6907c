// PointTableModel: a read-only Qt model over a PointTable, following the
// table's notifications. The model keeps its own row count and moves it only
// inside beginInsertRows/endInsertRows, so the view never sees rows it has
// not been told about, and a whole batch of appends is one insertion.
#pragma once

#include <span>
#include <vector>

#include <QAbstractTableModel>
#include <QString>
#include <QStringDecoder>

#include "desktop/WindowDefinition.h"
#include "table/PointTable.h"

class QTreeView;

namespace vormelin {

// Cell bytes are code page 936; GB18030 is its superset. Where the Qt build
// has no GB18030 codec the system code page stands in (it is 936 on Chinese
// Windows), and ASCII, which is all that sampling and conversion write, reads
// the same either way.
QString decodeCellText(QStringDecoder& decoder, std::string_view bytes);
QStringDecoder makeCellDecoder();

// How wide the rows of a report list are beside its vertical scroll bar:
// the list's width less its frame and the style's scroll bar width.
int rowsWidth(const QTreeView& view);

class PointTableModel final : public QAbstractTableModel, private PointTableObserver {
    Q_OBJECT

public:
    // The model observes table until destroyed; table and columns must
    // outlive it.
    PointTableModel(PointTable& table, std::span<const ColumnSpec> columns, QObject* parent = nullptr);
    ~PointTableModel() override;
    PointTableModel(const PointTableModel&) = delete;
    PointTableModel& operator=(const PointTableModel&) = delete;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Shows the model in a report list sized as its definition says: column
    // widths from its columns, fitted beside the vertical scroll bar
    // (fittedColumnWidths), one fixed row height, no sorting.
    void attachTo(QTreeView& view);

private:
    void rowsAppended(int firstRow, int lastRow) override;
    void cellsChanged(int firstRow, int lastRow) override;
    void rowsCleared() override;

    struct Column {
        QString header;
        Qt::Alignment alignment;
    };

    PointTable& table_;
    std::span<const ColumnSpec> definitions_;
    std::vector<Column> columns_;
    int rows_ = 0;
    mutable QStringDecoder decoder_;
};

}  // namespace vormelin
