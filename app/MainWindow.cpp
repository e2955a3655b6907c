#include "app/MainWindow.h"

#include <new>

#include <QApplication>
#include <QPushButton>
#include <QTreeView>

#include "app/AboutWindow.h"
#include "app/CollectionWindow.h"
#include "app/ConversionWindow.h"
#include "app/WaitCursor.h"
#include "app/WindowDefinition.h"
#include "files/CollectionFile.h"
#include "files/TextFile.h"
#include "geodesy/CollectionRows.h"

namespace vormelin {

namespace {

QString fileFailure(const QString& what, const QString& fileName, const std::string& reason, const QString& advice)
{
    return what + QStringLiteral("\n\n") + QStringLiteral("File: ") + fileName + QStringLiteral("\nReason: ")
        + QString::fromUtf8(reason) + QStringLiteral("\n\n") + advice;
}

}  // namespace

MainWindow::MainWindow(AppServices& services, QWidget* parent)
    : QWidget(parent), services_(services),
      fileDialog_(services.files, QStringLiteral("采集文本1.TXT"), QStringLiteral("文本文档（*.TXT）|*.TXT"))
{
    enableVisualTheme(1);
    buildWindow(*this, kMainWindowDefinition);
    model_ = std::make_unique<PointTableModel>(collectionTable_, collectionColumns());
    model_->attachTo(*findChild<QTreeView*>(QStringLiteral("超级列表框1")));

    const auto bind = [this](const char* name, void (MainWindow::*handler)()) {
        connect(findChild<QPushButton*>(QString::fromUtf8(name)), &QPushButton::clicked, this, handler);
    };
    bind("按钮1", &MainWindow::loadCollectionWindow);
    bind("按钮2", &MainWindow::saveCollection);
    bind("按钮6", &MainWindow::openCollection);
    bind("按钮5", &MainWindow::loadConversionWindow);
    connect(findChild<QPushButton*>(QStringLiteral("按钮3")), &QPushButton::clicked, this, &QWidget::close);
    bind("按钮4", &MainWindow::loadAboutWindow);
}

MainWindow::~MainWindow() = default;

void MainWindow::loadCollectionWindow()
{
    CollectionWindow window(collectionTable_, services_, this);
    window.exec();
}

void MainWindow::saveCollection()
{
    fileDialog_.setMode(FileDialogMode::Save);
    std::string text;
    try {
        text = buildCollectionText(collectionTable_);
    } catch (const std::bad_alloc&) {
        services_.messages.showFailure(this, QStringLiteral("There is not enough memory to build the collection "
                                                            "text. Nothing was saved."));
        return;
    }
    if (!fileDialog_.show(this))
        return;
    const QString fileName = fileDialog_.fileName();
    Result<void, FileError> written;
    {
        WaitCursor wait;
        written = writeTextFile(toFilesystemPath(fileName), text);
    }
    if (!written)
        services_.messages.showFailure(
            this, fileFailure(QStringLiteral("The collection could not be saved."), fileName, written.error().reason,
                              QStringLiteral("Any file of that name was left as it was. Choose a folder you "
                                             "can write to, or another name, and save again.")));
}

void MainWindow::openCollection()
{
    fileDialog_.setMode(FileDialogMode::Open);
    if (!fileDialog_.show(this))
        return;
    const QString fileName = fileDialog_.fileName();
    QString what;
    std::string reason;
    QString advice = QStringLiteral("The table is unchanged. Check the file's name and permissions and open it again.");
    {
        WaitCursor wait;
        const Result<std::string, FileError> content = readTextFile(toFilesystemPath(fileName));
        if (!content) {
            what = QStringLiteral("The collection file could not be opened.");
            reason = content.error().reason;
        } else if (const Result<void, std::string> text = checkCollectionText(*content); !text) {
            what = QStringLiteral("The file is not a collection text file.");
            reason = text.error();
            advice = QStringLiteral("The table is unchanged. Open a collection text file, such as one saved with "
                                    "\"保存\".");
        } else {
            // appendCollectionText takes back every row it added if it cannot finish.
            what = QStringLiteral("The collection file could not be loaded.");
            try {
                const int before = collectionTable_.rowCount();
                appendCollectionText(collectionTable_, *content);
                RowList withoutNumber;
                noteRowsWithoutNumber(collectionTable_, before, std::int64_t{before} + 1, withoutNumber);
                if (withoutNumber.empty())
                    return;
                what.clear();
                reason = describeLoadedRowsWithoutNumber(withoutNumber);
            } catch (const std::bad_alloc&) {
                reason = "out of memory";
            } catch (const std::exception& error) {
                reason = error.what();
            }
        }
    }
    if (what.isEmpty()) {
        services_.messages.showFailure(this, fileName + QStringLiteral(": ") + QString::fromUtf8(reason));
        return;
    }
    services_.messages.showFailure(this, fileFailure(what, fileName, reason, advice));
}

void MainWindow::loadConversionWindow()
{
    ConversionWindow window(collectionTable_, services_, this);
    window.exec();
}

void MainWindow::loadAboutWindow()
{
    AboutWindow window(this);
    window.exec();
}

}  // namespace vormelin
