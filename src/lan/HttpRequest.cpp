// SPDX-License-Identifier: GPL-3.0-or-later
#include "lan/HttpRequest.h"

namespace {

bool isTokenChar(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case '!':
    case '#':
    case '$':
    case '%':
    case '&':
    case '\'':
    case '*':
    case '+':
    case '-':
    case '.':
    case '^':
    case '_':
    case '`':
    case '|':
    case '~':
        return true;
    default:
        return false;
    }
}

bool isToken(QByteArrayView s) {
    if (s.isEmpty())
        return false;
    for (const char c : s) {
        if (!isTokenChar(c))
            return false;
    }
    return true;
}

// Visible ASCII only: no blanks, no controls, no bytes above 0x7e.
bool isTarget(QByteArrayView s) {
    if (s.isEmpty() || s.front() != '/')
        return false;
    for (const char c : s) {
        if (c <= 0x20 || c >= 0x7f)
            return false;
    }
    return true;
}

QByteArrayView trimmed(QByteArrayView s) {
    while (!s.isEmpty() && (s.front() == ' ' || s.front() == '\t'))
        s = s.sliced(1);
    while (!s.isEmpty() && (s.back() == ' ' || s.back() == '\t'))
        s.chop(1);
    return s;
}

bool equalsIgnoringCase(QByteArrayView a, QByteArrayView b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Whether a comma-separated list of tokens (the Connection field) holds `token`.
bool listHas(QByteArrayView list, QByteArrayView token) {
    while (!list.isEmpty()) {
        const qsizetype comma = list.indexOf(',');
        const QByteArrayView item = trimmed(comma < 0 ? list : list.first(comma));
        if (equalsIgnoringCase(item, token))
            return true;
        list = comma < 0 ? QByteArrayView() : list.sliced(comma + 1);
    }
    return false;
}

RequestRead bad() {
    RequestRead r;
    r.status = RequestRead::Status::Bad;
    return r;
}

} // namespace

RequestRead readRequestHead(QByteArrayView bytes) {
    // The head ends at the first empty line; a lone LF ends a line too, as most servers allow.
    // Empty lines before the request line are skipped (RFC 9112, 2.2).
    qsizetype start = 0;
    while (start < bytes.size() && (bytes[start] == '\r' || bytes[start] == '\n')) {
        ++start;
        if (start > MaxRequestHeadBytes) {
            RequestRead r;
            r.status = RequestRead::Status::TooLarge;
            return r;
        }
    }
    qsizetype end = -1; // the index just past the blank line
    qsizetype lineStart = start;
    const qsizetype limit = qMin(bytes.size(), start + MaxRequestHeadBytes);
    for (qsizetype i = start; i < limit; ++i) {
        if (bytes[i] != '\n')
            continue;
        const qsizetype lineEnd = i > lineStart && bytes[i - 1] == '\r' ? i - 1 : i;
        if (lineEnd == lineStart && lineStart > start) {
            end = i + 1;
            break;
        }
        lineStart = i + 1;
    }
    if (end < 0) {
        // Noise is told at once, not after the head's time: a request line is visible ASCII
        // and blanks, however much of it has come.
        for (qsizetype i = start; i < bytes.size() && bytes[i] != '\n'; ++i) {
            const char c = bytes[i];
            if ((c < 0x20 && c != '\r') || c >= 0x7f ||
                (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] != '\n'))
                return bad();
        }
        RequestRead r;
        r.status = bytes.size() - start >= MaxRequestHeadBytes ? RequestRead::Status::TooLarge
                                                               : RequestRead::Status::Incomplete;
        return r;
    }

    RequestRead r;
    r.status = RequestRead::Status::Complete;
    r.consumed = end;
    HttpRequest& req = r.request;
    QByteArrayView head = bytes.sliced(start, end - start);
    bool first = true;
    bool closeAsked = false;
    bool keepAliveAsked = false;
    while (!head.isEmpty()) {
        const qsizetype nl = head.indexOf('\n');
        QByteArrayView line = head.first(nl);
        head = head.sliced(nl + 1);
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            break;
        if (line.contains('\r') || line.contains('\0'))
            return bad();
        if (first) {
            first = false;
            // METHOD SP target SP HTTP/1.x, single blanks.
            const qsizetype sp1 = line.indexOf(' ');
            if (sp1 <= 0)
                return bad();
            const qsizetype sp2 = line.indexOf(' ', sp1 + 1);
            if (sp2 < 0 || line.indexOf(' ', sp2 + 1) >= 0)
                return bad();
            const QByteArrayView method = line.first(sp1);
            const QByteArrayView target = line.sliced(sp1 + 1, sp2 - sp1 - 1);
            const QByteArrayView version = line.sliced(sp2 + 1);
            if (!isToken(method) || !isTarget(target))
                return bad();
            if (version == "HTTP/1.1")
                req.http11 = true;
            else if (version == "HTTP/1.0")
                req.http11 = false;
            else
                return bad();
            req.method = method.toByteArray();
            const qsizetype query = target.indexOf('?');
            req.path = (query < 0 ? target : target.first(query)).toByteArray();
            continue;
        }
        // name ":" value; no blank before the colon, no folded continuation lines.
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0 || !isToken(line.first(colon)))
            return bad();
        const QByteArrayView name = line.first(colon);
        const QByteArrayView value = trimmed(line.sliced(colon + 1));
        if (equalsIgnoringCase(name, "Connection")) {
            closeAsked = closeAsked || listHas(value, "close");
            keepAliveAsked = keepAliveAsked || listHas(value, "keep-alive");
        } else if (equalsIgnoringCase(name, "Content-Length")) {
            if (value.isEmpty())
                return bad();
            for (const char c : value) {
                if (c < '0' || c > '9')
                    return bad();
            }
            req.hasBody = req.hasBody || value.count('0') != value.size();
        } else if (equalsIgnoringCase(name, "Transfer-Encoding")) {
            req.hasBody = true;
        }
    }
    if (first)
        return bad();
    req.keepAlive = !closeAsked && (req.http11 || keepAliveAsked);
    // A body is never read: the connection ends after the answer instead.
    if (req.hasBody)
        req.keepAlive = false;
    return r;
}

ViewAnswer answerFor(const HttpRequest& request) {
    ViewAnswer a;
    ViewResource resource = ViewResource::None;
    if (request.path == "/")
        resource = ViewResource::Page;
    else if (request.path == "/time")
        resource = ViewResource::Time;
    else if (request.path == "/state")
        resource = ViewResource::State;
    else if (request.path == "/events")
        resource = ViewResource::Events;
    const bool get = request.method == "GET";
    a.head = request.method == "HEAD";
    if (!get && !a.head) {
        a.status = 405;
        a.head = false;
    } else if (resource == ViewResource::None) {
        a.status = 404;
    } else {
        a.status = 200;
        a.resource = resource;
    }
    return a;
}

namespace {
QByteArrayView reasonOf(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 431:
        return "Request Header Fields Too Large";
    case 503:
        return "Service Unavailable";
    default:
        return "Error";
    }
}
} // namespace

QByteArray responseHead(int status, QByteArrayView contentType, qint64 contentLength,
                        bool keepAlive) {
    QByteArray out;
    out.reserve(256);
    out += "HTTP/1.1 ";
    out += QByteArray::number(status);
    out += ' ';
    out += reasonOf(status);
    out += "\r\nContent-Type: ";
    out += contentType;
    if (contentLength >= 0) {
        out += "\r\nContent-Length: ";
        out += QByteArray::number(contentLength);
    }
    out += "\r\nCache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\n";
    if (status == 405)
        out += "Allow: GET, HEAD\r\n";
    out += keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    out += "\r\n";
    return out;
}

QByteArray errorResponse(int status, bool head, bool keepAlive) {
    QByteArray body = QByteArray::number(status);
    body += ' ';
    body += reasonOf(status);
    body += '\n';
    QByteArray out = responseHead(status, "text/plain; charset=utf-8", body.size(), keepAlive);
    if (!head)
        out += body;
    return out;
}
