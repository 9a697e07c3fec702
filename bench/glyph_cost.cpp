// SPDX-License-Identifier: GPL-3.0-or-later
// What a character costs the first time a label shows it: rendered once by Qt's text drawing,
// cropped and coded (GlyphCache), and on X11 with RENDER its coverage uploaded to the X server
// as a mask (XRenderLabels). For the display labels' four digit sizes (107, 53, 313 and
// 160 px) at each scale given (1 is the window; the hall view scales them by about 2.06 at
// 1920 x 1080 and 4.12 at 3840 x 2160), the ten digits and the colon at the two 1/64 pixel
// phases a two-digit label puts them at. Prints per size the median and the sum of each step:
// rendering, decoding the coverage, the upload's requests written to the socket, and the X
// server's work on them (a round trip after the upload, less an empty round trip).
// Usage: glyph_cost [scale ...]   (default: 1 2.06 4.12)

#include "desktop/XRenderLabels.h"
#include "widgets/GlyphCache.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

double median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double sum(const std::vector<double>& v) {
    double s = 0;
    for (const double x : v)
        s += x;
    return s;
}

// A round trip to the X server, in ms.
double roundTrip(xcb_connection_t* c) {
    QElapsedTimer t;
    t.start();
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    std::vector<double> scales;
    for (int i = 1; i < argc; ++i)
        scales.push_back(QString::fromLocal8Bit(argv[i]).toDouble());
    if (scales.empty())
        scales = {1.0, 2.06, 4.12};

    // The program's digit face, as the window chooses it.
    QFont::insertSubstitution(QStringLiteral("Courier New"), QStringLiteral("Nimbus Mono PS"));
    GlyphCache::setMetricTwin(QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"));

    const std::shared_ptr<XRenderLabels> server = XRenderLabels::open();
    xcb_connection_t* c = nullptr;
    if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
        c = x11->connection();
    std::printf("glyph_cost: %s\n", server ? "uploads to the X server (RENDER)"
                                           : "no X server with RENDER: rendering only");
    std::printf("%7s %6s %7s | %-21s | %-21s | %-21s | %-21s | %9s\n", "scale", "px", "glyphs",
                "render median/sum ms", "coverage median/sum", "upload median/sum",
                "server median/sum", "mask KiB");
    for (const double scale : scales) {
        for (const int design : {107, 53, 313, 160}) {
            const int px = std::max(1, qRound(design * scale));
            QFont font(QStringLiteral("Courier New"));
            font.setPixelSize(px);
            GlyphCache glyphs(font);
            std::unique_ptr<XRenderLabels::Masks> masks;
            if (server)
                masks = std::make_unique<XRenderLabels::Masks>(server);
            std::vector<double> render, coverage, upload, served;
            double bytes = 0;
            const double empty = c ? std::min({roundTrip(c), roundTrip(c), roundTrip(c)}) : 0;
            for (const QChar ch : QStringLiteral("0123456789:")) {
                const int second = glyphs.advance64(ch) & 63; // the second cell's phase
                for (const int phase : {0, second}) {
                    QElapsedTimer t;
                    t.start();
                    const GlyphCache::Glyph& g = glyphs.glyph(ch, phase);
                    render.push_back(t.nsecsElapsed() / 1e6);
                    t.restart();
                    const QImage mask = GlyphCache::coverage(g);
                    coverage.push_back(t.nsecsElapsed() / 1e6);
                    bytes += double(mask.sizeInBytes());
                    if (masks && !mask.isNull()) {
                        t.restart();
                        masks->add(GlyphCache::key(ch, phase), mask);
                        xcb_flush(c);
                        upload.push_back(t.nsecsElapsed() / 1e6);
                        served.push_back(std::max(0.0, roundTrip(c) - empty));
                    }
                    if (second == 0)
                        break; // both cells at one phase
                }
            }
            std::printf("%7.2f %6d %7zu | %9.3f %11.2f | %9.3f %11.2f | %9.3f %11.2f | %9.3f "
                        "%11.2f | %9.0f\n",
                        scale, px, render.size(), median(render), sum(render), median(coverage),
                        sum(coverage), median(upload), sum(upload), median(served), sum(served),
                        bytes / 1024 / double(std::max<std::size_t>(1, render.size())));
        }
    }
    return 0;
}
