#include "app/MainWindow.h"

#include <QCloseEvent>
#include <QPushButton>
#include <QTreeView>

#include "app/AboutWindow.h"
#include "app/CollectionWindow.h"
#include "app/ConversionWindow.h"
#include "app/WindowBuilder.h"

namespace vormelin {

MainWindow::MainWindow(AppServices& services, QWidget* parent)
    : QWidget(parent), services_(services), port_(*this, services), handlers_(port_)
{
    enableVisualTheme(1);
    const BuiltControls built = buildWindow(*this, kMainWindow.window);
    controls_ = {
        built.get<QTreeView>(kMainWindow.list),   built.get<QPushButton>(kMainWindow.collect),
        built.get<QPushButton>(kMainWindow.save), built.get<QPushButton>(kMainWindow.open),
        built.get<QPushButton>(kMainWindow.output), built.get<QPushButton>(kMainWindow.quit),
        built.get<QPushButton>(kMainWindow.about),
    };
    model_ = std::make_unique<PointTableModel>(handlers_.collectionTable(), kMainWindow.columns);
    model_->attachTo(*controls_.list);

    connect(controls_.collect, &QPushButton::clicked, this, &MainWindow::loadCollectionWindow);
    connect(controls_.save, &QPushButton::clicked, this, &MainWindow::saveCollection);
    connect(controls_.open, &QPushButton::clicked, this, &MainWindow::openCollection);
    connect(controls_.output, &QPushButton::clicked, this, &MainWindow::loadConversionWindow);
    connect(controls_.quit, &QPushButton::clicked, this, &QWidget::close);
    connect(controls_.about, &QPushButton::clicked, this, &MainWindow::loadAboutWindow);
}

MainWindow::~MainWindow() = default;

void MainWindow::closeEvent(QCloseEvent* event)
{
    // "退出" and the close box both come here: unsaved rows are offered
    // to be saved first.
    if (handlers_.mayClose())
        event->accept();
    else
        event->ignore();
}

void MainWindow::loadCollectionWindow()
{
    CollectionWindow window(handlers_.collectionTable(), services_, this, &handlers_);
    window.exec();
}

void MainWindow::loadConversionWindow()
{
    ConversionWindow window(handlers_.collectionTable(), services_, this);
    window.exec();
}

void MainWindow::loadAboutWindow()
{
    AboutWindow window(this);
    window.exec();
}

}  // namespace vormelin
