// SPDX-License-Identifier: MIT
// The built help collection, read back through Qt's help engine: every page of
// help/ is in it unchanged, every contents entry and keyword leads to an anchor
// that its page has, every message that Tavren shows has an index entry on the
// messages page, and each XML example on the pages is what the converter makes
// of the CSV example shown with it.
#include <gtest/gtest.h>
#include <iconv.h>

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QHelpContentItem>
#include <QHelpContentModel>
#include <QHelpEngine>
#include <QHelpIndexModel>
#include <QHelpLink>
#include <QHelpSearchEngine>
#include <QHelpSearchResult>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "app/fin.h"
#include "convert/convertzuxml.h"
#include "ui/helpcommands.h"
#include "ui/sysinfo.h"

namespace {

// Addresses within the help engine: the namespace org.tavren.help, which SetUp() requires to be
// registered, then the virtual folder. Appending a plain file name such as csv.html gives the URL
// that fileData() takes.
const QString kPageRoot = QStringLiteral("qthelp://org.tavren.help/tavren/");

// Gives bare file names in name order. A folder that cannot be read gives an empty list, over
// which a loop would check nothing, so ShipsEveryPageUnchanged first asserts that there are pages.
QStringList SourcePages() {
    return QDir(QStringLiteral(TAVREN_HELP_SOURCE_DIR))
        .entryList({QStringLiteral("*.html")}, QDir::Files, QDir::Name);
}

// A file that cannot be opened gives an empty array, the same as an empty file. The comparison
// with the shipped page then fails, because the shipped bytes are not empty.
QByteArray ReadSource(const QString& name) {
    QFile file(QStringLiteral(TAVREN_HELP_SOURCE_DIR "/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs the event loop until `signal` of `sender` arrives, at most 30 s.
template <typename Sender, typename Signal>
bool WaitFor(Sender* sender, Signal signal) {
    // Callers start the work first and wait at once, without running the event loop in between,
    // since a signal emitted before the connection below is made would be missed. The loop is also
    // the context object of the connection and the timer, so both end with it and a late signal
    // cannot reach the captured locals.
    QEventLoop loop;
    bool arrived = false;
    QObject::connect(sender, signal, &loop, [&] {
        arrived = true;
        loop.quit();
    });
    // The timeout quits the loop without setting `arrived`, which is how the caller tells it from
    // the signal.
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    return arrived;
}

// Converts the whole text in one call. Any failure, be it an unknown encoding name or a character
// that does not convert, gives an empty string, so an empty result means failure only if the
// caller's text was not empty.
std::string Iconv(const std::string& text, const char* to, const char* from) {
    iconv_t cd = ::iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return {};
    // iconv() takes a pointer to non-const input, hence the copy.
    std::string in = text;
    // Four bytes of output for each byte of input are enough in both directions used here: a
    // half-width katakana is one byte in CP932 and three in UTF-8.
    std::string out(text.size() * 4 + 16, '\0');
    char* inPtr = in.data();
    std::size_t inLeft = in.size();
    char* outPtr = out.data();
    std::size_t outLeft = out.size();
    const std::size_t done = ::iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    ::iconv_close(cd);
    if (done == static_cast<std::size_t>(-1)) return {};
    // iconv() has lowered outLeft by what it wrote. For "CSV" the buffer has 3 * 4 + 16 = 28
    // bytes, 25 are left over, and the result is cut to 3.
    out.resize(out.size() - outLeft);
    return out;
}

QString Unescape(QString text) {
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    text.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    // The ampersand comes last. Replaced first, "&amp;lt;" would become "&lt;" and then "<",
    // although the page shows the text "&lt;".
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return text;
}

// Picks one value out of the attribute text of a tag: from ` data-csv="a" data-header="off"` the
// name data-header gives "off". A missing attribute and one with an empty value both give an empty
// string. The name goes into the pattern as it is, so it must hold no characters special to
// regular expressions.
QString Attribute(const QString& attributes, const QString& name) {
    const QRegularExpression re(QStringLiteral("\\b%1=\"([^\"]*)\"").arg(name));
    return re.match(attributes).captured(1);
}

// One engine serves all tests of the suite, so they may read from it but must leave it as it is.
// Its models are filled by the tests that need them.
class HelpContent : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        engine_ = std::make_unique<QHelpEngine>(QStringLiteral(TAVREN_HELP_COLLECTION));
        engine_->setReadOnly(true);
        // Kept rather than asserted here, so that SetUp() can fail each test with the engine's own
        // error text.
        ready_ = engine_->setupData();
    }
    static void TearDownTestSuite() { engine_.reset(); }

    // A failed assertion here keeps the test body from running. The second one is needed because a
    // collection can open well without having this documentation registered, and each page would
    // then read as empty.
    void SetUp() override {
        ASSERT_TRUE(ready_) << engine_->error().toStdString();
        ASSERT_TRUE(
            engine_->registeredDocumentations().contains(QStringLiteral("org.tavren.help")));
    }

    // The fragment names a place within a page, not a file, so it is dropped before the lookup. A
    // page that the engine does not have comes back empty, which LeadsToAnchor() takes as missing.
    static QString Page(const QUrl& url) {
        return QString::fromUtf8(engine_->fileData(url.adjusted(QUrl::RemoveFragment)));
    }

    // The page that `url` names has the element that its fragment names.
    static bool LeadsToAnchor(const QUrl& url) {
        const QString page = Page(url);
        if (page.isEmpty()) return false;
        // A URL without a fragment needs only the page. With one, the page must hold the id in
        // double quotes: csv.html#quotes needs id="quotes" somewhere in csv.html.
        return !url.hasFragment() || page.contains(QStringLiteral("id=\"%1\"").arg(url.fragment()));
    }

    static std::unique_ptr<QHelpEngine> engine_;
    static bool ready_;
};

std::unique_ptr<QHelpEngine> HelpContent::engine_;
bool HelpContent::ready_ = false;

// Every page is shipped as written, but for the zero-width spaces (U+200B)
// that mark its Japanese word boundaries for the full-text search.
TEST_F(HelpContent, ShipsEveryPageUnchanged) {
    const QStringList pages = SourcePages();
    ASSERT_FALSE(pages.isEmpty());
    const QByteArray mark = QStringLiteral("\u200b").toUtf8();
    for (const QString& name : pages + QStringList{QStringLiteral("tavren.css")}) {
        const QByteArray shipped = engine_->fileData(QUrl(kPageRoot + name));
        // The marks are taken out of a copy of the shipped bytes only, as U+200B is three bytes in
        // UTF-8. The rest must match byte for byte, so a changed line end or another encoding
        // fails as well.
        EXPECT_EQ(QByteArray(shipped).replace(mark, QByteArray()), ReadSource(name))
            << name.toStdString();
    }
}

// Each page, with the help's style sheet, fits the viewer's page pane at the
// size the viewer opens at: nothing, a long command line included, needs a
// horizontal scroll bar.
TEST_F(HelpContent, EveryPageFitsTheViewersPagePane) {
    // The page pane of a 1000 px wide viewer, beside its contents.
    constexpr int kPaneWidth = 600;
    const QString css = QString::fromUtf8(ReadSource(QStringLiteral("tavren.css")));
    for (const QString& name : SourcePages()) {
        QTextDocument page;
        // Must precede setHtml(): the default style sheet applies only to HTML set after it, and
        // the page would otherwise be laid out without the help's styles.
        page.setDefaultStyleSheet(css);
        page.setHtml(QString::fromUtf8(engine_->fileData(QUrl(kPageRoot + name))));
        // Text wraps at this width, but a line that cannot be broken keeps its own. idealWidth()
        // then tells the width really used, so an unbreakable line of 640 px gives more than 600
        // and fails.
        page.setTextWidth(kPaneWidth);
        EXPECT_LE(page.idealWidth(), kPaneWidth) << name.toStdString();
    }
}

// The full-text search (検索 in the viewer) finds the Japanese words of the
// help within its sentences, on the pages that explain them, as it finds
// Latin ones.
struct SearchCase {
    const char* word;
    std::vector<const char*> pages;  // among the pages found
};

class HelpSearch : public testing::TestWithParam<SearchCase> {
  protected:
    // A writable copy of the collection, indexed once for all cases.
    static void SetUpTestSuite() {
        folder_ = std::make_unique<QTemporaryDir>();
        const QString from = QStringLiteral(TAVREN_HELP_COLLECTION);
        const QString collection = folder_->filePath(QStringLiteral("tavren.qhc"));
        QFile::copy(from, collection);
        // A .qhc collection registers documentation, while the pages are in the .qch file, so both
        // are copied side by side. The second path is derived from the first: dir/tavren.qhc gives
        // dir/tavren.qch.
        QFile::copy(QString(from).replace(QStringLiteral(".qhc"), QStringLiteral(".qch")),
                    folder_->filePath(QStringLiteral("tavren.qch")));
        engine_ = std::make_unique<QHelpEngine>(collection);
        // Building the search index writes to disk, which is why this suite works on a copy.
        engine_->setReadOnly(false);
        ready_ = engine_->setupData();
        // From here ready_ covers both steps, opening and indexing. If either fails or the wait
        // runs out, each case stops at its first assertion.
        if (ready_) {
            QHelpSearchEngine* search = engine_->searchEngine();
            search->reindexDocumentation();
            ready_ = WaitFor(search, &QHelpSearchEngine::indexingFinished);
        }
    }
    static void TearDownTestSuite() {
        // The engine goes first, as it works on files in the folder that the next line deletes.
        engine_.reset();
        folder_.reset();
    }
    static std::unique_ptr<QTemporaryDir> folder_;
    static std::unique_ptr<QHelpEngine> engine_;
    static bool ready_;
};
std::unique_ptr<QTemporaryDir> HelpSearch::folder_;
std::unique_ptr<QHelpEngine> HelpSearch::engine_;
bool HelpSearch::ready_ = false;

// The cases have no names of their own, so their test names end in an index, 0 for CSV. GoogleTest
// finds this function through the namespace of SearchCase and prints the word with the index.
void PrintTo(const SearchCase& c, std::ostream* os) {
    *os << c.word;
}

TEST_P(HelpSearch, FindsTheWordOnItsPages) {
    ASSERT_TRUE(ready_);
    const SearchCase& c = GetParam();
    QHelpSearchEngine* search = engine_->searchEngine();
    search->search(QString::fromUtf8(c.word));
    ASSERT_TRUE(WaitFor(search, &QHelpSearchEngine::searchingFinished));
    const int count = search->searchResultCount();
    QSet<QString> found;
    // Asking for results from 0 to the full count takes them all, not just a first batch. Only the
    // file name is kept, so several hits on one page count once in the set.
    for (const QHelpSearchResult& result : search->searchResults(0, count)) {
        found.insert(result.url().fileName());
    }
    for (const char* page : c.pages) {
        EXPECT_TRUE(found.contains(QString::fromLatin1(page)))
            << c.word << " not found on " << page << " (" << count << " pages found)";
    }
}

INSTANTIATE_TEST_SUITE_P(Words, HelpSearch,
                         testing::Values(SearchCase{"CSV", {"csv.html", "convert.html"}},
                                         SearchCase{"変換", {"convert.html", "overview.html"}},
                                         SearchCase{"改行", {"csv.html"}},
                                         SearchCase{"引用符", {"csv.html", "messages.html"}},
                                         SearchCase{"出力", {"convert.html"}},
                                         SearchCase{"ファイル", {"convert.html"}},
                                         SearchCase{"文字", {"csv.html", "xml.html"}},
                                         SearchCase{"設定", {"window.html"}},
                                         SearchCase{"終了", {"window.html"}},
                                         SearchCase{"スタイルシート", {"options.html"}}));

TEST_F(HelpContent, ContentsListEveryPageAndLeadToAnchors) {
    QHelpContentModel* model = engine_->contentModel();
    model->createContents(QString());
    // The model is filled in the background, so its rows may be read only after this signal.
    ASSERT_TRUE(WaitFor(model, &QHelpContentModel::contentsCreated));
    // The contents page that the contents command shows comes first.
    ASSERT_GT(model->rowCount(), 1);
    const QHelpContentItem* first = model->contentItemAt(model->index(0, 0));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->title(), QStringLiteral("Tavren ヘルプ"));
    EXPECT_EQ(first->url(), QUrl(tavren::kHelpContentsUrl));

    QSet<QString> listed;
    // Walks the tree with a stack of its own: top-level entries come from the model, deeper ones
    // from child(). With entries A (children A1 and A2) and B, the order is B, A, A2, A1, which
    // does not matter, as the results go into a set.
    std::vector<const QHelpContentItem*> pending;
    for (int row = 0; row < model->rowCount(); ++row) {
        pending.push_back(model->contentItemAt(model->index(row, 0)));
    }
    while (!pending.empty()) {
        const QHelpContentItem* item = pending.back();
        pending.pop_back();
        EXPECT_TRUE(LeadsToAnchor(item->url()))
            << item->title().toStdString() << ": " << item->url().toString().toStdString();
        // fileName() leaves out the fragment, so an entry for a section lists its page too.
        listed.insert(item->url().fileName());
        for (int i = 0; i < item->childCount(); ++i) pending.push_back(item->child(i));
    }
    for (const QString& name : SourcePages()) {
        EXPECT_TRUE(listed.contains(name)) << name.toStdString() << " is not in the contents";
    }
}

TEST_F(HelpContent, KeywordsCoverEveryPageAndLeadToAnchors) {
    QHelpIndexModel* model = engine_->indexModel();
    model->createIndex(QString());
    ASSERT_TRUE(WaitFor(model, &QHelpIndexModel::indexCreated));
    const QStringList keywords = model->stringList();
    for (const QString& keyword : {QStringLiteral("CSV"), QStringLiteral("XML"),
                                   QStringLiteral("Shift-JIS"), QStringLiteral("tavren-convert")}) {
        EXPECT_TRUE(keywords.contains(keyword)) << keyword.toStdString();
    }

    // Checks both ways: each keyword must lead to anchors that exist, and each source page must be
    // reached by some keyword.
    QSet<QString> reached;
    for (const QString& keyword : keywords) {
        const QList<QHelpLink> links = engine_->documentsForKeyword(keyword);
        EXPECT_FALSE(links.isEmpty()) << keyword.toStdString();
        for (const QHelpLink& link : links) {
            EXPECT_TRUE(LeadsToAnchor(link.url))
                << keyword.toStdString() << ": " << link.url.toString().toStdString();
            reached.insert(link.url.fileName());
        }
    }
    for (const QString& name : SourcePages()) {
        EXPECT_TRUE(reached.contains(name)) << "no keyword leads to " << name.toStdString();
    }
}

TEST_F(HelpContent, EveryMessageHasAnIndexEntryHeadingItsExplanation) {
    // The list is kept by hand, so a new message has to be added here to be checked.
    const QString messages[] = {
        QString::fromUtf8(tavren::msg::kCompleted),
        QString::fromUtf8(tavren::msg::kMissingPath),
        QString::fromUtf8(tavren::msg::kMissingTag),
        QString::fromUtf8(tavren::msg::kUnencodableName),
        QString::fromUtf8(tavren::msg::kInputUnreadable),
        QString::fromUtf8(tavren::msg::kTooManyLines),
        QString::fromUtf8(tavren::msg::kInvalidInput),
        QString::fromUtf8(tavren::msg::kInvalidUtf8Input),
        QString::fromUtf8(tavren::msg::kUtf16Input),
        QString::fromUtf8(tavren::msg::kUnencodableColumnName),
        QString::fromUtf8(tavren::msg::kOutputUnwritable),
        QString::fromUtf8(tavren::msg::kUnclosedQuote),
        QString::fromUtf8(tavren::msg::kNotWritten),
        QString::fromUtf8(tavren::msg::kSameAsInput),
        QString::fromUtf8(tavren::msg::kInputTooLarge),
        tavren::kFinText,
        tavren::kNoHelpText,
        tavren::kSysInfoUnavailable,
        tavren::kViewerGaveUpText,
        tavren::kViewerCrashedText,
    };
    for (const QString& message : messages) {
        const QList<QHelpLink> links = engine_->documentsForKeyword(message);
        // The whole message is the keyword, so a text changed in the program but not in the help
        // index finds no link. The assertion also guards the call of front() below.
        ASSERT_EQ(links.size(), 1) << message.toStdString();
        const QUrl& url = links.front().url;
        EXPECT_EQ(url.fileName(), QStringLiteral("messages.html")) << message.toStdString();
        // The element that the entry leads to holds the message, exactly.
        const QRegularExpression heading(QStringLiteral("id=\"%1\"[^>]*>([^<]*)<")
                                             .arg(QRegularExpression::escape(url.fragment())));
        // The captured text runs from the end of the opening tag to the next "<", so markup within
        // the heading would cut it short and fail. It is compared as the page writes it, without
        // Unescape().
        EXPECT_EQ(heading.match(Page(url)).captured(1), message) << message.toStdString();
    }
}

// An XML example is a <pre> with data-csv naming the <pre> of its CSV on the same
// page; data-header="off" and data-xsl="HREF" give the options, data-part="head"
// says the example shows only the first lines of the document.
TEST_F(HelpContent, XmlExamplesAreTheConvertersOutputForTheirCsv) {
    // Capture 1 is the attribute text, capture 2 the body. The lazy match stops at the first
    // closing tag, so neighbouring examples do not run together, and the option lets a body span
    // lines.
    const QRegularExpression pre(QStringLiteral("<pre([^>]*)>(.*?)</pre>"),
                                 QRegularExpression::DotMatchesEverythingOption);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    int examples = 0;
    for (const QString& name : SourcePages()) {
        const QString page = Page(QUrl(kPageRoot + name));
        // Filled in a pass of its own, so that an XML example may stand before the CSV it names.
        QHash<QString, QString> byId;
        for (const auto& m : pre.globalMatch(page)) {
            const QString id = Attribute(m.captured(1), QStringLiteral("id"));
            if (!id.isEmpty()) byId.insert(id, Unescape(m.captured(2)));
        }
        for (const auto& m : pre.globalMatch(page)) {
            const QString attributes = m.captured(1);
            const QString csvId = Attribute(attributes, QStringLiteral("data-csv"));
            if (csvId.isEmpty()) continue;
            ++examples;
            const std::string where = (name + QStringLiteral(", CSV ") + csvId).toStdString();
            ASSERT_TRUE(byId.contains(csvId)) << where;

            // The converter gets CR LF line ends: "a,b\n1,2" on the page becomes "a,b\r\n1,2", and
            // the next statement ends the last line. That added line end also keeps the input of
            // Iconv() from being empty, so empty bytes can only mean a failed conversion.
            const QString csv =
                byId.value(csvId).split(QLatin1Char('\n')).join(QStringLiteral("\r\n"));
            const std::string bytes =
                Iconv((csv + QStringLiteral("\r\n")).toStdString(), "CP932", "UTF-8");
            ASSERT_FALSE(bytes.empty()) << where;
            const QString input = dir.filePath(QStringLiteral("in.csv"));
            {
                // The inner block closes the file, and so writes it out, before the converter
                // opens it. All examples share one file name, and Truncate removes what a longer
                // one left.
                QFile file(input);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
                file.write(bytes.data(), static_cast<qint64>(bytes.size()));
            }

            tavren::ConvertJob job;
            job.csvpass = input.toStdString();
            job.xmlpass = dir.filePath(QStringLiteral("out.xml")).toStdString();
            job.header =
                Attribute(attributes, QStringLiteral("data-header")) != QStringLiteral("off");
            const QString href = Attribute(attributes, QStringLiteral("data-xsl"));
            job.xslt = !href.isEmpty();
            job.xslpass = href.toStdString();
            // Starts as a failure, so a converter that does not call back before it returns fails
            // the assertion below.
            tavren::Outcome outcome = tavren::Outcome::MissingPath;
            tavren::ConvertZuXML(job, [&](const std::string&, tavren::Outcome o) { outcome = o; });
            ASSERT_EQ(outcome, tavren::Outcome::Completed) << where;

            QFile file(QString::fromStdString(job.xmlpass));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            QString written =
                QString::fromStdString(Iconv(file.readAll().toStdString(), "UTF-8", "CP932"));
            written.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            QStringList lines = written.split(QLatin1Char('\n'));
            // A final line end leaves an empty last element: "a\nb\n" splits into "a", "b" and "".
            // It is dropped because the <pre> text ends without a line break. split() gives at
            // least one element here, so back() is valid.
            if (lines.back().isEmpty()) lines.removeLast();
            const QString shown = Unescape(m.captured(2));
            if (Attribute(attributes, QStringLiteral("data-part")) == QStringLiteral("head")) {
                // An example with three line breaks shows four lines, so the first four of the
                // output are compared.
                lines = lines.mid(0, static_cast<int>(shown.count(QLatin1Char('\n'))) + 1);
            }
            EXPECT_EQ(shown.toStdString(), lines.join(QLatin1Char('\n')).toStdString()) << where;
        }
    }
    // Without a lower bound, a pattern or attribute name that no longer matches the pages would
    // let the test pass with nothing compared.
    EXPECT_GE(examples, 3);
}

}  // namespace
