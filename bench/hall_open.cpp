// SPDX-License-Identifier: GPL-3.0-or-later
// Opening the hall view: from the press of F11 to its first frame handed to the X server and
// processed there (every label of the view drawn, an XSync round trip), on the
// display in $DISPLAY, whose screen named by the argument takes the view. The first opening in
// a process renders every character at the view's size; later ones find them rendered.
// Prints "first <ms>" and "again <median ms of 9>".
// Usage: hall_open <screen name>

#include "clock/HallView.h"
#include "clock/TfrmClock.h"
#include "widgets/DigitLabel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScreen>
#include <QSet>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Which of the view's labels have painted since the view opened.
class PaintWatch : public QObject {
public:
    QSet<const QObject*> painted;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            painted.insert(watched);
        return false;
    }
};

double openOnce(TfrmClock& form, QScreen* screen) {
    HallView& view = *form.hallView;
    PaintWatch watch;
    // The labels paint into the view's backing store, or on X11 the X server draws each into
    // its own window when that is exposed (or, without RENDER, Qt paints each into its
    // window's backing store): the frame is there when every label has been drawn.
    const QList<DigitLabel*>& labels = view.labels();
    QList<int> sent;
    for (DigitLabel* label : labels) {
        label->installEventFilter(&watch);
        sent.append(label->serverDraws());
    }
    const auto drawn = [&] {
        for (qsizetype i = 0; i < labels.size(); ++i) {
            // A label not shown (the session's line without a session) has nothing to draw.
            if (!labels[i]->isVisible())
                continue;
            if (labels[i]->drawnByServer() ? labels[i]->serverDraws() == sent[i]
                                           : !watch.painted.contains(labels[i]))
                return false;
        }
        return true;
    };
    QElapsedTimer timer;
    timer.start();
    view.openOn(screen);
    while (!drawn())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents();
    QApplication::sync();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    for (DigitLabel* label : labels)
        label->removeEventFilter(&watch);
    view.closeView();
    QApplication::sync();
    QCoreApplication::processEvents();
    return ms;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: hall_open <screen name>\n");
        return 2;
    }
    QScreen* screen = nullptr;
    for (QScreen* s : QGuiApplication::screens()) {
        if (s->name() == QString::fromLocal8Bit(argv[1]))
            screen = s;
    }
    if (!screen) {
        std::fprintf(stderr, "hall_open: no screen named %s\n", argv[1]);
        return 1;
    }
    TfrmClock form;
    form.show();
    QElapsedTimer waited;
    waited.start();
    while (!(form.windowHandle() && form.windowHandle()->isExposed())) {
        if (waited.elapsed() > 10000)
            return 1;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    std::printf("first %.1f\n", openOnce(form, screen));
    std::vector<double> again;
    for (int i = 0; i < 9; ++i)
        again.push_back(openOnce(form, screen));
    std::sort(again.begin(), again.end());
    std::printf("again %.1f\n", again[again.size() / 2]);
    return 0;
}
