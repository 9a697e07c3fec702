// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The reading of an HTTP/1.x request head (request line and header fields) from the bytes a
// client has sent so far, and the answer the view gives it. Pure functions on bytes: the server
// calls them, the fuzz target and the tests too.

#include <QByteArray>
#include <QByteArrayView>

// The request line and the header fields together may take this many bytes, the blank line
// that ends them included.
inline constexpr qsizetype MaxRequestHeadBytes = 8 * 1024;

struct HttpRequest {
    QByteArray method;
    QByteArray path;    // the target up to "?", as sent
    bool http11 = true; // HTTP/1.1 (else HTTP/1.0)
    bool keepAlive = true;
    bool hasBody = false; // a Content-Length other than 0 or a Transfer-Encoding
};

struct RequestRead {
    enum class Status { Incomplete, Complete, Bad, TooLarge };
    Status status = Status::Incomplete;
    HttpRequest request;    // when Complete
    qsizetype consumed = 0; // the bytes of the head, when Complete
};

// Reads the head at the start of `bytes`: Incomplete while its end has not arrived and it is
// still within the limit.
RequestRead readRequestHead(QByteArrayView bytes);

// What the view serves.
enum class ViewResource { None, Page, Time, State, Events };

struct ViewAnswer {
    int status = 404; // 200, 400, 404, 405, 408, 431, 503
    ViewResource resource = ViewResource::None;
    bool head = false; // HEAD: the header fields only
};

// The answer to a request that was read: GET and HEAD of "/", "/time", "/state", "/events";
// every other path 404, every other method 405.
ViewAnswer answerFor(const HttpRequest& request);

// The status line and header fields of a response, the blank line included. A `contentLength`
// below 0 leaves the length out (the event stream, which ends with the connection).
QByteArray responseHead(int status, QByteArrayView contentType, qint64 contentLength,
                        bool keepAlive);

// A whole response with a short text body, for the errors.
QByteArray errorResponse(int status, bool head, bool keepAlive);
