// SPDX-License-Identifier: GPL-3.0-or-later
// The background the X server fills a window with: the pixel for a visual's masks and depth.

#include "desktop/WindowBackground.h"

#include <QColor>
#include <QImage>
#include <QTest>

#include <cstring>

class TestWindowBackground : public QObject {
    Q_OBJECT
private slots:
    // The X server's fill around the labels must be the very pixel that Qt paints inside
    // them, or every label shows as a lighter or darker box on the projector.
    void backgroundPixelAsQtPaintsIt_data() {
        QTest::addColumn<QImage::Format>("format");
        QTest::addColumn<QColor>("color");
        struct Visual {
            const char* name;
            QImage::Format format;
        };
        const Visual visuals[] = {{"565, depth 16", QImage::Format_RGB16},
                                  {"888, depth 24", QImage::Format_RGB32},
                                  {"2-10-10-10, depth 30", QImage::Format_RGB30},
                                  {"8888, depth 32", QImage::Format_ARGB32}};
        const QColor colors[] = {QColor(240, 240, 240), QColor(239, 239, 239),
                                 QColor(250, 250, 250), QColor(7, 130, 255),
                                 QColor(128, 0, 0),     QColor(0, 0, 0)};
        for (const Visual& visual : visuals)
            for (const QColor& color : colors)
                QTest::addRow("%s, %s", visual.name, qPrintable(color.name()))
                    << visual.format << color;
    }
    void backgroundPixelAsQtPaintsIt() {
        QFETCH(QImage::Format, format);
        QFETCH(QColor, color);
        QImage painted(1, 1, format);
        painted.fill(color);
        uint32_t expected = 0;
        std::memcpy(&expected, painted.constBits(), painted.depth() / 8);
        uint32_t red = 0xFF0000, green = 0xFF00, blue = 0xFF;
        int depth = format == QImage::Format_ARGB32 ? 32 : 24;
        if (format == QImage::Format_RGB16) {
            red = 0xF800, green = 0x07E0, blue = 0x001F, depth = 16;
        } else if (format == QImage::Format_RGB30) {
            red = 0x3FF00000, green = 0xFFC00, blue = 0x3FF, depth = 30;
            expected &= 0x3FFFFFFF; // the two bits above the colour are unused
        } else if (format == QImage::Format_RGB32) {
            expected &= 0xFFFFFF;
        }
        const auto hex = [](uint32_t pixel) { return QString::number(pixel, 16); };
        QCOMPARE(hex(backgroundPixel(color, red, green, blue, depth)), hex(expected));
    }
};

QTEST_GUILESS_MAIN(TestWindowBackground)
#include "tst_windowbackground.moc"
