#include "platform/SecondTimer.h"

SecondTimer::SecondTimer(QObject* parent) : QObject(parent) { timer_.setInterval(1000); connect(&timer_, &QTimer::timeout, this, &SecondTimer::fire); }
void SecondTimer::start() { timer_.start(); } // TODO
void SecondTimer::stop() { timer_.stop(); }
void SecondTimer::fire() { emit tick(); } // TODO
void SecondTimer::arm() {} // TODO
