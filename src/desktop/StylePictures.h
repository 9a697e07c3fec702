// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Pictures read without asking Qt's image plugins. Given a file, or even a format, and left to
// detect the format itself, Qt's image reader loads every image plugin installed (GIF, ICO,
// JPEG and libjpeg on a plain desktop) to ask each whether it reads the format, before it
// takes its own PNG reader: 1-2 ms of the clock's start, to read a PNG.

#include <QImage>
#include <QPixmap>
#include <QString>

// The PNG picture in `fileName`, read by Qt's own reader; a null image if it cannot be read.
QImage readPng(const QString& fileName);

// Puts the pictures the Fusion style reads as it paints the window into the pixmap cache, where
// the style looks for them first: the frame of a group box. Gives the picture it put there, or
// a null one (none to read, or there already).
QPixmap cacheStylePictures();
