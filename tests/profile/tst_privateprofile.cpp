// SPDX-License-Identifier: GPL-3.0-or-later
// PrivateProfile on real files: the reading rules of the Windows API, writes that touch only the
// bytes of the keys written, and failures that leave the old file as it was.

#include "common/ProfileTestSupport.h"
#include "profile/PrivateProfile.h"

#include <QFileInfo>
#include <QTest>

#include <sys/stat.h>

using namespace Qt::StringLiterals;
using PrivateProfile::Entries;
using namespace testsupport;

namespace {

const QString Default = u"<default>"_s;

ino_t inodeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

} // namespace

class TestPrivateProfile : public QObject {
    Q_OBJECT

private slots:
    void init() {
        dir_.emplace();
        path_ = dir_->path() + u"/TEST.INI"_s;
    }

    void reads_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");

        const QString s = u"S"_s, k = u"k"_s;
        QTest::newRow("no file") << QByteArray() << s << k << Default;
        QTest::newRow("empty file") << QByteArray("") << s << k << Default;
        QTest::newRow("CRLF") << QByteArray("[S]\r\nk=v\r\n") << s << k << u"v"_s;
        QTest::newRow("LF") << QByteArray("[S]\nk=v\n") << s << k << u"v"_s;
        QTest::newRow("CR") << QByteArray("[S]\rk=v\r") << s << k << u"v"_s;
        QTest::newRow("no final line end") << QByteArray("[S]\r\nk=v") << s << k << u"v"_s;
        QTest::newRow("blanks and tabs trimmed")
            << QByteArray(" \t[ \tS \t] \t\n \t k \t = \t v w \t \n") << s << k << u"v w"_s;
        QTest::newRow("header ends at last bracket")
            << QByteArray("[S]x] ; note\nk=v\n") << u"S]x"_s << k << u"v"_s;
        QTest::newRow("text after header ignored")
            << QByteArray("[S] ; note\nk=v\n") << s << k << u"v"_s;
        QTest::newRow("split at first =") << QByteArray("[S]\nk=a=b\n") << s << k << u"a=b"_s;
        QTest::newRow("blank inside name counts")
            << QByteArray("[S]\nUhr,PeriodeMin=7\n") << s << u"Uhr, PeriodeMin"_s << Default;
        QTest::newRow("names ignore ASCII case") << QByteArray("[quenzo]\nUHR, periodemin=7\n")
                                                 << u"QUENZO"_s << u"Uhr, PeriodeMin"_s << u"7"_s;
        QTest::newRow("non-ASCII case counts")
            << QByteArray("[S]\n\xC3\x84=1\n") << s << u"ä"_s << Default;
        QTest::newRow("comment line") << QByteArray("[S]\n;k=v\n") << s << k << Default;
        QTest::newRow("line without =") << QByteArray("[S]\nk\n") << s << k << Default;
        QTest::newRow("line without = hides a later entry")
            << QByteArray("[S]\n  K  \nk=v\n") << s << k << Default;
        QTest::newRow("vertical tabs and form feeds trimmed")
            << QByteArray("\v[\fS\v]\f\n\f\vk\v\f=\v\f v\vw \f\v\n") << s << k << u"v\vw"_s;
        QTest::newRow("double quotes off") << QByteArray("[S]\nk=\" a \"\n") << s << k << u" a "_s;
        QTest::newRow("single quotes off") << QByteArray("[S]\nk='x'\n") << s << k << u"x"_s;
        QTest::newRow("one pair only") << QByteArray("[S]\nk=\"\"x\"\"\n") << s << k << u"\"x\""_s;
        QTest::newRow("unmatched quotes stay")
            << QByteArray("[S]\nk=\"x'\n") << s << k << u"\"x'"_s;
        QTest::newRow("lone quote stays") << QByteArray("[S]\nk=\"\n") << s << k << u"\""_s;
        QTest::newRow("empty value is not missing") << QByteArray("[S]\nk=\n") << s << k << u""_s;
        QTest::newRow("first section wins")
            << QByteArray("[S]\nk=1\n[T]\nk=9\n[S]\nk=2\n") << s << k << u"1"_s;
        QTest::newRow("later duplicate section never read")
            << QByteArray("[S]\na=1\n[S]\nk=2\n") << s << k << Default;
        QTest::newRow("first key wins") << QByteArray("[S]\nk=1\nK=2\n") << s << k << u"1"_s;
        QTest::newRow("key of another section")
            << QByteArray("[T]\nk=1\n[S]\na=2\n") << s << k << Default;
        QTest::newRow("entry before any section") << QByteArray("k=1\n[S]\n") << s << k << Default;
        QTest::newRow("BOM not part of first line")
            << QByteArray("\xEF\xBB\xBF[S]\nk=v\n") << s << k << u"v"_s;
        QTest::newRow("NUL bytes hide nothing")
            << raw("[S]\nx\0y=1\nk=a\0b\n") << s << k << QString(u"a\0b"_s);
        QTest::newRow("value cut to 2047") << QByteArray("[S]\nk=" + QByteArray(5000, 'x') + "\n")
                                           << s << k << QString(2047, u'x');
        QTest::newRow("quotes off before the cut")
            << QByteArray("[S]\nk=\"" + QByteArray(3000, 'x') + "\"\n") << s << k
            << QString(2047, u'x');
        QTest::newRow("UTF-8 value cut to 2047 characters")
            << "\xEF\xBB\xBF[S]\nk=" + QByteArray("\xE2\x82\xAC").repeated(3000) + "\n"
            << s << k << QString(2047, u'€');
        QTest::newRow("UTF-8 cut before a surrogate pair")
            << "\xEF\xBB\xBF[S]\nk=" + QByteArray("\xF0\x9F\x98\x80").repeated(1500) + "\n"
            << s << k << u"😀"_s.repeated(1023);
        QTest::newRow("UTF-8 without BOM is Windows-1252") << QByteArray("[S]\nk=Gl\xC3\xB6"
                                                                         "ckchen\n")
                                                           << s << k << u"GlÃ¶ckchen"_s;
        QTest::newRow("UTF-8 BOM file") << QByteArray("\xEF\xBB\xBF[S]\nk=Gl\xC3\xB6"
                                                      "ckchen \xE2\x82\xAC\n")
                                        << s << k << u"Glöckchen €"_s;
        QTest::newRow("BOM elsewhere is text") << QByteArray("[S]\n\xEF\xBB\xBFk=1\n\xEF\xBB\xBF"
                                                             "a=2\n")
                                               << s << u"ï»¿a"_s << u"2"_s;
        QTest::newRow("UTF-16LE file")
            << utf16le(u"[S]\r\n k = Glöckchen € \r\n") << s << k << u"Glöckchen €"_s;
        QTest::newRow("UTF-16LE file, LF and CR")
            << utf16le(u"[S]\na=1\rk=\"Zvonček\"\r") << s << k << u"Zvonček"_s;
        QTest::newRow("UTF-16LE section name")
            << utf16le(u"[Grüße]\nk=1\n") << u"Grüße"_s << k << u"1"_s;
        QTest::newRow("UTF-16BE file") << utf16be(u"[S]\r\nk=€\r\n") << s << k << u"€"_s;
        QTest::newRow("UTF-16 without BOM is Windows-1252")
            << utf16le(u"[S]\r\nk=v\r\n").sliced(2) << s << k << Default;
        QTest::newRow("half a UTF-16 character at the end")
            << utf16le(u"[S]\r\nk=v") + 'x' << s << k << u"v"_s;
        QTest::newRow("UTF-16 NUL and lone surrogate")
            << utf16le(u"[S]\r\nk=a") + raw("\0\0\x00\xD8") + utf16le(u"b\r\n").sliced(2) << s << k
            << QString(u"a\0"_s + QChar(0xD800) + u"b"_s);
        QTest::newRow("Windows-1252 file") << QByteArray("[S]\nk=Gl\xF6"
                                                         "ckchen \x80\x81\n")
                                           << s << k << u"Glöckchen €\u0081"_s;
        QTest::newRow("Windows-1252 section name") << QByteArray("[Gr\xFC\xDF"
                                                                 "e]\nk=1\n")
                                                   << u"Grüße"_s << k << u"1"_s;
    }

    void reads() {
        QFETCH(QByteArray, file);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        if (!file.isNull())
            QVERIFY(writeBytes(path_, file));
        QCOMPARE(PrivateProfile::readString(path_, section, key, Default), expected);
    }

    void readsBinaryJunkWithoutHarm() {
        QByteArray junk;
        quint32 x = 12345;
        for (int i = 0; i < 1 << 16; ++i) {
            x = x * 1103515245u + 12345u;
            junk.append(char(x >> 24));
        }
        QVERIFY(writeBytes(path_, junk));
        QCOMPARE(PrivateProfile::readString(path_, u"QUENZO"_s, u"Uhr, Alarmton"_s, Default),
                 Default);
        QVERIFY(!PrivateProfile::write(path_, u"QUENZO"_s, {{u"Uhr, Alarmton"_s, u"x"_s}}));
        QCOMPARE(PrivateProfile::readString(path_, u"QUENZO"_s, u"Uhr, Alarmton"_s, Default),
                 u"x"_s);
        QVERIFY(readBytes(path_).startsWith(junk));
    }

    void readsNothingFromADirectory() {
        QVERIFY(QDir().mkdir(path_));
        QCOMPARE(PrivateProfile::readValue(path_, u"S"_s, u"k"_s), std::nullopt);
    }

    void writes_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("section");
        QTest::addColumn<Entries>("entries");
        QTest::addColumn<QByteArray>("after");

        const QString s = u"S"_s;
        const Entries kv = {{u"k"_s, u"v"_s}};
        QTest::newRow("new file") << QByteArray() << u"QUENZO"_s
                                  << Entries{{u"a"_s, u"1"_s}, {u"b"_s, u"2"_s}}
                                  << QByteArray("[QUENZO]\r\na=1\r\nb=2\r\n");
        QTest::newRow("empty file") << QByteArray("") << s << kv << QByteArray("[S]\r\nk=v\r\n");
        QTest::newRow("spelling and blanks kept")
            << QByteArray("[QUENZO]\r\n  Uhr, PeriodeMin = 7\r\n") << u"quenzo"_s
            << Entries{{u"uhr, periodemin"_s, u"5"_s}}
            << QByteArray("[QUENZO]\r\n  Uhr, PeriodeMin = 5\r\n");
        QTest::newRow("blanks after value kept")
            << QByteArray("[S]\nk = 7 \t\n") << s << kv << QByteArray("[S]\nk = v \t\n");
        QTest::newRow("empty value filled after its blanks")
            << QByteArray("[S]\nk = \nz=1\n") << s << kv << QByteArray("[S]\nk = v\nz=1\n");
        QTest::newRow("value emptied")
            << QByteArray("[S]\nk=7\n") << s << Entries{{u"k"_s, u""_s}} << QByteArray("[S]\nk=\n");
        QTest::newRow("quotes of old value kept")
            << QByteArray("[S]\nk=\"c:\\a.wav\"\n") << s << Entries{{u"k"_s, u"c:\\b.wav"_s}}
            << QByteArray("[S]\nk=\"c:\\b.wav\"\n");
        QTest::newRow("edge blanks get quotes")
            << QByteArray("[S]\nk=7\n") << s << Entries{{u"k"_s, u" 7"_s}}
            << QByteArray("[S]\nk=\" 7\"\n");
        QTest::newRow("quoted-looking value gets quotes")
            << QByteArray("") << s << Entries{{u"k"_s, u"'x'"_s}}
            << QByteArray("[S]\r\nk=\"'x'\"\r\n");
        QTest::newRow("line breaks in value become blanks")
            << QByteArray("[S]\nk=1\n") << s << Entries{{u"k"_s, u"a\r\nb\rc\nd"_s}}
            << QByteArray("[S]\nk=a  b c d\n");
        QTest::newRow("missing key after last entry")
            << QByteArray("[S]\r\na=1\r\n\r\n; note\r\n[T]\r\nk=0\r\n") << s << kv
            << QByteArray("[S]\r\na=1\r\nk=v\r\n\r\n; note\r\n[T]\r\nk=0\r\n");
        QTest::newRow("missing key in section without entries")
            << QByteArray("[S]\r\n; note\r\n[T]\r\n") << s << kv
            << QByteArray("[S]\r\nk=v\r\n; note\r\n[T]\r\n");
        QTest::newRow("missing key after last line without line end")
            << QByteArray("[S]\r\na=1") << s << kv << QByteArray("[S]\r\na=1\r\nk=v\r\n");
        QTest::newRow("missing section at end, no blank line")
            << QByteArray("[T]\r\nx=1\r\n") << s << kv
            << QByteArray("[T]\r\nx=1\r\n[S]\r\nk=v\r\n");
        QTest::newRow("missing section after last line without line end")
            << QByteArray("[T]\nx=1") << s << kv << QByteArray("[T]\nx=1\n[S]\nk=v\n");
        QTest::newRow("line end of the majority, LF") << QByteArray("[T]\r\nx=1\ny=2\n") << s << kv
                                                      << QByteArray("[T]\r\nx=1\ny=2\n[S]\nk=v\n");
        QTest::newRow("line end of the majority, CR")
            << QByteArray("[S]\ra=1\r") << s << kv << QByteArray("[S]\ra=1\rk=v\r");
        QTest::newRow("lone CR does not swallow a blank LF line")
            << QByteArray("[S]\r\n\n;x\r;y\r;z\r") << s << kv
            << QByteArray("[S]\r\nk=v\r\n\n;x\r;y\r;z\r");
        QTest::newRow("line without = becomes the key's line")
            << QByteArray("[S]\r\n  K \t\r\nk=1\r\n") << s << kv
            << QByteArray("[S]\r\n  K=v \t\r\nk=1\r\n");
        QTest::newRow("line without = is an entry of its section")
            << QByteArray("[S]\na=1\nb\n\n[T]\n") << s << kv
            << QByteArray("[S]\na=1\nb\nk=v\n\n[T]\n");
        QTest::newRow("vertical tabs and form feeds kept around the value")
            << QByteArray("[S]\n\vk\f=\v7\f\n") << s << kv << QByteArray("[S]\n\vk\f=\vv\f\n");
        QTest::newRow("edge vertical tab gets quotes")
            << QByteArray("[S]\nk=7\n") << s << Entries{{u"k"_s, u"\vx"_s}}
            << QByteArray("[S]\nk=\"\vx\"\n");
        QTest::newRow("first of duplicate sections")
            << QByteArray("[S]\na=1\n[S]\nk=2\n") << s << Entries{{u"k"_s, u"3"_s}}
            << QByteArray("[S]\na=1\nk=3\n[S]\nk=2\n");
        QTest::newRow("first of duplicate keys")
            << QByteArray("[S]\nk=1\nk=2\n") << s << Entries{{u"k"_s, u"3"_s}}
            << QByteArray("[S]\nk=3\nk=2\n");
        QTest::newRow("several keys keep their order")
            << QByteArray("[S]\nb=0\n[T]\n") << s
            << Entries{{u"a"_s, u"1"_s}, {u"b"_s, u"2"_s}, {u"c"_s, u"3"_s}}
            << QByteArray("[S]\nb=2\na=1\nc=3\n[T]\n");
        QTest::newRow("BOM kept") << QByteArray("\xEF\xBB\xBF[S]\r\nk=1\r\n") << s << kv
                                  << QByteArray("\xEF\xBB\xBF[S]\r\nk=v\r\n");
        QTest::newRow("BOM-only file")
            << QByteArray("\xEF\xBB\xBF") << s << kv << QByteArray("\xEF\xBB\xBF[S]\r\nk=v\r\n");
        QTest::newRow("Windows-1252 stays Windows-1252")
            << QByteArray("[T]\r\nName=M\xFCller\r\n[S]\r\nk=x\r\n") << s
            << Entries{{u"k"_s, u"Glöckchen €"_s}}
            << QByteArray("[T]\r\nName=M\xFCller\r\n[S]\r\nk=Gl\xF6"
                          "ckchen \x80\r\n");
        QTest::newRow("ASCII file takes Windows-1252")
            << QByteArray("[QUENZO]\r\nUhr, Alarmton=c:\\gong.wav\r\n") << u"QUENZO"_s
            << Entries{{u"Uhr, Alarmton"_s, u"c:\\Töne\\gong.wav"_s}}
            << QByteArray("[QUENZO]\r\nUhr, Alarmton=c:\\T\xF6ne\\gong.wav\r\n");
        QTest::newRow("new file takes Windows-1252")
            << QByteArray() << s << Entries{{u"k"_s, u"€ö"_s}}
            << QByteArray("[S]\r\nk=\x80\xF6\r\n");
        QTest::newRow("UTF-8 without BOM takes Windows-1252")
            << QByteArray("[T]\nName=M\xC3\xBCller\n") << s << Entries{{u"k"_s, u"ö"_s}}
            << QByteArray("[T]\nName=M\xC3\xBCller\n[S]\nk=\xF6\n");
        QTest::newRow("undefined Windows-1252 bytes")
            << QByteArray("[S]\nk=1\n") << s
            << Entries{{u"k"_s, u"\u0081\u008D\u008F\u0090\u009D"_s}}
            << QByteArray("[S]\nk=\x81\x8D\x8F\x90\x9D\n");
        QTest::newRow("UTF-8 BOM stays UTF-8")
            << QByteArray("\xEF\xBB\xBF[T]\nName=M\xC3\xBCller\n") << s
            << Entries{{u"k"_s, u"öč"_s}}
            << QByteArray("\xEF\xBB\xBF[T]\nName=M\xC3\xBCller\n[S]\nk=\xC3\xB6\xC4\x8D\n");
        QTest::newRow("UTF-16LE edited in place")
            << utf16le(u"; Turnier\r\n[S]\r\n  k = 1 \r\n\r\n[T]\r\n") << s
            << Entries{{u"k"_s, u"Glöckchen €"_s}}
            << utf16le(u"; Turnier\r\n[S]\r\n  k = Glöckchen € \r\n\r\n[T]\r\n");
        QTest::newRow("UTF-16LE new key and section, its line end")
            << utf16le(u"[T]\na=1") << s << Entries{{u"k"_s, u"Zvonček"_s}}
            << utf16le(u"[T]\na=1\n[S]\nk=Zvonček\n");
        QTest::newRow("UTF-16LE new key after the last entry")
            << utf16le(u"[S]\r\na=1\r\n\r\n") << s << Entries{{u"k"_s, u" 7"_s}}
            << utf16le(u"[S]\r\na=1\r\nk=\" 7\"\r\n\r\n");
        QTest::newRow("UTF-16BE edited in place")
            << utf16be(u"[S]\r\nk=1\r\n") << s << Entries{{u"k"_s, u"€"_s}}
            << utf16be(u"[S]\r\nk=€\r\n");
        QTest::newRow("NUL bytes kept")
            << raw("[S]\nx\0=1\nk=1\n") << s << kv << raw("[S]\nx\0=1\nk=v\n");
    }

    void writes() {
        QFETCH(QByteArray, before);
        QFETCH(QString, section);
        QFETCH(Entries, entries);
        QFETCH(QByteArray, after);
        if (!before.isNull())
            QVERIFY(writeBytes(path_, before));
        QVERIFY(!PrivateProfile::write(path_, section, entries));
        QCOMPARE(readBytes(path_), after);
        QCOMPARE(listing(dir_->path()), QStringList{u"TEST.INI"_s});
        for (const auto& [key, value] : entries) {
            QString expected = value;
            expected.replace(u'\r', u' ').replace(u'\n', u' ');
            QCOMPARE(PrivateProfile::readString(path_, section, key, Default), expected);
        }
    }

    // A value that is already there must not even replace the file: its inode stays.
    void leavesFileAloneWhenNothingChanges_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("value");
        QTest::newRow("plain") << QByteArray("[S]\r\n k = 7 \r\n") << u"7"_s;
        QTest::newRow("quoted") << QByteArray("[S]\nk=' 7'\n") << u" 7"_s;
        QTest::newRow("empty") << QByteArray("[S]\nk=") << u""_s;
        QTest::newRow("Windows-1252") << QByteArray("[S]\nk=\xE4\n") << u"ä"_s;
        QTest::newRow("UTF-16LE") << utf16le(u"[S]\nk=ä\n") << u"ä"_s;
        QTest::newRow("longer than a value can be")
            << QByteArray("[S]\nk=" + QByteArray(3000, 'x') + "\n") << QString(2047, u'x');
        QTest::newRow("UTF-8 with a malformed byte")
            << QByteArray("\xEF\xBB\xBF[S]\nk=a\xFF\xC3\xB6\n") << u"a\uFFFDö"_s;
        QTest::newRow("UTF-16LE with a lone surrogate")
            << utf16le(u"[S]\nk=a") + raw("\x00\xD8") + utf16le(u"\n").sliced(2)
            << QString(u'a' + QChar(0xD800));
    }

    void leavesFileAloneWhenNothingChanges() {
        QFETCH(QByteArray, file);
        QFETCH(QString, value);
        QVERIFY(writeBytes(path_, file));
        const ino_t inode = inodeOf(path_);
        QVERIFY(!PrivateProfile::write(path_, u"s"_s, {{u"K"_s, value}}));
        QCOMPARE(readBytes(path_), file);
        QCOMPARE(inodeOf(path_), inode);
    }

    void keepsPermissions() {
        QVERIFY(writeBytes(path_, "[S]\nk=1\n"));
        QVERIFY(::chmod(QFile::encodeName(path_).constData(), 0640) == 0);
        QVERIFY(!PrivateProfile::write(path_, u"S"_s, {{u"k"_s, u"2"_s}}));
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(path_).constData(), &st), 0);
        QCOMPARE(st.st_mode & 07777, mode_t(0640));
    }

    void writesThroughSymlink() {
        const QString target = dir_->path() + u"/real/quenzo.ini"_s;
        QVERIFY(writeBytes(target, "[S]\nk=1\n"));
        QVERIFY(QFile::link(target, path_));
        QVERIFY(!PrivateProfile::write(path_, u"S"_s, {{u"k"_s, u"2"_s}}));
        QVERIFY(QFileInfo(path_).isSymLink());
        QCOMPARE(readBytes(target), QByteArray("[S]\nk=2\n"));
        QCOMPARE(listing(dir_->path() + u"/real"_s), QStringList{u"quenzo.ini"_s});
    }

    // Every way a write can fail: false, the old bytes, and nothing left behind.
    void refusesNamesAndValuesTheFileCannotHold_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        const QByteArray cp1252("[S]\r\nName=M\xFCller\r\nk=1\r\n");
        QTest::newRow("empty key") << cp1252 << u"S"_s << u""_s << u"1"_s;
        QTest::newRow("= in key") << cp1252 << u"S"_s << u"a=b"_s << u"1"_s;
        QTest::newRow("line break in key") << cp1252 << u"S"_s << u"a\nb"_s << u"1"_s;
        QTest::newRow("key that is a comment") << cp1252 << u"S"_s << u";k"_s << u"1"_s;
        QTest::newRow("key that is a header") << cp1252 << u"S"_s << u"[k]"_s << u"1"_s;
        QTest::newRow("blank around key") << cp1252 << u"S"_s << u" k"_s << u"1"_s;
        QTest::newRow("empty section") << cp1252 << u""_s << u"k"_s << u"1"_s;
        QTest::newRow("line break in section") << cp1252 << u"S\r"_s << u"k"_s << u"1"_s;
        QTest::newRow("value outside Windows-1252") << cp1252 << u"S"_s << u"k"_s << u"Zvonček"_s;
        QTest::newRow("lone surrogate") << cp1252 << u"S"_s << u"k"_s << QString(QChar(0xD800));
        QTest::newRow("value outside Windows-1252, ASCII file")
            << QByteArray("[S]\nk=1\n") << u"S"_s << u"k"_s << u"Zvonček"_s;
        QTest::newRow("value outside Windows-1252, new file")
            << QByteArray() << u"S"_s << u"k"_s << u"Zvonček"_s;
        QTest::newRow("half a UTF-16 character at the end")
            << QByteArray(utf16le(u"[S]\r\nk=1\r\n") + '\r') << u"S"_s << u"k"_s << u"2"_s;
    }

    void refusesNamesAndValuesTheFileCannotHold() {
        QFETCH(QByteArray, file);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        if (!file.isNull())
            QVERIFY(writeBytes(path_, file));
        QVERIFY(PrivateProfile::write(path_, section, {{u"a"_s, u"2"_s}, {key, value}}));
        QCOMPARE(readBytes(path_), file);
        QCOMPARE(listing(dir_->path()), file.isNull() ? QStringList() : QStringList{u"TEST.INI"_s});
    }

    void failsOnReadOnlyDirectory() {
        if (geteuid() == 0)
            QSKIP("root writes into read-only directories");
        const QByteArray old("[S]\nk=1\n");
        QVERIFY(writeBytes(path_, old));
        QVERIFY(::chmod(QFile::encodeName(dir_->path()).constData(), 0555) == 0);
        const bool written = !PrivateProfile::write(path_, u"S"_s, {{u"k"_s, u"2"_s}});
        ::chmod(QFile::encodeName(dir_->path()).constData(), 0755);
        QVERIFY(!written);
        QCOMPARE(readBytes(path_), old);
        QCOMPARE(listing(dir_->path()), QStringList{u"TEST.INI"_s});
    }

    void failsOnReadOnlyOrUnreadableFile_data() {
        QTest::addColumn<int>("mode");
        QTest::newRow("read-only") << 0444;
        QTest::newRow("unreadable") << 0200;
    }

    void failsOnReadOnlyOrUnreadableFile() {
        QFETCH(int, mode);
        // A read-only file is refused for every user by its mode bits; root can read any file.
        if (geteuid() == 0 && (mode & 0400) == 0)
            QSKIP("root reads any file");
        const QByteArray old("[S]\nk=1\n");
        QVERIFY(writeBytes(path_, old));
        QVERIFY(::chmod(QFile::encodeName(path_).constData(), mode_t(mode)) == 0);
        QVERIFY(PrivateProfile::write(path_, u"S"_s, {{u"k"_s, u"2"_s}}));
        ::chmod(QFile::encodeName(path_).constData(), 0644);
        QCOMPARE(readBytes(path_), old);
        QCOMPARE(listing(dir_->path()), QStringList{u"TEST.INI"_s});
    }

    void failsOnDirectory() {
        QVERIFY(QDir().mkpath(path_ + u"/inside"_s));
        QVERIFY(PrivateProfile::write(path_, u"S"_s, {{u"k"_s, u"2"_s}}));
        QVERIFY(QFileInfo(path_).isDir());
        QCOMPARE(listing(path_), QStringList{u"inside"_s});
        QCOMPARE(listing(dir_->path()), QStringList{u"TEST.INI"_s});
    }

    void failsOnFullDisk() {
        const SmallTmpfs disk;
        if (!disk.mounted())
            QSKIP("cannot mount a tmpfs here");
        const QString path = disk.path() + u"/QUENZO.INI"_s;
        const QByteArray old("[S]\r\nk=1\r\n");
        QVERIFY(writeBytes(path, old));
        disk.fill();
        const QStringList before = listing(disk.path());
        QVERIFY(PrivateProfile::write(
            path, u"S"_s, {{u"k"_s, QString(2047, u'x')}, {u"big"_s, QString(2047, u'y')}}));
        QCOMPARE(readBytes(path), old);
        QCOMPARE(listing(disk.path()), before);
    }

private:
    std::optional<QTemporaryDir> dir_;
    QString path_;
};

QTEST_GUILESS_MAIN(TestPrivateProfile)
#include "tst_privateprofile.moc"
