/*
 * Exercises TIniStore, a store of named sections holding keys and values, through its public
 * calls. The tests fill a store with Write calls or with LoadFromText, then look at it through the
 * section lists, the typed readers or the text it produces; the file tests compare raw bytes on
 * disk. Two rules for repeated names run through them: a later write replaces the value, while a
 * repeated key in loaded text leaves the first value standing. The stores are local to each test,
 * and the one process-wide setting changed here, the default QLocale, is put back by the test that
 * changes it.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QLocale>

#include "foundation/ini_store.h"
#include "foundation/text_codec.h"
#include "test_support.h"

TEST(IniStore, NamesMatchWithoutCaseAndKeepFirstSpelling)
{
    TIniStore ini;
    EXPECT_TRUE(ini.WriteString(QStringLiteral("Path"), QStringLiteral("DataPath"), QStringLiteral("/a")));
    // Same section and key in other capitals: the write has to land in the existing entry, so the
    // value becomes /b while the names stay Path and DataPath.
    EXPECT_TRUE(ini.WriteString(QStringLiteral("PATH"), QStringLiteral("datapath"), QStringLiteral("/b")));
    EXPECT_TRUE(ini.WriteInteger(QStringLiteral("path"), QStringLiteral("Count"), 3));

    EXPECT_EQ(ini.ReadSections(), QStringList{QStringLiteral("Path")});
    // ReadSection returns the key names, not their values, in the order in which they were first
    // written.
    EXPECT_EQ(ini.ReadSection(QStringLiteral("pAtH")), (QStringList{"DataPath", "Count"}));
    EXPECT_EQ(ini.ReadString(QStringLiteral("path"), QStringLiteral("DATAPATH"), QString()), QStringLiteral("/b"));
    EXPECT_TRUE(ini.SectionExists(QStringLiteral("PATH")));
    EXPECT_TRUE(ini.ValueExists(QStringLiteral("Path"), QStringLiteral("count")));
    // Count exists in Path, but a lookup stays within the section it was given.
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("Other"), QStringLiteral("count")));

    // A file's own spelling is kept too, and a repeated section joins the first.
    ini.LoadFromText(QStringLiteral("[Formats]\nDecSep=.\n[Def]\nx=1\n[FORMATS]\ndecsep=,\nTimeSep=:\n"));
    EXPECT_EQ(ini.ReadSections(), (QStringList{"Formats", "Def"}));
    EXPECT_EQ(ini.ReadSection(QStringLiteral("formats")), (QStringList{"DecSep", "TimeSep"}));
    // The text holds "DecSep=." and later "decsep=,". Loading keeps the first value, the opposite
    // of the second WriteString above, which replaced /a by /b.
    EXPECT_EQ(ini.ReadString(QStringLiteral("Formats"), QStringLiteral("DECSEP")), QStringLiteral("."));
}

TEST(IniStore, RoundTripKeepsRawValuesAndOrder)
{
    const QString path = MakeTempDir(QStringLiteral("ini")) + QStringLiteral("/Type.INI");
    {
        // The inner block ends this store's life before the file is read, so the checks after it
        // depend on what reached the disk.
        TIniStore ini;
        // The value ends in a backslash and two blanks, so trimming, unescaping or quoting on the
        // way out or in would change it. The next value does the same with an equals sign and with
        // blanks at both ends.
        ini.WriteString(QStringLiteral("Templates"), QStringLiteral("DAT"),
                        QStringLiteral("##Title\\##Axis 1\\ C:\\Data\\  "));
        ini.WriteString(QStringLiteral("Templates"), QStringLiteral("Key With Blanks"), QStringLiteral(" a = b "));
        ini.WriteString(QStringLiteral("Units"), QStringLiteral("Temp"), QString::fromUtf16(u"\u00B0C"));
        ini.WriteString(QStringLiteral("Units"), QStringLiteral("Money"), QString::fromUtf16(u"\u20AC"));
        ini.WriteBool(QStringLiteral("Def"), QStringLiteral("On"), true);
        ini.WriteBool(QStringLiteral("Def"), QStringLiteral("Off"), false);
        ini.WriteString(QStringLiteral("Def"), QStringLiteral("Empty"), QString());
        ini.SaveToFile(path);
    }
    // Bytes in Windows-1252: the degree sign is the single byte B0 and the euro sign is 80. Lines
    // end in CR LF and a blank line stands between sections, with none after the last. The literal
    // is split after \xB0 because the C that follows is a hex digit and would be taken into the
    // escape.
    const QByteArray expected =
        "[Templates]\r\n"
        "DAT=##Title\\##Axis 1\\ C:\\Data\\  \r\n"
        "Key With Blanks= a = b \r\n"
        "\r\n"
        "[Units]\r\n"
        "Temp=\xB0" "C\r\n"
        "Money=\x80\r\n"
        "\r\n"
        "[Def]\r\n"
        "On=1\r\n"
        "Off=0\r\n"
        "Empty=\r\n";
    EXPECT_EQ(ReadAll(path), expected);

    TIniStore back(path);
    // The constructor loads the file and also remembers its name; UpdateFile further down takes no
    // argument and writes back to that name.
    EXPECT_EQ(back.FileName(), path);
    EXPECT_EQ(back.ReadString(QStringLiteral("templates"), QStringLiteral("dat")),
              QStringLiteral("##Title\\##Axis 1\\ C:\\Data\\  "));
    EXPECT_EQ(back.ReadString(QStringLiteral("Templates"), QStringLiteral("key with blanks")),
              QStringLiteral(" a = b "));
    EXPECT_EQ(back.ReadString(QStringLiteral("Units"), QStringLiteral("Temp")), QString::fromUtf16(u"\u00B0C"));
    EXPECT_EQ(back.ReadString(QStringLiteral("Units"), QStringLiteral("Money")), QString::fromUtf16(u"\u20AC"));
    EXPECT_TRUE(back.ReadBool(QStringLiteral("Def"), QStringLiteral("On"), false));
    EXPECT_FALSE(back.ReadBool(QStringLiteral("Def"), QStringLiteral("Off"), true));
    // A key with an empty value still exists, so "Empty=" must not be treated like a missing line.
    EXPECT_TRUE(back.ValueExists(QStringLiteral("Def"), QStringLiteral("Empty")));
    // ToText holds the same text as the file, CR LF included; encoding it gives the same bytes.
    EXPECT_EQ(EncodeWindows1252(back.ToText()), expected);

    // Written back unchanged, byte for byte.
    back.UpdateFile();
    EXPECT_EQ(ReadAll(path), expected);
}

TEST(IniStore, TypedReadersAndDefaults)
{
    TIniStore ini;
    ini.LoadFromText(QStringLiteral("[N]\nI=42\nH=$1F\nNeg= -5 \nF=2.5\nC=2,5\nE=1e-3\nBad=abc\nB=7\nEmpty=\n"));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("N"), QStringLiteral("I"), 0), 42);
    // A leading $ marks a hexadecimal number: $1F is 1 * 16 + 15 = 31.
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("N"), QStringLiteral("H"), 0), 31);
    // The stored value is " -5 " with its blanks, since values are kept raw; the integer reader
    // has to ignore them itself.
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("N"), QStringLiteral("Neg"), 0), -5);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("N"), QStringLiteral("Bad"), 9), 9);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("N"), QStringLiteral("Missing"), 9), 9);
    // For a number, an empty value counts as unreadable and gives the default, just as "abc" and a
    // missing key do.
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("N"), QStringLiteral("Empty"), 9), 9);
    EXPECT_DOUBLE_EQ(ini.ReadFloat(QStringLiteral("N"), QStringLiteral("F"), 0), 2.5);
    // A decimal comma is read like a point, so 2,5 and 2.5 give the same number.
    EXPECT_DOUBLE_EQ(ini.ReadFloat(QStringLiteral("N"), QStringLiteral("C"), 0), 2.5);
    EXPECT_DOUBLE_EQ(ini.ReadFloat(QStringLiteral("N"), QStringLiteral("E"), 0), 0.001);
    EXPECT_DOUBLE_EQ(ini.ReadFloat(QStringLiteral("N"), QStringLiteral("Bad"), 12.34), 12.34);
    // A number other than 1 is also true, here 7; the text "abc" on the next line falls back to
    // the default.
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("N"), QStringLiteral("B"), false));
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("N"), QStringLiteral("Bad"), true));
    EXPECT_EQ(ini.ReadString(QStringLiteral("N"), QStringLiteral("Missing"), QStringLiteral("d")),
              QStringLiteral("d"));
    // Unlike the number readers, ReadString returns the empty value as it is and uses the default
    // for a missing key.
    EXPECT_EQ(ini.ReadString(QStringLiteral("N"), QStringLiteral("Empty"), QStringLiteral("d")), QString());
}

TEST(IniStore, NumbersUseAPointUnderACommaLocale)
{
    // A default-constructed QLocale is a copy of the current default, kept here so that it can be
    // restored.
    const QLocale saved;
    // German writes a decimal comma and groups thousands with points, so locale-aware formatting
    // would turn 1234567.5 into something like 1.234.567,5.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    TIniStore ini;
    ini.WriteFloat(QStringLiteral("Conversion"), QStringLiteral("JustPTref"), 20.0);
    ini.WriteFloat(QStringLiteral("Conversion"), QStringLiteral("Temp"), 12.34);
    ini.WriteFloat(QStringLiteral("Conversion"), QStringLiteral("Big"), 1234567.5);
    ini.WriteFloat(QStringLiteral("Conversion"), QStringLiteral("Third"), 1.0 / 3.0);
    ini.WriteInteger(QStringLiteral("Conversion"), QStringLiteral("Count"), 1234567);
    const QString text = ini.ToText();
    const double third = ini.ReadFloat(QStringLiteral("Conversion"), QStringLiteral("Third"), 0);
    // The text and the number read back were both taken above while the German default was in
    // force. It is restored before the checks, which compare stored results.
    QLocale::setDefault(saved);

    // The CR LF in the searched text pins the end of the number, so 20.0 has to be written as
    // plain 20, without a decimal part.
    EXPECT_TRUE(text.contains(QStringLiteral("JustPTref=20\r\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Temp=12.34\r\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Big=1234567.5\r\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Count=1234567\r\n"))) << text.toStdString();
    // An exact comparison on purpose: the written text needs enough digits for 1/3 to come back as
    // the very same double.
    EXPECT_EQ(third, 1.0 / 3.0);
}

TEST(IniStore, MalformedLinesAreSkipped)
{
    TIniStore ini;
    ini.LoadFromText(QStringLiteral(
        "orphan=1\n"          // before any section
        "[A]\n"
        "good=1\n"
        "no equals sign\n"
        "=no key\n"
        "; comment=1\n"
        "[]\n"                // empty name: its lines are dropped
        "lost=1\n"
        "[Broken\n"
        "alsolost=1\n"
        "  [ B ]  \n"
        "  spaced key  =v\r\n"
        "x=1=2\n"));
    // "  [ B ]  " counts as section B, so blanks are dropped both around the brackets and inside
    // them. Neither the empty name nor "[Broken" yields a section.
    EXPECT_EQ(ini.ReadSections(), (QStringList{"A", "B"}));
    // A keeps one key. The lines after "[]" and "[Broken" must not fall back into A, although A
    // was the last section with a usable name.
    EXPECT_EQ(ini.ReadSection(QStringLiteral("A")), QStringList{"good"});
    EXPECT_EQ(ini.ReadString(QStringLiteral("B"), QStringLiteral("spaced key")), QStringLiteral("v"));
    // A line is split at its first equals sign, so "x=1=2" gives the key x and the value 1=2.
    EXPECT_EQ(ini.ReadString(QStringLiteral("B"), QStringLiteral("x")), QStringLiteral("1=2"));

    // Names that could not be read back are refused; line breaks in a value
    // cannot split it.
    EXPECT_FALSE(ini.WriteString(QStringLiteral("A"), QStringLiteral("k=1"), QStringLiteral("v")));
    EXPECT_FALSE(ini.WriteString(QStringLiteral("A"), QStringLiteral(""), QStringLiteral("v")));
    EXPECT_FALSE(ini.WriteString(QStringLiteral("A\nB"), QStringLiteral("k"), QStringLiteral("v")));
    EXPECT_FALSE(ini.WriteString(QStringLiteral("A"), QStringLiteral("[k]"), QStringLiteral("v")));
    // The write succeeds but the value is changed: CR LF becomes one blank, not two, and a lone LF
    // also becomes one. Written raw, the [X] would stand on a line of its own and open a section
    // on reloading.
    EXPECT_TRUE(ini.WriteString(QStringLiteral("A"), QStringLiteral("multi"), QStringLiteral("a\r\n[X]\nb")));
    TIniStore back;
    back.LoadFromText(ini.ToText());
    EXPECT_EQ(back.ReadSections(), (QStringList{"A", "B"}));
    EXPECT_EQ(back.ReadString(QStringLiteral("A"), QStringLiteral("multi")), QStringLiteral("a [X] b"));
}

TEST(IniStore, EraseAndMissingFile)
{
    TIniStore ini;
    ini.LoadFromText(QStringLiteral("[A]\na=1\nb=2\nc=3\n[B]\nx=1\n[C]\ny=1\n"));
    ini.DeleteKey(QStringLiteral("a"), QStringLiteral("B"));
    EXPECT_EQ(ini.ReadSection(QStringLiteral("A")), (QStringList{"a", "c"}));
    // The key after the deleted one has to be found still, with its own value; a stale position
    // left over from the removal would show here. The read from C below does the same for an
    // erased section.
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("A"), QStringLiteral("c"), 0), 3);
    ini.EraseSection(QStringLiteral("b"));
    EXPECT_EQ(ini.ReadSections(), (QStringList{"A", "C"}));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("C"), QStringLiteral("y"), 0), 1);
    // Writing to an existing key keeps its place in the order, while the new key d goes to the
    // end.
    ini.WriteInteger(QStringLiteral("A"), QStringLiteral("a"), 5);
    ini.WriteInteger(QStringLiteral("A"), QStringLiteral("d"), 6);
    EXPECT_EQ(ini.ReadSection(QStringLiteral("A")), (QStringList{"a", "c", "d"}));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("A"), QStringLiteral("A"), 0), 5);

    const QString dir = MakeTempDir(QStringLiteral("ini"));
    TIniStore fresh;
    // A missing file returns false and leaves the store empty, but the name is remembered: the
    // UpdateFile call below creates New.INI under it.
    EXPECT_FALSE(fresh.LoadFromFile(dir + QStringLiteral("/New.INI")));
    EXPECT_TRUE(fresh.ReadSections().isEmpty());
    fresh.WriteString(QStringLiteral("Path"), QStringLiteral("DataPath"), dir);
    fresh.UpdateFile();
    EXPECT_EQ(ReadAll(dir + QStringLiteral("/New.INI")),
              QByteArray("[Path]\r\nDataPath=") + dir.toLocal8Bit() + "\r\n");

    // LF files and UTF-8 with a byte-order mark are read.
    QFile f(dir + QStringLiteral("/bom.INI"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // EF BB BF is the UTF-8 byte-order mark and C2 B0 the degree sign. Read as Windows-1252, those
    // two bytes would give two characters instead of one.
    f.write("\xEF\xBB\xBF[Units]\nTemp=\xC2\xB0" "C\n");
    // Closing flushes the bytes to disk before the store opens the same file.
    f.close();
    TIniStore bom(dir + QStringLiteral("/bom.INI"));
    EXPECT_EQ(bom.ReadString(QStringLiteral("Units"), QStringLiteral("Temp")), QString::fromUtf16(u"\u00B0C"));
}
