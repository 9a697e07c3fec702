// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The errors the clock raises. Each carries the message the operator sees, in German; the event
// boundary (EventBoundary.h) catches them and hands them to the error display.

#include <QString>

#include <exception>

class Exception : public std::exception {
public:
    explicit Exception(QString message);
    const QString& message() const noexcept { return message_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    QByteArray utf8_;
};

// A text that does not read as a number or as a time of day.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// The sound device refused to open the alarm file.
class EMCIDeviceError : public Exception {
public:
    using Exception::Exception;
};

// A file (the INI file, the placement file) that cannot be read or written as needed.
class EFileError : public Exception {
public:
    using Exception::Exception;
};
