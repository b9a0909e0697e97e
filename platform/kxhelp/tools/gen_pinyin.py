#!/usr/bin/env python3
"""Builds the pinyin table of CHZ2PinYin from the Unihan readings.

    gen_pinyin.py <Unihan_Readings.txt | Unihan_Readings.txt.bz2 | Unihan.zip> <output.cpp>

The table covers the 6,763 Chinese characters of GB2312 (codes 1601 to 8794, code =
zone * 100 + position). Each character gets one toneless upper-case syllable, u-umlaut
written as U.

Level 1 (zones 16 to 55) is ordered by pinyin in GB2312 itself: every syllable owns one
run of consecutive codes. A character with several readings sits in the run of the
reading GB2312 filed it under, which is not always its most common one (长 stands among
CHANG, not ZHANG). So level 1 takes, for each character, one of its Unihan readings such
that the syllables never go down along the codes, using the kMandarin reading wherever
that order allows and another listed reading only where it must.

Level 2 (zones 56 to 87) is ordered by radical: each character takes its kMandarin
reading (the mainland one, listed first).

Python 3 standard library only.
"""

import bz2
import io
import re
import sys
import unicodedata
import zipfile

FIRST_LEVEL_ZONES = range(16, 56)
SECOND_LEVEL_ZONES = range(56, 88)
LOWEST_CODE = 1601
HIGHEST_CODE = 8794

# Fields with Mandarin readings: kMandarin holds the everyday one first; kHanyuPinlu lists
# readings with their frequency ("zhòng(123)"), the dictionary fields as
# "location:reading,reading".
KMANDARIN = "kMandarin"
KPINLU = "kHanyuPinlu"
DICTIONARY_FIELDS = ("kXHC1983", "kHanyuPinyin", "kTGHZ2013")


def open_readings(path):
    if path.endswith(".zip"):
        archive = zipfile.ZipFile(path)
        return io.TextIOWrapper(archive.open("Unihan_Readings.txt"), encoding="utf-8")
    if path.endswith(".bz2"):
        return bz2.open(path, "rt", encoding="utf-8")
    return open(path, encoding="utf-8")


def load_readings(path):
    fields = {}
    with open_readings(path) as text:
        for line in text:
            if not line.startswith("U+"):
                continue
            parts = line.rstrip("\n").split("\t", 2)
            if len(parts) != 3:
                continue
            point = int(parts[0][2:], 16)
            fields.setdefault(point, {})[parts[1]] = parts[2]
    return fields


def toneless(reading):
    """zhòng -> ZHONG, lǚ -> LU; None for anything that is not plain letters then."""
    decomposed = unicodedata.normalize("NFD", reading)
    letters = "".join(c for c in decomposed if not unicodedata.combining(c)).upper()
    return letters if re.fullmatch("[A-Z]+", letters) else None


def readings_of(entry):
    """Every distinct toneless reading of a character, kMandarin's first."""
    found = []

    def add(reading):
        syllable = toneless(reading)
        if syllable and syllable not in found:
            found.append(syllable)

    for reading in entry.get(KMANDARIN, "").split():
        add(reading)
    for reading in re.findall(r"([^\s(]+)\(", entry.get(KPINLU, "")):
        add(reading)
    for field in DICTIONARY_FIELDS:
        for item in entry.get(field, "").split():
            if ":" in item:
                for reading in item.split(":", 1)[1].split(","):
                    add(reading)
    return found


def gb2312_char(code):
    zone, position = divmod(code, 100)
    try:
        return bytes([zone + 0xA0, position + 0xA0]).decode("gb2312")
    except UnicodeDecodeError:
        return None


def codes_of(zones):
    return [zone * 100 + position
            for zone in zones for position in range(1, 95)
            if gb2312_char(zone * 100 + position)]


def order_first_level(codes, candidates):
    """Non-decreasing syllables along the codes, fewest departures from kMandarin."""
    previous = {}
    back = []
    for index, options in enumerate(candidates):
        current, link = {}, {}
        for rank, syllable in enumerate(options):
            cost = 0 if rank == 0 else 1
            if index == 0:
                current[syllable], link[syllable] = cost, None
                continue
            best, best_prior = None, None
            for prior, prior_cost in previous.items():
                if prior > syllable:
                    continue
                if best is None or prior_cost < best or (prior_cost == best and prior > best_prior):
                    best, best_prior = prior_cost, prior
            if best is not None and (syllable not in current or best + cost < current[syllable]):
                current[syllable], link[syllable] = best + cost, best_prior
        if not current:
            sys.exit("gen_pinyin: no reading of GB2312 code %d keeps level 1 in pinyin order" % codes[index])
        back.append(link)
        previous = current
    syllable = min(previous, key=lambda s: (previous[s], s))
    chosen = [None] * len(codes)
    for index in range(len(codes) - 1, -1, -1):
        chosen[index] = syllable
        syllable = back[index][syllable]
    return chosen


def main(argv):
    if len(argv) != 3:
        sys.exit(__doc__)
    fields = load_readings(argv[1])

    syllable_of = {}
    first = codes_of(FIRST_LEVEL_ZONES)
    candidates = []
    for code in first:
        options = readings_of(fields.get(ord(gb2312_char(code)), {}))
        if not options:
            sys.exit("gen_pinyin: GB2312 code %d has no reading in %s" % (code, argv[1]))
        candidates.append(options)
    syllable_of.update(zip(first, order_first_level(first, candidates)))

    for code in codes_of(SECOND_LEVEL_ZONES):
        options = readings_of(fields.get(ord(gb2312_char(code)), {}))
        if options:
            syllable_of[code] = options[0]

    if len(syllable_of) < 6700:
        sys.exit("gen_pinyin: only %d GB2312 characters have a reading; is %s complete?"
                 % (len(syllable_of), argv[1]))

    syllables = sorted(set(syllable_of.values()))
    number = {s: i + 1 for i, s in enumerate(syllables)}
    by_char = sorted((ord(gb2312_char(code)), code) for code in syllable_of)

    out = []
    out.append("// Generated at build time by platform/kxhelp/tools/gen_pinyin.py from the Unihan")
    out.append("// readings; do not edit.")
    out.append('#include "HZ2PinYinTable.h"')
    out.append("")
    out.append("namespace kxhelp::pinyin {")
    out.append("")
    out.append("const char* const kSyllables[] = {")
    out.append("    nullptr,")
    for s in syllables:
        out.append('    "%s",' % s)
    out.append("};")
    out.append("const int kSyllableCount = %d;" % len(syllables))
    out.append("")
    out.append("const uint16_t kSyllableOfCode[kCodeCount] = {")
    row = []
    for code in range(LOWEST_CODE, HIGHEST_CODE + 1):
        row.append(str(number.get(syllable_of.get(code), 0)))
        if len(row) == 20:
            out.append("    " + ", ".join(row) + ",")
            row = []
    if row:
        out.append("    " + ", ".join(row) + ",")
    out.append("};")
    out.append("")
    out.append("const CharCode kCodeOfChar[] = {")
    for point, code in by_char:
        out.append("    {0x%04X, %d}," % (point, code))
    out.append("};")
    out.append("const int kCharCount = %d;" % len(by_char))
    out.append("")
    out.append("} // namespace kxhelp::pinyin")
    out.append("")

    with open(argv[2], "w", encoding="utf-8") as target:
        target.write("\n".join(out))


if __name__ == "__main__":
    main(sys.argv)
