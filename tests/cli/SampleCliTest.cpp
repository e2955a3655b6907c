// vormelin-cli sample --dem as a user runs it: real processes, real files.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

const QString kCli = QStringLiteral(VORMELIN_CLI);
const QString kSampleDem = QStringLiteral(VORMELIN_SAMPLE_DEM);

struct Result {
    int status = -1;
    QByteArray out;
    QByteArray err;
};

Result sample(QStringList arguments)
{
    QProcess process;
    process.start(kCli, QStringList{QStringLiteral("sample")} + arguments);
    EXPECT_TRUE(process.waitForFinished(60000));
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
            process.readAllStandardError()};
}

QStringList demArguments(const QString& centre, const QString& density)
{
    return {QStringLiteral("--dem"), kSampleDem, QStringLiteral("--center"), centre, QStringLiteral("--width"),
            QStringLiteral("20000"), QStringLiteral("--density"), density};
}

TEST(SampleCli, WritesTheGridToAFileOrStandardOutput)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("grid.txt"));
    const Result toFile = sample(demArguments(QStringLiteral("49.6,6.1"), QStringLiteral("41×31")) +
                                 QStringList{QStringLiteral("-o"), path});
    ASSERT_EQ(toFile.status, 0) << toFile.err.data();
    EXPECT_TRUE(toFile.out.isEmpty());
    EXPECT_TRUE(toFile.err.isEmpty()) << toFile.err.data();  // no progress bar off a terminal
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    EXPECT_EQ(written.count("\r\n"), 1271);
    EXPECT_TRUE(written.startsWith("1,"));
    EXPECT_TRUE(written.contains("\r\n1271,"));

    const Result toOut = sample(demArguments(QStringLiteral("49.6,6.1"), QStringLiteral("41x31")));
    ASSERT_EQ(toOut.status, 0);
    EXPECT_EQ(toOut.out, written);
}

TEST(SampleCli, ViewPastTheDemFailsAndWritesNothing)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("kept.txt"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("1,49.6,6.1,300\r\n");
    }
    // The west half of this view lies outside the DEM.
    const Result run = sample(demArguments(QStringLiteral("49.6,5.75"), QStringLiteral("21x16")) +
                              QStringList{QStringLiteral("-o"), path});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.contains("sampling stopped at grid row 1, column 1 (x = -1, y = -1): no terrain at latitude "
                                 "49.5325669012231, longitude 5.611666058553693"))
        << run.err.data();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("1,49.6,6.1,300\r\n"));
}

TEST(SampleCli, UsageErrorsAndUnreadableDems)
{
    struct Case {
        QStringList arguments;
        int status;
        const char* says;
    };
    const Case cases[] = {
        {{QStringLiteral("--density"), QStringLiteral("21x16")}, 2, "either --dem FILE or --earth"},
        {demArguments(QStringLiteral("49.6,6.1"), QStringLiteral("21x16")) + QStringList{QStringLiteral("--earth")},
         2, "either --dem FILE or --earth"},
        {demArguments(QStringLiteral("49.6,6.1"), QStringLiteral("20x15")), 2, "--density takes 21x16"},
        {demArguments(QStringLiteral("49.6"), QStringLiteral("21x16")), 2, "--center takes LAT,LON"},
        {demArguments(QStringLiteral("89.9,6.1"), QStringLiteral("21x16")), 2, "nearer a pole"},
        {{QStringLiteral("--dem"), kSampleDem, QStringLiteral("--density"), QStringLiteral("21x16")}, 2,
         "--dem needs --center LAT,LON and --width METRES"},
        {{QStringLiteral("--earth"), QStringLiteral("--width"), QStringLiteral("100"), QStringLiteral("--density"),
          QStringLiteral("21x16")},
         2, "--center and --width go with --dem"},
        {{QStringLiteral("--dem"), QStringLiteral("/nonexistent.tif"), QStringLiteral("--center"),
          QStringLiteral("49.6,6.1"), QStringLiteral("--width"), QStringLiteral("1000"), QStringLiteral("--density"),
          QStringLiteral("21x16")},
         1, "cannot open the DEM /nonexistent.tif: there is no such file; check its name and folder"},
        {{QStringLiteral("--dem"), kSampleDem, QStringLiteral("--center"), QStringLiteral("49.6,6.1"),
          QStringLiteral("--width"), QStringLiteral("5e-324"), QStringLiteral("--density"), QStringLiteral("21x16")},
         2, "the view's width must be from 1 to 10000000 metres, not 5e-324"},
    };
    for (const Case& c : cases) {
        const Result run = sample(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(run.err.contains(c.says)) << run.err.data();
        EXPECT_TRUE(run.out.isEmpty());
    }
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
