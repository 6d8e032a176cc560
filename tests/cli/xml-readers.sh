#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Reads documents of tavren-convert back with a real XML reader, libxml2's
# xmllint: the windows-31j and the utf-8 document of an input holding
# characters that only code page 932 has (①, Ⅰ, 﨑) and characters that strict
# Shift_JIS reads as others (～, －) parse, and every value comes back as it
# was; the shift-jis document of the same input is the one such readers
# refuse, which is what the run's warning says.
#
# Usage: xml-readers.sh TAVREN-CONVERT
set -euo pipefail
convert=$(realpath "$1")
command -v xmllint >/dev/null || { echo "xmllint is missing (libxml2-utils)" >&2; exit 1; }

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"

# 名前,記号 / ①Ⅰ﨑,～－ / 髙橋,a\b~c  in code page 932, CR LF.
printf '\x96\xbc\x91\x4f,\x8b\x4c\x8d\x86\r\n\x87\x40\x87\x54\xfa\xb1,\x81\x60\x81\x7c\r\n\xfb\xfc\x8b\xb4,a\\b~c\r\n' >in.csv
expected_names=$'①Ⅰ﨑\n髙橋'
expected_marks=$'～－\na\\b~c'

status=0
fail() { echo "FAIL: $*" >&2; status=1; }

for encoding in windows-31j utf-8; do
    out=$encoding.xml
    err=$("$convert" --strict --encoding "$encoding" in.csv "$out" 2>&1 >/dev/null) ||
        fail "$encoding: tavren-convert --strict failed: $err"
    [[ -z $err ]] || fail "$encoding: warnings on a document readers take as it is: $err"
    xmllint --noout "$out" || fail "$encoding: xmllint refuses the document"
    names=$(xmllint --xpath '/root/line/名前/text()' "$out" 2>/dev/null | tr -d '\r')
    marks=$(xmllint --xpath '/root/line/記号/text()' "$out" 2>/dev/null | tr -d '\r')
    # xmllint prints the text nodes one a line.
    [[ $names == "$expected_names" ]] || fail "$encoding: names read back as '$names'"
    [[ $marks == "$expected_marks" ]] || fail "$encoding: marks read back as '$marks'"
    echo "ok: $encoding document read back by xmllint:" $names $marks
done

# The default document holds the same bytes as the windows-31j one, declared
# "shift-jis", and comes with the warning about strict readers.
err=$("$convert" in.csv shift-jis.xml 2>&1 >/dev/null)
[[ $err == *"注意: 「①」「Ⅰ」「﨑」"* && $err == *"libxml2"* ]] ||
    fail "shift-jis: no warning about strict readers: $err"
if cmp -s <(tail -n +2 shift-jis.xml) <(tail -n +2 windows-31j.xml); then
    echo "ok: the shift-jis and windows-31j documents differ only in their declaration"
else
    fail "shift-jis and windows-31j documents differ beyond the declaration"
fi
if xmllint --noout shift-jis.xml 2>/dev/null; then
    fail "xmllint reads the shift-jis document, so the warning about strict readers is wrong"
else
    echo "ok: xmllint refuses the shift-jis document, as the warning says"
fi

# Java's DOM reader takes "shift-jis" as Shift_JIS proper as well: it reads ―
# (0x815C) as — (U+2014), which xmllint does not; the warning names ―.
if command -v java >/dev/null; then
    cat >Read.java <<'JAVA'
import javax.xml.parsers.DocumentBuilderFactory;
public class Read {
    public static void main(String[] args) throws Exception {
        var doc = DocumentBuilderFactory.newInstance().newDocumentBuilder()
                      .parse(new java.io.File(args[0]));
        var text = doc.getElementsByTagName(args[1]).item(0).getTextContent();
        var codes = new StringBuilder();
        text.codePoints().forEach(c -> codes.append(String.format("U+%04X ", c)));
        System.out.println(codes.toString().trim());
    }
}
JAVA
    # 記号 / ―  in code page 932, CR LF.
    printf '\x8b\x4c\x8d\x86\r\n\x81\x5c\r\n' >bar.csv
    err=$("$convert" bar.csv bar.xml 2>&1 >/dev/null)
    [[ $err == *"注意: 「―」"* ]] || fail "shift-jis: ― is not named among the strict readers' characters: $err"
    read_back=$(java Read.java bar.xml 記号)
    if [[ $read_back == "U+2014" ]]; then
        echo "ok: Java reads ― of the shift-jis document as —, as the warning says"
    else
        fail "Java read ― of the shift-jis document as $read_back"
    fi
    "$convert" --encoding windows-31j bar.csv bar31j.xml >/dev/null 2>&1
    read_back=$(java Read.java bar31j.xml 記号)
    [[ $read_back == "U+2015" ]] || fail "Java read ― of the windows-31j document as $read_back"
    # Java's StAX refuses the name shift-jis and reads the other two.
    cat >Stax.java <<'JAVA'
import javax.xml.stream.XMLInputFactory;
public class Stax {
    public static void main(String[] args) throws Exception {
        try (var in = new java.io.FileInputStream(args[0])) {
            var r = XMLInputFactory.newInstance().createXMLStreamReader(in);
            while (r.hasNext()) r.next();
            System.out.println("read");
        } catch (Exception e) {
            System.out.println("refused");
        }
    }
}
JAVA
    for encoding in shift-jis windows-31j utf-8; do
        "$convert" --encoding "$encoding" in.csv "stax-$encoding.xml" >/dev/null 2>&1
        got=$(java Stax.java "stax-$encoding.xml")
        want=read
        [[ $encoding == shift-jis ]] && want=refused
        [[ $got == "$want" ]] || fail "Java's StAX $got the $encoding document"
    done
    echo "ok: Java's StAX refuses the name shift-jis and reads windows-31j and utf-8"
else
    fail "java is missing (openjdk-17-jdk-headless)"
fi

# Python's ElementTree and minidom read the UTF-8 document only.
for encoding in shift-jis windows-31j utf-8; do
    "$convert" --encoding "$encoding" in.csv "py-$encoding.xml" >/dev/null 2>&1
    got=$(python3 -c '
import sys, xml.etree.ElementTree as ET, xml.dom.minidom as M
out = []
for parse in (ET.parse, M.parse):
    try:
        parse(sys.argv[1])
        out.append("read")
    except Exception:
        out.append("refused")
print(" ".join(out))' "py-$encoding.xml")
    want="refused refused"
    [[ $encoding == utf-8 ]] && want="read read"
    [[ $got == "$want" ]] || fail "Python's ElementTree and minidom: $got the $encoding document"
done
echo "ok: Python's ElementTree and minidom read the utf-8 document only"
exit "$status"
