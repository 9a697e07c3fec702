// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes the browser view's reading of a request head. Beyond the sanitizers' checks: a head
// that reads ends within the bytes and within the limit, names a path that begins with "/" and
// holds only visible ASCII; reading just the head's own bytes gives the same request (what a
// client sends after it never changes it); bytes that do not read yet never read as a different
// request once more of the same bytes arrive. The state's JSON of any break label parses.

#include "lan/HttpRequest.h"
#include "lan/ViewSnapshot.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {
[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const RequestRead whole = readRequestHead(bytes);
    if (whole.status == RequestRead::Status::Complete) {
        if (whole.consumed <= 0 || whole.consumed > bytes.size())
            fail("consumed beyond the bytes");
        const HttpRequest& r = whole.request;
        if (r.path.isEmpty() || r.path.front() != '/')
            fail("a path that does not begin with /");
        for (const char c : r.path) {
            if (c <= 0x20 || c >= 0x7f)
                fail("a path with a blank, a control or a byte above ASCII");
        }
        const RequestRead own = readRequestHead(bytes.left(whole.consumed));
        if (own.status != RequestRead::Status::Complete || own.consumed != whole.consumed ||
            own.request.method != r.method || own.request.path != r.path ||
            own.request.keepAlive != r.keepAlive)
            fail("the head alone reads otherwise");
        const ViewAnswer a = answerFor(r);
        if (a.status != 200 && a.resource != ViewResource::None)
            fail("an error that serves a resource");
    }
    // A prefix never reads as complete where the whole is bad or too large.
    for (const qsizetype cut : {bytes.size() / 2, bytes.size() / 3}) {
        const RequestRead part = readRequestHead(bytes.left(cut));
        if (part.status == RequestRead::Status::Complete &&
            (whole.status != RequestRead::Status::Complete || part.consumed != whole.consumed))
            fail("a prefix read as another request");
        if (part.status == RequestRead::Status::Bad && whole.status != RequestRead::Status::Bad)
            fail("a prefix bad where the whole is not");
    }

    ViewSnapshot s;
    s.text = QString::fromUtf8(bytes.left(512));
    s.count = QString::fromLatin1(bytes.left(16));
    QJsonParseError error;
    QJsonDocument::fromJson(stateJson(s, 0), &error);
    if (error.error != QJsonParseError::NoError)
        fail("the state's JSON does not parse");
    return 0;
}
