// SPDX-License-Identifier: MIT
// The main window's decisions without a window: the panel toggle, the job of
// the convert click, the partner rule and the three choosers over the dialog
// seam.
#include "ui/mainlogic.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "convert/convertzuxml.h"
#include "convert/cp932/cp932.h"
#include "tests/support/fakedialog.h"
#include "tests/support/qtestmain.h"

using namespace tavren;
using tavren::test::FakeDialog;

// Lets ExtFlag travel through the test data table. The macro must stand outside any namespace and
// before the first addColumn or QFETCH of the type.
Q_DECLARE_METATYPE(tavren::ExtFlag)

namespace {

// The window's three path fields and their variables, with the mirror rule.
class MemoryFields final : public IPathFields {
  public:
    QString Text(PathField field) const override { return text[Index(field)]; }
    // Setting a text also sets its variable, while SetVariable leaves the text alone. Code that
    // uses the wrong one of the two thus ends in a different state here.
    void SetText(PathField field, const QString& value) override {
        text[Index(field)] = value;
        variable[Index(field)] = value;
    }
    void SetVariable(PathField field, const QString& value) override {
        variable[Index(field)] = value;
    }
    // The enumerator's value is the array position, so the order is csv 0, xml 1, xsl 2, as in the
    // lists of the chooser rows. A fourth field would need larger arrays.
    static std::size_t Index(PathField field) { return static_cast<std::size_t>(field); }

    // The stylesheet field starts with a pattern instead of being empty, and rows that don't
    // choose a stylesheet expect to find it unchanged.
    std::array<QString, 3> text{QString(), QString(), QStringLiteral("*.xsl")};
    // An empty optional means never set, which differs from set to an empty text.
    std::array<std::optional<QString>, 3> variable{};
};

// Writes `text` to the file `path` in Shift-JIS; whether it could.
bool WriteShiftJis(const QString& path, const std::string& text) {
    std::string bytes;
    QFile file(path);
    // Encoding comes first, so text that Shift-JIS cannot hold fails before a file is created. The
    // byte count is compared because a short write also counts as failure; the file is closed when
    // it goes out of scope.
    return cp932::Encode(text, bytes) && file.open(QIODevice::WriteOnly) &&
           file.write(bytes.data(), static_cast<qint64>(bytes.size())) ==
               static_cast<qint64>(bytes.size());
}

// Index 0 is the csv chooser and 1 the xml chooser; the chooser rows pass 3 for the xsl one, which
// lands in the default branch.
void RunChooser(int index, ICommonDialog& dialog, IPathFields& fields) {
    switch (index) {
        case 0:
            csvpassOpen(dialog, fields);
            break;
        case 1:
            xmlpassOpen(dialog, fields);
            break;
        default:
            xslpassOpen(dialog, fields);
            break;
    }
}

}  // namespace

class MainLogicTest : public QObject {
    Q_OBJECT
  private slots:
    void togglePanel_data() {
        QTest::addColumn<ExtFlag>("before");
        QTest::addColumn<std::int16_t>("after");
        QTest::addColumn<int>("clientWidth");
        QTest::addColumn<QString>("caption");
        // A flag without a value acts like 0: both open the panel and store 1. The caption names
        // what the next click will do, so the open panel offers to close.
        QTest::newRow("no value yet opens")
            << ExtFlag{} << std::int16_t{1} << 6780 << QStringLiteral("拡張機能を閉じる←");
        QTest::newRow("0 opens") << ExtFlag{std::int16_t{0}} << std::int16_t{1} << 6780
                                 << QStringLiteral("拡張機能を閉じる←");
        QTest::newRow("1 closes") << ExtFlag{std::int16_t{1}} << std::int16_t{0} << 4152
                                  << QStringLiteral("拡張機能を開く→");
    }
    void togglePanel() {
        QFETCH(ExtFlag, before);
        QFETCH(std::int16_t, after);
        QFETCH(int, clientWidth);
        QFETCH(QString, caption);
        const PanelState state = TogglePanel(before);
        // The flag is widened to int on both sides because QCOMPARE needs the same type for both
        // arguments.
        QCOMPARE(tavren::test::FlagValue(state.extflag), int{after});
        QCOMPARE(state.clientWidth, clientWidth);
        QCOMPARE(state.caption, caption);
    }

    void jobTakesValuesUntrimmed() {
        WindowValues values;
        // Blanks around a path and a tag of nothing but blanks must arrive as typed; trimming
        // would turn the tag into an empty one.
        values.csvpass = QStringLiteral(" 入力.csv ");
        values.xmlpass = QStringLiteral("/tmp/出力.xml");
        values.roottag = QStringLiteral("  ");
        values.linetag = QStringLiteral("行");
        values.xslpass = QStringLiteral("style.xsl");
        // The two switches get opposite values, so mixing them up would be noticed.
        values.xslt = true;
        values.header = false;
        const ConvertJob job = BuildConvertJob(values);
        QCOMPARE(job.csvpass, std::string(" 入力.csv "));
        QCOMPARE(job.xmlpass, std::string("/tmp/出力.xml"));
        QCOMPARE(job.roottag, std::string("  "));
        QCOMPARE(job.linetag, std::string("行"));
        QCOMPARE(job.xslpass, std::string("style.xsl"));
        QVERIFY(job.xslt);
        QVERIFY(!job.header);
    }

    // The window's run ends with the same message box text as the core's report:
    // the completion line, then the warnings, worded for the window (no option
    // of tavren-convert is named), and the document declared as before.
    void convertClickReportsTheWarnings() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString in = dir.filePath(QStringLiteral("in.csv"));
        QVERIFY(WriteShiftJis(in, "a b,c,d\r\n①,\"x,y\"\r\n"));

        WindowValues values;
        values.csvpass = in;
        values.xmlpass = dir.filePath(QStringLiteral("out.xml"));
        values.roottag = QStringLiteral("ルート 1");
        values.linetag = QStringLiteral("line");
        values.xslpass = QStringLiteral("*.xsl");
        std::vector<std::string> shown;
        ConvertZuXML(BuildConvertJob(values),
                     [&shown](const std::string& text, Outcome) { shown.push_back(text); });
        // The report comes as one call with all its lines, and shown[0] below needs that element
        // to exist.
        QCOMPARE(shown.size(), std::size_t{1});
        const QStringList lines = QString::fromStdString(shown[0]).split(QLatin1Char('\n'));
        // One completion line and three warnings. Both bad names share the first warning, so they
        // don't add a line each.
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines[0], QStringLiteral("変換が完了しました。"));
        QVERIFY(lines[1].startsWith(QStringLiteral("注意: ")));
        QVERIFY(
            lines[1].contains(QStringLiteral("「ルート 1」（ルートタグ名）、「a b」（1列目）")));
        QVERIFY(lines[2].startsWith(QStringLiteral("注意: 2行目に、引用符")));
        QVERIFY(lines[3].startsWith(QStringLiteral("注意: 「①」")));
        // Two hyphens would mean that a command-line option had slipped into the window's wording.
        QVERIFY(shown[0].find("--") == std::string::npos);

        QFile out(values.xmlpass);
        QVERIFY(out.open(QIODevice::ReadOnly));
        // The declaration opens the document, so the first line is enough. The odd blank after
        // "version=" belongs to the expected text.
        QVERIFY(out.readLine().startsWith(
            R"(<?xml version= "1.0" encoding="shift-jis" standalone="no"?>)"));
    }

    // The 設定 menu's choices reach the document through the window's job:
    // the defaults write today's document; each encoding is declared as
    // chosen; quoted values read whole. The warnings name the item that
    // helps, worded for the window.
    void choicesReachTheDocument_data() {
        QTest::addColumn<int>("encoding");  // row of kEncodingChoices
        QTest::addColumn<bool>("quotes");
        QTest::addColumn<QByteArray>("declared");
        QTest::addColumn<QByteArray>("value");   // the second line's first value
        QTest::addColumn<QStringList>("named");  // items named by the warnings
        const QString quotesItem =
            QStringLiteral("「設定」の「引用符で囲んだ値を読む」をオンにすると");
        const QString encodingItems = QStringLiteral(
            "「設定」の「文書を windows-31j で書く」か「文書を UTF-8 で書く」を選ぶと");
        // With quotes unread, the line "x,y",① splits into "x and y" and ①. The first value keeps
        // its quote, written as &quot;x, and both the quote and the ① are warned about.
        QTest::newRow("defaults: today's document")
            << 0 << false << QByteArray("shift-jis") << QByteArray("&quot;x")
            << QStringList{quotesItem, encodingItems};
        // This encoding has ①, so only the warning about quotes remains; the same holds for UTF-8.
        QTest::newRow("windows-31j") << 1 << false << QByteArray("windows-31j")
                                     << QByteArray("&quot;x") << QStringList{quotesItem};
        QTest::newRow("UTF-8") << 2 << false << QByteArray("UTF-8") << QByteArray("&quot;x")
                               << QStringList{quotesItem};
        // With quotes read, x,y is one value and its quote marks are gone, which leaves only the
        // warning about ①.
        QTest::newRow("quoted values read") << 0 << true << QByteArray("shift-jis")
                                            << QByteArray("x,y") << QStringList{encodingItems};
    }
    void choicesReachTheDocument() {
        QFETCH(int, encoding);
        QFETCH(bool, quotes);
        QFETCH(QByteArray, declared);
        QFETCH(QByteArray, value);
        QFETCH(QStringList, named);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString in = dir.filePath(QStringLiteral("in.csv"));
        QVERIFY(WriteShiftJis(in, "a,b,c\r\n\"x,y\",①\r\n"));

        WindowValues values;
        values.csvpass = in;
        values.xmlpass = dir.filePath(QStringLiteral("out.xml"));
        values.roottag = QStringLiteral("root");
        values.linetag = QStringLiteral("line");
        // The row number picks the entry, so the order of kEncodingChoices is part of this test: 0
        // declares shift-jis, 1 windows-31j, 2 UTF-8.
        values.choices.encoding = kEncodingChoices[static_cast<std::size_t>(encoding)].encoding;
        // Switch 0 is the one for quotes; the comparison of job.quotes below fails if the switches
        // are reordered.
        values.choices.switches[0] = quotes;
        const ConvertJob job = BuildConvertJob(values);
        QCOMPARE(job.quotes, quotes);
        std::vector<std::string> shown;
        ConvertZuXML(job, [&shown](const std::string& text, Outcome) { shown.push_back(text); });
        QCOMPARE(shown.size(), std::size_t{1});
        const QString report = QString::fromStdString(shown[0]);
        QVERIFY2(report.startsWith(QStringLiteral("変換が完了しました。")), qPrintable(report));
        // Each expected item mentions 「設定」 once, so equal counts mean that no further warning
        // points to the menu. The loop alone would only prove that the expected ones are there.
        QCOMPARE(report.count(QStringLiteral("「設定」")), named.size());
        for (const QString& item : named) {
            QVERIFY2(report.contains(item), qPrintable(report));
        }
        QVERIFY(!report.contains(QStringLiteral("--")));

        QFile out(values.xmlpass);
        QVERIFY(out.open(QIODevice::ReadOnly));
        const QByteArray document = out.readAll();
        QVERIFY2(document.startsWith("<?xml version= \"1.0\" encoding=\"" + declared + "\""),
                 document.left(80).constData());
        // Column a holds the first value, which is where reading or not reading quotes makes the
        // difference.
        QVERIFY2(document.contains("<a>" + value + "</a>"), document.constData());
    }

    // With no choice made, the job is the one the window has always given.
    void choicesDefaultToTodaysJob() {
        const ConvertJob job = BuildConvertJob(WindowValues{});
        const ConvertJob plain;
        QCOMPARE(job.encoding, plain.encoding);
        QCOMPARE(job.quotes, plain.quotes);
        // The comparisons with a plain job would still pass if both defaults changed together;
        // these two lines pin the values themselves.
        QVERIFY(job.encoding == DocumentEncoding::ShiftJis);
        QVERIFY(!job.quotes);
    }

    void partnerPath_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("partner");
        const QString csv = QStringLiteral(".csv");
        const QString xml = QStringLiteral(".xml");
        QTest::newRow("file name") << "D:\\work\\list.csv" << csv << xml << "D:\\work\\list.xml";
        QTest::newRow("back") << "E:\\out\\res.xml" << xml << csv << "E:\\out\\res.csv";
        // Every occurrence is replaced, so a folder named in.csv changes along with the file name.
        QTest::newRow("folder too")
            << "C:\\in.csv\\data.csv" << csv << xml << "C:\\in.xml\\data.xml";
        // Two neighbouring matches are both replaced, and the result is not searched again.
        QTest::newRow("no overlap, no rescan") << "/a/.csv.csv" << csv << xml << "/a/.xml.xml";
        QTest::newRow("in the middle") << "/a/b.csvx" << csv << xml << "/a/b.xmlx";
        QTest::newRow("Japanese") << "/データ/一覧.csv" << csv << xml << "/データ/一覧.xml";
        // The search minds case. Without a match the result is empty and not the source itself, so
        // the input and output fields can't end up with the same path.
        QTest::newRow("capitals: left empty") << "/a/DATA.CSV" << csv << xml << QString();
        QTest::newRow("no extension: left empty") << "/a/data" << xml << csv << QString();
        QTest::newRow("empty source") << QString() << csv << xml << QString();
    }
    void partnerPath() {
        QFETCH(QString, source);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, partner);
        QCOMPARE(PartnerPath(source, from, to), partner);
    }

    // One showing of a chooser: what it asks the dialog, and the fields after.
    void chooser_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("csvBefore");
        QTest::addColumn<QString>("xmlBefore");
        // Null and empty are different here: chooser() tests isNull(), so a cancelled row must
        // pass QString() and not an empty literal.
        QTest::addColumn<QString>("confirmed");  // null: the user cancels
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QStringList>("after");  // csv, xml, xsl texts

        // The calls are compared as a list, so their order counts too. Opening sets cancelError to
        // 0, while both save dialogs set it to 1.
        const QStringList openCsv{QStringLiteral("title 開く"), QStringLiteral("cancelError 0"),
                                  QStringLiteral("filter データファイル (*.csv)|*.csv"),
                                  QStringLiteral("show open")};
        const QStringList saveXml{QStringLiteral("title 結果保存"), QStringLiteral("cancelError 1"),
                                  QStringLiteral("filter データファイル (*.xml)|*.xml"),
                                  QStringLiteral("show save")};
        const QStringList saveXsl{QStringLiteral("title 結果保存"), QStringLiteral("cancelError 1"),
                                  QStringLiteral("filter データファイル (*.xsl)|*.xsl"),
                                  QStringLiteral("show save")};
        // The file name is asked for only after a confirmed dialog, so the cancelled rows expect
        // the calls without this entry.
        const QStringList name{QStringLiteral("fileName")};
        const QString xsl = QStringLiteral("*.xsl");

        // The empty output field is filled with the partner path, list.csv giving list.xml.
        QTest::newRow("csv fills empty output")
            << 0 << QString() << QString() << "D:\\work\\list.csv" << openCsv + name
            << QStringList{"D:\\work\\list.csv", "D:\\work\\list.xml", xsl};
        QTest::newRow("csv keeps filled output")
            << 0 << "D:\\work\\list.csv"
            << "D:\\work\\list.xml"
            << "D:\\work\\other.csv" << openCsv + name
            << QStringList{"D:\\work\\other.csv", "D:\\work\\list.xml", xsl};
        // The partner is derived only for a truly empty field; a single blank is enough to keep it
        // as it is.
        QTest::newRow("csv: a blank counts as filled")
            << 0 << QString() << " "
            << "/a/in.csv" << openCsv + name << QStringList{"/a/in.csv", " ", xsl};
        // PartnerPath finds no ".csv" in DATA.CSV and returns an empty text, so the output stays
        // empty.
        QTest::newRow("csv in capitals derives nothing")
            << 0 << QString() << QString() << "/a/DATA.CSV" << openCsv + name
            << QStringList{"/a/DATA.CSV", QString(), xsl};
        // The same rule in the other direction: the chosen output fills an empty input.
        QTest::newRow("xml fills empty input")
            << 1 << QString() << QString() << "E:\\out\\res.xml" << saveXml + name
            << QStringList{"E:\\out\\res.csv", "E:\\out\\res.xml", xsl};
        QTest::newRow("xml keeps filled input")
            << 1 << "/a/in.csv" << QString() << "/b/res.xml" << saveXml + name
            << QStringList{"/a/in.csv", "/b/res.xml", xsl};
        QTest::newRow("xsl has no partner")
            << 3 << QString() << QString() << "/s/style.xsl" << saveXsl + name
            << QStringList{QString(), QString(), "/s/style.xsl"};
        // The output is empty here, yet a cancelled dialog must not derive it from the old input
        // path.
        QTest::newRow("csv cancelled") << 0 << "/a/in.csv" << QString() << QString() << openCsv
                                       << QStringList{"/a/in.csv", QString(), xsl};
        QTest::newRow("xml cancelled") << 1 << QString() << "/b/out.xml" << QString() << saveXml
                                       << QStringList{QString(), "/b/out.xml", xsl};
        QTest::newRow("xsl cancelled")
            << 3 << QString() << QString() << QString() << saveXsl << QStringList{{}, {}, xsl};
    }
    void chooser() {
        QFETCH(int, index);
        QFETCH(QString, csvBefore);
        QFETCH(QString, xmlBefore);
        QFETCH(QString, confirmed);
        QFETCH(QStringList, calls);
        QFETCH(QStringList, after);

        MemoryFields fields;
        // The texts are set directly and not through SetText, so the variables stay unset and any
        // value found in them later comes from the chooser.
        fields.text[0] = csvBefore;
        fields.text[1] = xmlBefore;
        const auto variablesBefore = fields.variable;
        FakeDialog dialog;
        if (confirmed.isNull()) {
            dialog.Cancel();
        } else {
            dialog.Confirm(confirmed);
        }

        RunChooser(index, dialog, fields);

        QCOMPARE(dialog.calls, calls);
        QCOMPARE(QStringList(fields.text.begin(), fields.text.end()), after);
        if (confirmed.isNull()) {
            // Cancelling must leave the variables alone as well as the texts compared above.
            QCOMPARE(fields.variable, variablesBefore);
        } else {
            // The xsl rows use index 3, but their field sits at position 2; the other two indexes
            // match their positions.
            const std::size_t chosen = index == 3 ? 2 : static_cast<std::size_t>(index);
            QCOMPARE(fields.variable[chosen], std::optional<QString>(confirmed));
        }
    }

    void qtNameFilter_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("qt");
        // A description that already contains the pattern is passed on as it is, so the pattern
        // doesn't appear twice. Otherwise it is added in parentheses, Data|*.dat giving Data
        // (*.dat), and a filter without a bar stays unchanged.
        QTest::newRow("pattern in description")
            << "データファイル (*.csv)|*.csv" << QStringLiteral("データファイル (*.csv)");
        QTest::newRow("plain description") << "Data|*.dat"
                                           << "Data (*.dat)";
        QTest::newRow("pattern only") << "*.txt"
                                      << "*.txt";
    }
    void qtNameFilter() {
        QFETCH(QString, filter);
        QFETCH(QString, qt);
        QCOMPARE(ToQtNameFilter(filter), qt);
    }
};

TAVREN_QTEST_MAIN(MainLogicTest)
#include "mainlogic_test.moc"
