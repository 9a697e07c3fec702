#include "platform/WindowPlacement.h"

WindowPlacement ReadWindowPlacement() { return {}; } // TODO
void WriteWindowPlacement(qint32, qint32, qint32, qint32, qint32) {} // TODO
