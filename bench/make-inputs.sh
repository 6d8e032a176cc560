#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Writes the benchmark inputs into the folder given as argument (created if missing):
#   mixed.csv          201 lines, about 50 MiB of Shift-JIS text: a header line naming
#                      2640 columns, then 200 rows of mixed Japanese and ASCII values,
#                      some of them holding & < > ' " and some empty
#   small.csv          201 lines, about 40 KiB, of the same kind of values in 12
#                      columns: a file of the size people convert day to day
#   amp-<N>M.csv       a one-field header line "v", then one line of N MiB of "&"
#   comma-<N>M.csv     a header line "v", then one line of N MiB of commas
#   commahead-<N>M.csv a header line of N MiB of commas, then the line "a"
# with N = 8, 16, 32 and 64, so that time can be compared against size.
# The content is fixed (seeded), so runs on different machines see the same bytes.
set -euo pipefail

if [[ $# -ne 1 ]]; then
  echo "usage: $0 OUTPUT-FOLDER" >&2
  exit 2
fi
mkdir -p "$1"

python3 - "$1" <<'PY'
import os
import random
import sys

out = sys.argv[1]
rng = random.Random(20261222)
MiB = 1 << 20

kanji_words = ["東京", "大阪", "名古屋", "札幌", "福岡", "株式会社", "有限会社", "商品", "価格",
               "在庫", "注文", "発送", "請求書", "領収書", "担当者", "部署", "営業部", "経理部",
               "山田", "鈴木", "佐藤", "高橋", "田中", "渡辺", "伊藤", "中村", "小林", "加藤",
               "品川区", "港区", "新宿区", "渋谷区", "丁目", "番地", "電話", "備考", "確認済み",
               "未処理", "保留", "表示", "予定", "変更", "申込", "住所", "氏名", "数量", "合計"]
kana_words = ["りんご", "みかん", "ぶどう", "おちゃ", "コーヒー", "ノート", "ボールペン",
              "カタログ", "サンプル", "テスト", "データ", "ファイル", "システム", "です", "ます",
              "よろしくお願いします", "ありがとうございます", "ー", "～", "・", "、", "。"]
halfwidth = ["ｱｲｳｴｵ", "ｶﾀｶﾅ", "ﾃﾞｰﾀ", "ﾌｧｲﾙ", "ｼｽﾃﾑ"]
ascii_words = ["alpha", "beta", "gamma", "delta", "order", "item", "price", "stock", "note",
               "Tokyo", "Osaka", "ID", "SKU", "N/A", "ok", "pending", "shipped", "x", "y", "z"]
escapes = ["A&B", "a<b", "b>a", "it's", "\"quoted\"", "&amp;", "<tag>", "R&D", "5>3"]


def value(fewest_parts=3, most_parts=40):
    kind = rng.random()
    if kind < 0.04:
        return ""
    if kind < 0.14:
        return str(rng.randint(0, 10 ** rng.randint(1, 9)))
    if kind < 0.18:
        return "%04d/%02d/%02d" % (rng.randint(1990, 2030), rng.randint(1, 12), rng.randint(1, 28))
    parts = []
    for _ in range(rng.randint(fewest_parts, most_parts)):
        r = rng.random()
        if r < 0.45:
            parts.append(rng.choice(kanji_words))
        elif r < 0.75:
            parts.append(rng.choice(kana_words))
        elif r < 0.80:
            parts.append(rng.choice(halfwidth))
        elif r < 0.95:
            parts.append(rng.choice(ascii_words) + " ")
        else:
            parts.append(rng.choice(escapes))
    return "".join(parts)


# A pool of encoded values; rows are drawn from it so that generation stays quick.
pool = [value().encode("cp932") for _ in range(50000)]
columns = 2640
header = ",".join("項目%04d" % (i + 1) if i % 3 else "col_%04d" % (i + 1)
                  for i in range(columns)).encode("cp932")
with open(os.path.join(out, "mixed.csv"), "wb") as f:
    f.write(header + b"\r\n")
    for _ in range(200):
        f.write(b",".join(rng.choice(pool) for _ in range(columns)) + b"\r\n")

small_columns = 12
small_header = ",".join("項目%02d" % (i + 1) for i in range(small_columns)).encode("cp932")
with open(os.path.join(out, "small.csv"), "wb") as f:
    f.write(small_header + b"\r\n")
    for _ in range(200):
        f.write(b",".join(value(1, 6).encode("cp932") for _ in range(small_columns)) + b"\r\n")

for n in (8, 16, 32, 64):
    with open(os.path.join(out, "amp-%dM.csv" % n), "wb") as f:
        f.write(b"v\r\n" + b"&" * (n * MiB))
    with open(os.path.join(out, "comma-%dM.csv" % n), "wb") as f:
        f.write(b"v\r\n" + b"," * (n * MiB))
    with open(os.path.join(out, "commahead-%dM.csv" % n), "wb") as f:
        f.write(b"," * (n * MiB) + b"\r\na\r\n")
PY

ls -l "$1"
