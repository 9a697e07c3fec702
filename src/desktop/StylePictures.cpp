// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/StylePictures.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPixmap>
#include <QPixmapCache>

namespace {

// The bytes of `value` in memory order, each as its low and then its high hex digit.
template <typename T> QString hexOf(T value) {
    static constexpr char digits[] = "0123456789abcdef";
    QString text;
    const auto* bytes = reinterpret_cast<const uchar*>(&value);
    for (size_t i = 0; i < sizeof value; ++i)
        text.append(QLatin1Char(digits[bytes[i] & 0xf])).append(QLatin1Char(digits[bytes[i] >> 4]));
    return text;
}

// The name under which QPixmap(fileName) finds a picture in the pixmap cache, as Qt 6 makes
// it in QPixmap::load (qpixmap.cpp; it does not publish it): a wrong name costs only the
// reading that it was to spare, and tst_stylepictures tells.
QString cacheKeyOf(const QFileInfo& file) {
    constexpr uint pixmapType = 0; // a pixmap, not a bitmap
    return QStringLiteral("qt_pixmap") + file.absoluteFilePath() +
           hexOf(uint(file.lastModified().toSecsSinceEpoch())) + hexOf(quint64(file.size())) +
           hexOf(pixmapType);
}

} // namespace

QImage readPng(const QString& fileName) {
    QImageReader reader(fileName, "png");
    // Only the reader of the format given: neither the plugins nor a guess from the content.
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

QPixmap cacheStylePictures() {
    const QFileInfo frame(
        QStringLiteral(":/qt-project.org/styles/commonstyle/images/fusion_groupbox.png"));
    if (!frame.exists())
        return {};
    const QString key = cacheKeyOf(frame);
    QPixmap picture;
    if (QPixmapCache::find(key, &picture))
        return {};
    picture = QPixmap::fromImage(readPng(frame.filePath()));
    if (picture.isNull() || !QPixmapCache::insert(key, picture))
        return {};
    return picture;
}
