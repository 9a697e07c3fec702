#pragma once
// A timer aligned to the wall-clock second: it fires once per second of the clock, a few
// milliseconds after the boundary, and is re-armed from the current time at every tick, never
// by adding 1000 ms. So no second is skipped or doubled. A handler that runs across a boundary
// (a long alarm sound) is followed by one tick at once, then the rhythm resumes.

#include <QObject>
#include <QTimer>

class SecondTimer : public QObject {
    Q_OBJECT
public:
    explicit SecondTimer(QObject* parent = nullptr);

    void start();
    void stop();
    bool isActive() const { return timer_.isActive(); }

    // How long after the boundary the tick is meant to fire.
    static constexpr int OffsetMs = 1;

signals:
    void tick();

private:
    void fire();
    void arm();

    QTimer timer_;
    qint64 lastSecond_ = -1;
};
