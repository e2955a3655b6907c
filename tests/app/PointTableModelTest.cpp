#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

#include "app/PointTableModel.h"
#include "table/PointTable.h"

using namespace vormelin;

class PointTableModelTest : public QObject {
    Q_OBJECT

private slots:
    void followsTheTableUnderTheModelTester();
    void oneInsertionPerBatch();
    void decodesCodePage936ForDisplayOnly();
    void showsItsColumnsAndAllowsNoEditing();
};

namespace {

void appendNumbered(PointTable& table, int count)
{
    for (int i = 0; i < count; ++i) {
        const int r = table.appendRow();
        table.setCellText(r, 0, std::to_string(r + 1));
        table.setCellText(r, 1, "30.5");
    }
}

}  // namespace

void PointTableModelTest::followsTheTableUnderTheModelTester()
{
    PointTable table;
    appendNumbered(table, 2);  // rows from before the model
    PointTableModel model(table, kMainWindow.columns);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model.rowCount(), 2);

    appendNumbered(table, 3);  // one notification per append and per cell
    QCOMPARE(model.rowCount(), 5);
    QCOMPARE(model.index(4, 0).data().toString(), QStringLiteral("5"));
    {
        PointTable::Batch batch(table);
        table.clearRows();
        appendNumbered(table, 4);
    }
    QCOMPARE(model.rowCount(), 4);
    QCOMPARE(model.index(3, 0).data().toString(), QStringLiteral("4"));
    {
        // A guarded load that fails takes its rows back.
        PointTable::Batch batch(table);
        PointTable::AppendGuard guard(table);
        appendNumbered(table, 10);
    }
    QCOMPARE(model.rowCount(), 4);
    table.setCellText(1, 1, "31");
    QCOMPARE(model.index(1, 1).data().toString(), QStringLiteral("31"));
    table.clearRows();
    QCOMPARE(model.rowCount(), 0);

    // Outside the table there is nothing, whatever the role.
    QVERIFY(!model.index(0, 0).isValid());
    QVERIFY(!model.data(model.index(0, 0), Qt::DisplayRole).isValid());
}

void PointTableModelTest::oneInsertionPerBatch()
{
    PointTable table;
    PointTableModel model(table, kMainWindow.columns);
    QTreeView view;
    model.attachTo(view);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    {
        PointTable::Batch batch(table);
        appendNumbered(table, 1000);
        QCOMPARE(model.rowCount(), 0);  // nothing shown before the batch closes
    }
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(inserted.front().at(1).toInt(), 0);
    QCOMPARE(inserted.front().at(2).toInt(), 999);
    QCOMPARE(model.rowCount(), 1000);
}

void PointTableModelTest::decodesCodePage936ForDisplayOnly()
{
    PointTable table;
    PointTableModel model(table, kConversionWindow.columns);
    const int r = table.appendRow();
    const std::string dianHao = "\xb5\xe3\xba\xc5";  // "点号" in code page 936
    table.setCellText(r, 0, dianHao);
    table.setCellText(r, 1, "\xb5");      // half a character ...
    table.setCellText(r, 2, "\xba\xc5");  // ... does not run on into the next cell
    table.setCellText(r, 3, "1.5");

    QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("点号"));
    QCOMPARE(model.index(0, 2).data().toString(), QStringLiteral("号"));
    QCOMPARE(model.index(0, 3).data().toString(), QStringLiteral("1.5"));
    QCOMPARE(table.cellText(r, 0), dianHao);  // the table keeps its bytes

    QStringDecoder decoder = makeCellDecoder();
    QVERIFY(decoder.isValid());
}

void PointTableModelTest::showsItsColumnsAndAllowsNoEditing()
{
    struct Case {
        std::span<const ColumnSpec> columns;
        QStringList headers;
        QList<int> widths;
    };
    const Case cases[] = {
        {kMainWindow.columns,
         {QStringLiteral(" 点号"), QStringLiteral("纬度(度)"), QStringLiteral("经度(度)"), QStringLiteral("海拔(米)")},
         {60, 140, 140, 140}},
        {kConversionWindow.columns,
         {QStringLiteral("点号"), QStringLiteral("纵坐标"), QStringLiteral("横坐标"), QStringLiteral("高程")},
         {60, 100, 100, 100}},
    };
    for (const Case& c : cases) {
        PointTable table;
        appendNumbered(table, 1);
        PointTableModel model(table, c.columns);
        QTreeView view;
        model.attachTo(view);
        QCOMPARE(model.columnCount(), 4);
        for (int column = 0; column < 4; ++column) {
            QCOMPARE(model.headerData(column, Qt::Horizontal).toString(), c.headers[column]);
            QCOMPARE(view.header()->sectionSize(column), c.widths[column]);
            const auto alignment = model.index(0, column).data(Qt::TextAlignmentRole).value<Qt::Alignment>();
            QCOMPARE(alignment & Qt::AlignHorizontal_Mask, column == 0 ? Qt::AlignLeft : Qt::AlignRight);
            QVERIFY(!(model.flags(model.index(0, column)) & Qt::ItemIsEditable));
        }
        QVERIFY(!model.setData(model.index(0, 0), QStringLiteral("9")));
        QVERIFY(!view.isSortingEnabled());
        QVERIFY(view.uniformRowHeights());
    }
}

QTEST_MAIN(PointTableModelTest)
#include "PointTableModelTest.moc"
