// SPDX-License-Identifier: GPL-3.0-or-later
// The faces of fonts-urw-base35 read from their OpenType editions: with fontconfig set up before
// the toolkit, the toolkit draws the digits' face, Nimbus Mono PS, and the package's other faces
// from their .otf where the desktop has them, and still from a Type 1 file where it has nothing
// else, also where the configuration is made while the toolkit starts, as the clock does. Each
// case is a process of its own (this program with --draw), since the toolkit reads the fonts
// once per process.

#include "desktop/FontEditions.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

// The child: digits drawn in the face `argv[2]`, as the clock draws them, and the face's files
// that the process then has open, one a line.
int drawAndListFiles(int argc, char* argv[]) {
    const QString family = QString::fromUtf8(argv[2]);
    const bool beside = argc > 3 && std::strcmp(argv[3], "--beside") == 0;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // As the clock does on X11: the configuration made in a thread while the toolkit starts,
    // and handed to fontconfig once it has.
    FontEditions fonts;
    std::jthread preparing;
    if (beside)
        preparing = std::jthread([&fonts] { fonts = FontEditions::prepare(); });
    else
        preferOpenTypeEditions();
    QGuiApplication app(argc, argv);
    if (beside) {
        preparing.join();
        fonts.makeCurrent();
    }
    QImage image(400, 200, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    QFont font(family);
    font.setPixelSize(107);
    painter.setFont(font);
    painter.drawText(image.rect(), u"12:34"_s);
    painter.end();
    QFile maps(u"/proc/self/maps"_s);
    if (!maps.open(QIODevice::ReadOnly))
        return 1;
    const QString text = QString::fromUtf8(maps.readAll());
    // The files of a face are named after it: NimbusMonoPS-Regular.otf.
    const QString name = QString(family).remove(u' ');
    const QRegularExpression file(uR"((/\S*)"_s + name + uR"(-\S*))"_s);
    QStringList files;
    for (auto it = file.globalMatch(text); it.hasNext();)
        files << it.next().captured(1);
    files.removeDuplicates();
    printf("%s\n", qPrintable(files.join(u'\n')));
    return 0;
}

} // namespace

class TestFontEditions : public QObject {
    Q_OBJECT
private slots:
    void aFaceIsReadFromItsOpenTypeEdition_data() {
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("fonts");    // a Type 1 file alone, or the desktop's fonts
        QTest::addColumn<QString>("expected"); // the suffix of the file read
        QTest::addColumn<bool>("beside");      // made while the toolkit starts
        QTest::newRow("the digits' face") << u"Nimbus Mono PS"_s << QString() << u".otf"_s << false;
        QTest::newRow("the digits' face, made while the toolkit starts")
            << u"Nimbus Mono PS"_s << QString() << u".otf"_s << true;
        QTest::newRow("another face of the package")
            << u"Nimbus Sans"_s << QString() << u".otf"_s << false;
        QTest::newRow("a Type 1 edition alone")
            << u"Nimbus Mono PS"_s << u"/usr/share/fonts/type1/urw-base35/NimbusMonoPS-Regular.t1"_s
            << u".t1"_s << false;
    }
    void aFaceIsReadFromItsOpenTypeEdition() {
        QFETCH(QString, family);
        QFETCH(QString, fonts);
        QFETCH(QString, expected);
        QFETCH(bool, beside);
        const QString openType = u"/usr/share/fonts/opentype/urw-base35/"_s +
                                 QString(family).remove(u' ') + u"-Regular.otf"_s;
        for (const QString& needed : {openType, fonts})
            if (!needed.isEmpty() && !QFile::exists(needed))
                QSKIP(qPrintable(needed + u" is not installed (fonts-urw-base35)"_s));
        QTemporaryDir dir;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (!fonts.isEmpty()) {
            // fontconfig knows that one file and nothing else, in a folder named as the
            // package's, which the Type 1 files are left out of where the OpenType editions are.
            QVERIFY(QDir(dir.path()).mkpath(u"urw-base35"_s));
            QVERIFY(
                QFile::copy(fonts, dir.filePath(u"urw-base35/"_s + QFileInfo(fonts).fileName())));
            QFile config(dir.filePath(u"fonts.conf"_s));
            QVERIFY(config.open(QIODevice::WriteOnly));
            config.write("<?xml version=\"1.0\"?>\n<fontconfig><dir>" + dir.path().toUtf8() +
                         "</dir><cachedir>" + dir.path().toUtf8() + "</cachedir></fontconfig>\n");
            config.close();
            env.insert(u"FONTCONFIG_FILE"_s, config.fileName());
        }
        QProcess child;
        child.setProcessEnvironment(env);
        QStringList arguments{u"--draw"_s, family};
        if (beside)
            arguments << u"--beside"_s;
        child.start(QCoreApplication::applicationFilePath(), arguments);
        QVERIFY(child.waitForFinished(60'000));
        QCOMPARE(child.exitCode(), 0);
        const QStringList read =
            QString::fromUtf8(child.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        QVERIFY2(read.size() == 1 && read.first().endsWith(expected), qPrintable(read.join(u' ')));
    }
};

int main(int argc, char* argv[]) {
    if (argc > 2 && std::strcmp(argv[1], "--draw") == 0)
        return drawAndListFiles(argc, argv);
    QCoreApplication app(argc, argv);
    TestFontEditions test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_fonteditions.moc"
