#!/usr/bin/env bash
# The viewer's benchmarks, from one command. Builds open_bench in a Release build
# (build-bench), makes the two files it measures on once and keeps them in
# $BENCH_DIR (default /tmp/vellumin-bench, outside the repository), warms the
# page cache, and prints:
#   - the open of a 1 GiB file of 1-3 KiB records next to `cat FILE > /dev/null`,
#     alternating over $ROUNDS rounds (default 7), with the ratio of the medians;
#   - the peak RSS of that open;
#   - the same pair for a file of 5 million small records, for information: it
#     shows what each record costs the scan beyond reading its bytes;
#   - the same pair, judged against cat (at most 1 x), for 1 GiB of the
#     shortest records with a field (39 bytes, 27.5 million), and for the 1 GiB
#     file under `taskset -c 0`, `-c 0,1` and `-c 0-3`, cat under the same
#     taskset, each with its peak RSS;
#   - --find (1 % of the records by 001, one record, a subfield word, a regular
#     expression, every record) and --check (the rule warnings of every record)
#     on the 1 GiB file next to cat, --profile (the table, 008/35-37 and 245$a)
#     next to cat, and --count next to grep -c -F, each with
#     the ratio and the peak RSS; --count --text (plain text) next to cat; on
#     the 39-byte records, --count --find LDR and --find LDR next to cat; --to
#     in each format next to cat, on the 1 GiB
#     file and on the 39-byte records, and --to marcxml, json and line next to
#     yaz-marcdump -o marcxml, json and line; --count --find LDR of the
#     1 GiB file through gzip -6 next to cat of the inflated file and to
#     zcat | wc -c;
#   - the search under each of the ten conversions and F6, next to cat, each with
#     its peak RSS, on the 1 GiB file and on 1 GiB of 87 KB records (12,300 of
#     them, one subfield in 20 holding MARC-8 escapes), the shape on which the
#     search under MARC-8 and Auto decodes the most; and on the 1 GiB file under
#     `taskset -c 0`, `-c 0,1` and `-c 0-3`, cat under the same taskset;
#   - on the file of 5 million records, the time of End, Home and a jump to the
#     middle record, with the index_step of the scan ($REPEATS loads each, default 50);
#   - first of all, the median time of a Fields view redraw of the longest record
#     of the corpus ($CORPUS_DIR, default ../shared/corpus beside the repository)
#     under each conversion, at the top of the record and on its last page;
#   - the time to load the MARC 21 and UNIMARC schemas (schema_bench), next to
#     reading the same files;
#   - then the screen (screen_bench): a full redraw of the Fields view of a long
#     record at 80 x 25 and 300 x 100 in microseconds, and the bytes the terminal
#     platform sends into a pty for one Down at 80 x 25 and 200 x 60 next to
#     those of the whole screen. `bench/run.sh screen` runs these two alone,
#     `bench/run.sh batch` the batch runs alone;
#   - --profile's peak RSS on 35 million records, and --profile beside
#     Catmandu's breaker on 20,000 records of the 1 GiB file;
#   - last, the open of a MARCXML file of 256 MiB of records next to
#     yaz-marcdump -i marcxml -o marc on it, with the ratio and the peak RSS.
# Needs about 7.7 GB of disk in $BENCH_DIR and 4.2 GB of free memory for the page
# cache, and 256 MiB in $TMPDIR for the copy of the MARCXML file's records.
set -euo pipefail

repo="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$repo/build-bench}"
bench_dir="${BENCH_DIR:-/tmp/vellumin-bench}"
rounds="${ROUNDS:-7}"
repeats="${REPEATS:-50}"
large_bytes=$((1024 * 1024 * 1024))
small_records=5000000
# The names carry a version: change it when the generator changes.
large="$bench_dir/large-1GiB-v1.mrc"
small="$bench_dir/small-5M-v1.mrc"
tiny="$bench_dir/tiny-1GiB-v1.mrc"
huge="$bench_dir/huge-1GiB-v1.mrc"

log="$(mktemp)"
trap 'rm -f "$log"' EXIT
build_step() {
    if ! "$@" >"$log" 2>&1; then
        cat "$log" >&2
        echo "bench/run.sh: '$*' failed" >&2
        exit 1
    fi
}
build_step "$repo/tools/install-deps"
build_step cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVELLUMIN_BENCH=ON -DVELLUMIN_TESTS=OFF
build_step cmake --build "$build" -j4 --target open_bench redraw_bench screen_bench vellumin schema_bench
bin="$build/open_bench"

# The time to load the schemas that names are read from, beside reading their bytes.
"$build/schema_bench"

only="${1:-}"  # screen or batch: those parts alone
if [ "$only" != batch ]; then
    "$build/redraw_bench" "${CORPUS_DIR:-$repo/../shared/corpus}"
    "$build/screen_bench"
fi
[ "$only" = screen ] && exit 0

mkdir -p "$bench_dir"
if [ ! -s "$large" ] || [ ! -s "$large.count" ]; then "$bin" make-large "$large" "$large_bytes"; fi
if [ "$only" != batch ]; then
    if [ ! -s "$small" ] || [ ! -s "$small.count" ]; then "$bin" make-small "$small" "$small_records"; fi
    if [ ! -s "$tiny" ] || [ ! -s "$tiny.count" ]; then "$bin" make-tiny "$tiny" "$large_bytes"; fi
    if [ ! -s "$huge" ] || [ ! -s "$huge.count" ]; then "$bin" make-huge "$huge" "$large_bytes"; fi
    echo "files: $(stat -c '%n %s bytes' "$large"), $(cat "$large.count") records;" \
         "$(stat -c '%n %s bytes' "$small"), $(cat "$small.count") records"
    cat "$small" "$tiny" >/dev/null  # warm the page cache
else
    # The --to runs take the 39-byte records too.
    if [ ! -s "$tiny" ] || [ ! -s "$tiny.count" ]; then "$bin" make-tiny "$tiny" "$large_bytes"; fi
    echo "file: $(stat -c '%n %s bytes' "$large"), $(cat "$large.count") records"
fi
echo "machine: $(nproc) CPUs, $(uname -r), $(/bin/cat --version | head -n 1)"
cat "$large" >/dev/null

if [ "$only" != batch ]; then
    "$bin" compare "$large" 1GiB "$rounds"
    "$bin" compare "$small" "5M records" "$rounds" info  # the targets are set for the 1 GiB file
    # The shortest records with a field, 39 bytes each: the open at most as long as cat.
    "$bin" compare "$tiny" "1GiB of 39-byte records" "$rounds" 1.0
    # On fewer CPUs: the viewer and cat under the same taskset, side by side.
    for cpus in 0 0,1 0-3; do
        taskset -c "$cpus" "$bin" compare "$large" "1GiB, taskset -c $cpus" "$rounds" 1.0
    done
    "$bin" jumps "$small" "5M records" "$repeats"
    "$bin" finders "$large" 1GiB "$rounds"
    for cpus in 0 0,1 0-3; do
        taskset -c "$cpus" "$bin" finders "$large" "1GiB, taskset -c $cpus" "$rounds"
    done
    # Records of 87 KB, one subfield in 20 holding MARC-8 escapes.
    cat "$huge" >/dev/null
    "$bin" finders "$huge" "1GiB of 87 KB records" "$rounds"
    # A peer: grep over the same file (it holds no line breaks, so grep reads it as one line).
    grep_out="$(mktemp)"
    /usr/bin/time -f "%e %M" -o "$grep_out" grep -c -F "qzxjvk absent" "$large" >/dev/null || true
    read -r grep_s grep_kib < <(tail -n 1 "$grep_out")  # after a line on grep's exit status
    rm -f "$grep_out"
    echo "peer: grep -c -F over the 1 GiB file: ${grep_s} s, peak RSS $((grep_kib / 1024)) MiB"
fi

# --find and --count as a script runs them, next to cat and grep -c -F, each
# pair alternating over $rounds rounds after a warm-up; medians and ratios.
# `001~00$` picks 1 % of the records (every hundredth number); `001=...` one.
viewer="$build/vellumin"
# Seconds and peak RSS (KiB) of one run, its output to /dev/null.
timed_run() {
    local out start
    out="$(mktemp)"
    start=$EPOCHREALTIME
    /usr/bin/time -f "%M" -o "$out" "$@" >/dev/null 2>&1 || true
    echo "$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.4f", b - a }') $(tail -n 1 "$out")"
    rm -f "$out"
}
median_of() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# side_by_side LABEL PEER_LABEL PEER... -- VIEWER...: the two alternating,
# each first in turn, after a round that warms up; medians, ratio, peak RSS.
side_by_side() {
    local label="$1" peer_label="$2"
    shift 2
    local peer=()
    while [ "$1" != -- ]; do peer+=("$1"); shift; done
    shift
    local peer_times=() own_times=() rss=0 round turn s kib
    for round in $(seq 0 "$rounds"); do
        for turn in 0 1; do
            if [ $(((round + turn) % 2)) -eq 0 ]; then
                read -r s kib < <(timed_run "${peer[@]}")
                [ "$round" -gt 0 ] && peer_times+=("$s")
            else
                read -r s kib < <(timed_run "$@")
                if [ "$round" -gt 0 ]; then
                    own_times+=("$s")
                    [ "$kib" -gt "$rss" ] && rss="$kib"
                fi
            fi
        done
    done
    local p v
    p="$(printf '%s\n' "${peer_times[@]}" | median_of)"
    v="$(printf '%s\n' "${own_times[@]}" | median_of)"
    awk -v l="$label" -v pl="$peer_label" -v p="$p" -v v="$v" -v r="$rss" \
        'BEGIN { printf "  %-38s %.3f s, %s %.3f s, ratio %.2f; peak RSS %.1f MiB\n", l, v, pl, p, (p > 0 ? v / p : 0), r / 1024 }'
}
echo "batch runs on the 1 GiB file, $(nproc) CPUs ($(taskset -p $$ | sed 's/.*: //') affinity), warm, to /dev/null:"
echo "  --count matches: 1 %: $("$viewer" --count --find '001~00$' "$large"), one: $("$viewer" --count --find '001=0000050000' "$large")"
side_by_side "--find '001~00\$' (1 %)" cat cat "$large" -- "$viewer" --find '001~00$' "$large"
side_by_side "--find '001=0000050000' (1 record)" cat cat "$large" -- "$viewer" --find '001=0000050000' "$large"
side_by_side "--find '245\$a:lantern'" cat cat "$large" -- "$viewer" --find '245$a:lantern' "$large"
side_by_side "--find '245\$a~lan(tern|d)s?'" cat cat "$large" -- "$viewer" --find '245$a~lan(tern|d)s?' "$large"
side_by_side "--find LDR (every record)" cat cat "$large" -- "$viewer" --find LDR "$large"
# --check: every record's rule warnings (the goals: at most 2.5 x cat, 5 x
# on the 39-byte records; peak RSS at most 32 MiB).
echo "  --check lines: $("$viewer" --check "$large" | wc -l)"
side_by_side "--check (every record's rule warnings)" cat cat "$large" -- "$viewer" --check "$large"
side_by_side "--check, 39-byte records" cat cat "$tiny" -- "$viewer" --check "$tiny"
# --profile: every record's tags, subfields and indicators counted (at most
# 2 x cat), and the values of one position or subfield (at most 1.5 x cat).
side_by_side "--profile (tags and subfields)" cat cat "$large" -- "$viewer" --profile "$large"
side_by_side "--profile 008/35-37" cat cat "$large" -- "$viewer" --profile 008/35-37 "$large"
side_by_side "--profile '245\$a' (past the exact bound)" cat cat "$large" -- "$viewer" --profile '245$a' "$large"
side_by_side "--count --find 'qzxjvk absent'" "grep -c -F" grep -c -F "qzxjvk absent" "$large" -- \
    "$viewer" --count --find "qzxjvk absent" "$large"
side_by_side "--count --find '245\$a:lantern'" "grep -c -F" grep -c -F "lantern" "$large" -- \
    "$viewer" --count --find '245$a:lantern' "$large"
# Plain text (--text, the search of F3 and F7) on the 1 GiB file beside cat:
# a word no record holds, so each record is passed over on its bytes (goal
# 1.5 x), and two words that a third of the records hold, each of them decoded.
side_by_side "--count --text moscow" cat cat "$large" -- "$viewer" --count --text moscow "$large"
side_by_side "--count --text 'stone meadow' (a third)" cat cat "$large" -- \
    "$viewer" --count --text "stone meadow" "$large"
# 1 GiB of 39-byte records: --count beside cat (goal 2 x), and --find writing
# every one of them, for its peak RSS (goal 48 MiB).
if [ "$only" != batch ]; then
    cat "$tiny" >/dev/null
    side_by_side "--count --find LDR, 39-byte records" cat cat "$tiny" -- "$viewer" --count --find LDR "$tiny"
    side_by_side "--find LDR, 39-byte records" cat cat "$tiny" -- "$viewer" --find LDR "$tiny"
fi
# --to: every record converted, in each format, next to cat (the goals: at
# most 3 x for MARCXML and MARC-in-JSON, 2 x for utf8, line and mrk, 5 x on
# the 39-byte records; peak RSS at most 48 MiB in every format), and next to
# yaz-marcdump writing MARCXML, MARC-in-JSON and its line format on one CPU.
for format in marcxml json utf8 line mrk; do
    side_by_side "--to $format" cat cat "$large" -- "$viewer" --to "$format" "$large"
done
for format in marcxml json utf8 line mrk; do
    side_by_side "--to $format, 39-byte records" cat cat "$tiny" -- "$viewer" --to "$format" "$tiny"
done
if command -v yaz-marcdump >/dev/null; then
    for format in marcxml json line; do
        side_by_side "--to $format" "yaz-marcdump -o $format" yaz-marcdump -o "$format" "$large" -- \
            "$viewer" --to "$format" "$large"
    done
fi

# --profile's peak RSS on 35 million records (the file of 5 million small
# records seven times over, 3.5 GB, kept in $BENCH_DIR): the counts are
# bounded by the tags and values, not by the records (at most 48 MiB).
if [ "$only" != batch ]; then
    many="$bench_dir/small-35M-v1.mrc"
    if [ ! -s "$many" ]; then
        for _ in 1 2 3 4 5 6 7; do cat "$small"; done >"$many"
    fi
    for place in "" 001 '245$a'; do
        read -r s kib < <(timed_run "$viewer" --profile $place "$many")
        echo "  --profile ${place:-(tags and subfields)} over 35 million records: ${s} s, peak RSS $((kib / 1024)) MiB"
    done
fi
# Catmandu's breaker (MARC to Breaker, then its table) beside --profile on a
# slice of the 1 GiB file: its first 20,000 records.
if command -v catmandu >/dev/null; then
    slice="$bench_dir/slice-20k-v1.mrc"
    [ -s "$slice" ] || python3 -c 'import sys
data = open(sys.argv[1], "rb").read(64 << 20)
end = 0
for _ in range(20000): end = data.index(b"\x1d", end) + 1
open(sys.argv[2], "wb").write(data[:end])' "$large" "$slice"
    breaker="$(mktemp)"
    read -r catmandu_s _ < <(timed_run sh -c "catmandu convert MARC --type ISO to Breaker --handler marc <'$slice' >'$breaker' && catmandu breaker '$breaker'")
    read -r own_s kib < <(timed_run "$viewer" --profile "$slice")
    rm -f "$breaker"
    echo "  --profile over 20,000 records: ${own_s} s (peak RSS $((kib / 1024)) MiB), Catmandu's breaker ${catmandu_s} s"
fi

# gzip input: the 1 GiB file through gzip -6 (made once), counted by the viewer
# (inflated into the temporary copy, then the scan) next to cat of the inflated
# file and next to zcat | wc -c; $TMPDIR needs 1 GiB for the copy.
gz="$large.gz"
[ -s "$gz" ] || gzip -6 -c "$large" >"$gz"
echo "gzip: $(stat -c '%n %s bytes' "$gz"), warm:"
cat "$gz" >/dev/null
side_by_side "--count --find LDR of the .gz file" "cat (inflated)" cat "$large" -- \
    "$viewer" --count --find LDR "$gz"
side_by_side "--count --find LDR of the .gz file" "zcat | wc -c" sh -c "zcat '$gz' | wc -c" -- \
    "$viewer" --count --find LDR "$gz"

# Opening MARCXML: records of the large file's kind, 256 MiB of them, written by
# yaz-marcdump -o marcxml (about 390 MB), opened by the viewer (each record
# turned into ISO 2709 in the temporary copy, then the scan, record 1 shown,
# F10) next to yaz-marcdump -i marcxml -o marc reading the same file into
# ISO 2709; both stream the XML, so the peak RSS stays that of a record.
if [ "$only" != batch ]; then
    xml="$bench_dir/xml-256MiB-v1.xml"
    if [ ! -s "$xml" ]; then
        "$bin" make-large "$xml.mrc" $((256 * 1024 * 1024)) >/dev/null
        yaz-marcdump -o marcxml "$xml.mrc" >"$xml"
        rm -f "$xml.mrc" "$xml.mrc.count"
    fi
    echo "MARCXML: $(stat -c '%n %s bytes' "$xml"), warm:"
    cat "$xml" >/dev/null
    side_by_side "open of the MARCXML file" "yaz-marcdump -i marcxml" yaz-marcdump -i marcxml -o marc "$xml" -- \
        "$bin" open "$xml"
fi
