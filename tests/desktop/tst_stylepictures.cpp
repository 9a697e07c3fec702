// SPDX-License-Identifier: GPL-3.0-or-later
// The pictures read without the image plugins: a PNG is read, and anything else refused, by
// Qt's own reader alone; the group box's frame that the Fusion style reads as it paints comes
// from the pixmap cache and looks as Qt's own reading makes it (which loads the plugins, at the
// end of the last test).

#include "desktop/StylePictures.h"

#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QPixmapCache>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

bool imagePluginLoaded() {
    QFile maps(u"/proc/self/maps"_s);
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/imageformats/");
}

QImage painted(QGroupBox& box) {
    return box.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

class TestStylePictures : public QObject {
    Q_OBJECT
private slots:
    // First: its check that no plugin was loaded holds only before the next lets Qt read.
    void readPngReadsPngAndRefusesTheRest();
    void groupBoxFrameComesFromTheCache();
};

void TestStylePictures::groupBoxFrameComesFromTheCache() {
    QApplication::setStyle(QStyleFactory::create(u"Fusion"_s));
    const QString frame = u":/qt-project.org/styles/commonstyle/images/fusion_groupbox.png"_s;
    const QPixmap cached = cacheStylePictures();
    QVERIFY(!cached.isNull());
    // QPixmap(fileName) finds it under the name the style's own reading would cache it by.
    QCOMPARE(QPixmap(frame).cacheKey(), cached.cacheKey());
    QGroupBox box(u"Runde"_s);
    box.resize(160, 70);
    const QImage fromCache = painted(box);
    QVERIFY2(!imagePluginLoaded(),
             "the group box's frame was read by Qt, not taken from the cache");
    QPixmapCache::clear();
    const QImage readByQt = painted(box);
    QCOMPARE(fromCache, readByQt);
}

void TestStylePictures::readPngReadsPngAndRefusesTheRest() {
    // A PNG of Qt's own resources, copied: Qt's writer would load the plugins itself.
    const QString resource = u":/qt-project.org/styles/commonstyle/images/fusion_groupbox.png"_s;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString png = dir.filePath(u"picture.png"_s);
    QVERIFY(QFile::copy(resource, png));
    const QImage read = readPng(png);
    QVERIFY(!read.isNull());
    QCOMPARE(read, readPng(resource));

    const QString text = dir.filePath(u"not-a-picture.png"_s);
    QFile file(text);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("GIF89a, or whatever else");
    file.close();
    QVERIFY(readPng(text).isNull());
    QVERIFY(readPng(dir.filePath(u"missing.png"_s)).isNull());
    QVERIFY(!imagePluginLoaded());
}

QTEST_MAIN(TestStylePictures)
#include "tst_stylepictures.moc"
