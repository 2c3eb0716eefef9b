#!/usr/bin/env bash
# The printable drawing register in a real browser: a register of a few hundred drawings is
# printed to PDF with headless Chromium (without its own header and footer), and pdftotext
# must find several pages, on each the header row, the folio's name and number and "page N of
# M", and every drawing once. Installs chromium, poppler-utils and a font with Chinese
# characters itself (they are for this test only, not for the build); which such font the
# machine has does not matter, as the header cells never wrap.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${BUILD_DIR:-build}
drawings=${REGISTER_DRAWINGS:-300}

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
missing=()
for p in chromium poppler-utils fonts-wqy-microhei; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "browser test: installing ${missing[*]} (apt-get)"
  as_root apt-get update -q
  DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

kestrix="$build/bin/kestrix"
[ -x "$kestrix" ] || { cmake -S . -B "$build" >/dev/null; cmake --build "$build" -j"$(nproc 2>/dev/null || echo 2)" --target kestrix_tool; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A folio of $drawings drawings, some with long titles that wrap onto two lines.
{
  printf '{"name": "城南水厂加药间 & 泵房", "number": "KX2024", "files": ['
  for ((i = 1; i <= drawings; i++)); do
    [ "$i" -gt 1 ] && printf ','
    title="加药间平面布置图 $i"
    if (( i % 7 == 0 )); then title="$title: 加药泵、溶液搅拌机与计量泵的安装详图及管道连接示意（含检修平台、爬梯与栏杆）"; fi
    printf '{"fileNumber": "KX2024-%d", "fileGuid": "{G-%05d}", "docTitle": "%s", "revLabel": "A", "pieces": %d, "a1Sheets": 0.5, "drawDesigner": "李娜", "drawAuthor": "张伟"}' \
      "$i" "$i" "$title" $((i % 3 + 1))
  done
  printf ']}\n'
} > "$work/folio.json"
"$kestrix" import "$work/folio.json" "$work/folio.xml"
"$kestrix" export "$work/folio.xml" --html -o "$work/register.html"

# Only as root does Chromium need its sandbox off (CI runs as root).
sandbox=()
[ "$(id -u)" -eq 0 ] && sandbox=(--no-sandbox)
mkdir "$work/profile"
timeout 120 chromium --headless --disable-gpu --no-first-run --disable-background-networking \
  --disable-component-update --disable-sync --user-data-dir="$work/profile" "${sandbox[@]}" \
  --print-to-pdf="$work/register.pdf" --no-pdf-header-footer "file://$work/register.html" 2>"$work/chromium.log" || {
  cat "$work/chromium.log" >&2
  exit 1
}
[ -s "$work/register.pdf" ] || { echo "browser test: no PDF was printed" >&2; cat "$work/chromium.log" >&2; exit 1; }

# Landscape: the page is wider than high.
size=$(pdfinfo "$work/register.pdf" | sed -n 's/^Page size: *\([0-9.]*\) x \([0-9.]*\).*/\1 \2/p')
awk -v s="$size" 'BEGIN { split(s, d, " "); exit !(d[1] > d[2]) }' || { echo "browser test: pages of $size pt are not landscape" >&2; exit 1; }
pdftotext -layout "$work/register.pdf" "$work/register.txt"
python3 - "$work/register.txt" "$drawings" <<'PY'
import re, sys
text = open(sys.argv[1], encoding="utf-8").read()
drawings = int(sys.argv[2])
pages = [p for p in text.split("\f") if p.strip()]
problems = []
if len(pages) < 3:
    problems.append(f"{len(pages)} pages, expected several")
for n, page in enumerate(pages, 1):
    if not re.search(r"File number\s+Page\s+Title\s+Revision\s+Pieces\s+A1 sheets\s+Designer\s+Author", page):
        problems.append(f"page {n} has no header row")
    if not re.search(rf"page {n} of {len(pages)}\b", page):
        problems.append(f"page {n} does not say 'page {n} of {len(pages)}'")
    if not re.search(r"城南水厂加药间 & 泵房\s*·\s*KX2024", page):
        problems.append(f"page {n} does not name the folio")
numbers = re.findall(r"^\s*(KX2024-\d+)\s", text, re.M)
seen = sorted(set(numbers), key=lambda s: int(s.split("-")[1]))
if len(numbers) != drawings or len(seen) != drawings:
    problems.append(f"{len(numbers)} drawing rows ({len(seen)} different), expected {drawings}")
if problems:
    print("browser test: " + "; ".join(problems), file=sys.stderr)
    sys.exit(1)
print(f"browser test: {drawings} drawings on {len(pages)} landscape pages, the header row, the folio and the page number on each")
PY
if [ -n "${REGISTER_KEEP:-}" ]; then cp "$work/register.txt" "$work/register.pdf" "$REGISTER_KEEP"; fi
