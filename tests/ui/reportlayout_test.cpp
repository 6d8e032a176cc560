// SPDX-License-Identifier: MIT
// The completion box with warnings: each warning an item of its own, no line
// broken inside a katakana or Latin word nor left holding the sentence's last
// character and its 。 alone, at the widths the box takes; and the box's
// margins even on both sides.
#include "ui/reportlayout.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include "tests/support/modal.h"
#include "tests/support/qtestmain.h"
#include "ui/japanesefont.h"
#include "ui/messagebox.h"

using namespace tavren;

namespace {

// A report as the window shows it: the completion line and four warnings.
const QString kReport = QStringLiteral(
    "変換が完了しました。\n"
    "注意: XMLの名前として使えないタグ名があるため、XMLを読むソフトではこの文書を開けません: "
    "「ルート 1」（ルートタグ名）、「a b」（1列目）\n"
    "注意: 2行目に、引用符（\"）で始まりカンマで切れた値があります。引用符は値を囲む印としては"
    "読まれず、カンマごとに値が分かれています。「設定」の「引用符で囲んだ値を読む」をオンにすると、"
    "引用符で囲んだ値として読みます。\n"
    "注意: 「①」は、コードページ932にしかない文字か、厳密なShift_JISでは別の文字になる文字です。"
    "\"shift-jis\" を厳密に読むソフト（libxml2 とそれを使うツール）は、これらを読めないか、"
    "別の文字に変えます。「設定」の「文書を windows-31j で書く」か「文書を UTF-8 で書く」を選ぶと、"
    "そのまま読めます。\n"
    "注意: 2行目に1行目より多くの値があり、合わせて 1 個の値は書き出されていません。");

bool Katakana(QChar c) {
    return (c.unicode() >= 0x30A1 && c.unicode() <= 0x30FA) || c.unicode() == 0x30FC;
}
bool Latin(QChar c) {
    return c.isLetterOrNumber() && c.unicode() < 0x80;
}

}  // namespace

class ReportLayoutTest : public QObject {
    Q_OBJECT
  private slots:
    void onlyReportsWithWarningsAreItems() {
        QVERIFY(HasWarnings(kReport));
        QVERIFY(!HasWarnings(QStringLiteral("変換が完了しました。")));
        QVERIFY(!HasWarnings(QStringLiteral("入力ファイルを読み込めません。\n/tmp/注意: a.csv")));
    }

    // Laid out at the widths of the box at its sizes, in the window's faces.
    void linesBreakBetweenWords_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<double>("points");
        for (const int width : {240, 260, 280, 300, 320, 340, 360, 378, 400, 440, 500}) {
            for (const double points : {9.0, 10.0}) {
                QTest::addRow("%d px, %.0f pt", width, points) << width << points;
            }
        }
    }
    void linesBreakBetweenWords() {
        QFETCH(int, width);
        QFETCH(double, points);
        QTextDocument document;
        document.setDefaultFont(JapaneseFont(points, false));
        document.setHtml(ReportHtml(kReport));
        document.setTextWidth(width);
        document.documentLayout()->documentSize();  // lays it out
        QCOMPARE(document.blockCount(), 5);         // the outcome and four items
        // Word joiners (U+2060) hold words together; they take no room.
        QCOMPARE(document.firstBlock().text().remove(QChar(0x2060)),
                 QStringLiteral("変換が完了しました。"));
        int items = 0;
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            const QString text = block.text();
            if (text.startsWith(QStringLiteral("注意:"))) {
                ++items;
                QVERIFY(block.blockFormat().topMargin() > 0);  // space between items
            }
            QTextLayout* lines = block.layout();
            for (int i = 1; i < lines->lineCount(); ++i) {
                const int at = lines->lineAt(i).textStart();
                const QChar before = text[at - 1];
                const QChar after = text[at];
                const QString where = text.mid(at - 4, 8);
                QVERIFY2(!(Katakana(before) && Katakana(after)),
                         qPrintable(QStringLiteral("broken in a katakana word: ") + where));
                QVERIFY2(!(Latin(before) && Latin(after)),
                         qPrintable(QStringLiteral("broken in a Latin word: ") + where));
            }
            const QTextLine last = lines->lineAt(lines->lineCount() - 1);
            const QString lastLine = text.mid(last.textStart()).remove(QChar(0x2060));
            QVERIFY2(lines->lineCount() == 1 || lastLine.size() > 2,
                     qPrintable(QStringLiteral("last line alone: ") + lastLine));
        }
        QCOMPARE(items, 4);
    }

    // The box with warnings: its text as items, with even margins left and
    // right; a report without warnings stays plain text.
    void boxMargins_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("items");
        QTest::newRow("with warnings") << kReport << true;
        QTest::newRow("without") << QStringLiteral("変換が完了しました。") << false;
    }
    void boxMargins() {
        QFETCH(QString, text);
        QFETCH(bool, items);
        QWidget owner;
        int left = -1;
        int right = -1;
        Qt::TextFormat format = Qt::AutoText;
        test::WhenModal(&owner, [&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            QVERIFY(box != nullptr);
            auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            QVERIFY(label != nullptr);
            left = label->geometry().left();
            right = box->width() - 1 - label->geometry().right();
            format = label->textFormat();
            box->accept();
        });
        QtMessageBox().Show(MsgRequest{nullptr, text, kAppTitle, MsgButtons::Ok, MsgIcon::None});
        QVERIFY(left >= 0);
        QCOMPARE(format, items ? Qt::RichText : Qt::AutoText);
        if (items) {
            QVERIFY2(std::abs(left - right) <= 2,
                     qPrintable(QStringLiteral("left %1, right %2").arg(left).arg(right)));
        }
    }
};

TAVREN_QTEST_MAIN(ReportLayoutTest)
#include "reportlayout_test.moc"
