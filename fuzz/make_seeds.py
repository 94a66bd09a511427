#!/usr/bin/env python3
"""Writes the hand-made seeds of the fuzz targets into fuzz/corpus/<target>/seed-*.

The targets read their inputs through libFuzzer's FuzzedDataProvider: numbers are taken from
the end of the input, texts from its front. Seed mirrors those reads in the order a target
makes them, so that each seed here reads as the case its name says (the cases of the rules'
own examples, and the faults the fuzzing found). Run it again after changing the order of the
reads in a target.
"""

import os
import sys

INT32_MIN, INT32_MAX = -(2**31), 2**31 - 1
INT64_MIN, INT64_MAX = -(2**63), 2**63 - 1


class Seed:
    def __init__(self):
        self.front = b""
        self.back = []  # bytes in the order they are read, from the end of the input

    def integral(self, value, low, high):
        """ConsumeIntegralInRange(low, high) giving value."""
        assert low <= value <= high
        span, offset = high - low, value - low
        count = 0
        while count < 8 and (span >> (8 * count)) > 0:
            count += 1
        # The first byte read is the most significant one.
        self.back += list(offset.to_bytes(count, "big")) if count else []
        return self

    def int32(self, value):
        return self.integral(value, INT32_MIN, INT32_MAX)

    def int64(self, value):
        return self.integral(value, INT64_MIN, INT64_MAX)

    def boolean(self, value):
        return self.integral(int(value), 0, 255)

    def text(self, value, max_length):
        """ConsumeRandomLengthString(max_length) giving value."""
        data = value.encode("latin-1") if isinstance(value, str) else value
        assert len(data) <= max_length
        self.front += data.replace(b"\\", b"\\\\")
        if len(data) < max_length:
            self.front += b"\\;"
        return self

    def rest(self, value):
        """ConsumeRemainingBytesAsString: whatever stands between the texts and the numbers."""
        self.front += value.encode("latin-1") if isinstance(value, str) else value
        return self

    def data(self):
        return self.front + bytes(reversed(self.back))


def sequence_text():
    seeds = {}
    for name, (value, width, alphabet) in {
        "decimal-42-width-4": (42, 4, 0),
        "decimal-minus-5-width-4": (-5, 4, 0),
        "decimal-lowest": (INT32_MIN, 12, 0),
        "lower-27": (27, 1, 1),
        "lower-0-width-1": (0, 1, 1),
        "upper-27-width-4": (27, 4, 2),
        "all-alphabet-1-width-3": (1, 3, 3),
        "alpha-num-5-width-3": (5, 3, 4),
        "alpha-num-highest": (INT32_MAX, 1, 4),
        "lower-highest": (INT32_MAX, 8, 1),
        "undefined-alphabet": (7, 2, -1),
        "negative-width": (703, INT32_MIN, 1),
    }.items():
        seeds[name] = Seed().int32(value).int32(width).int32(alphabet)
    return seeds


def text_reading():
    seeds = {}
    for name, text in {
        "spaces-and-sign": "  -42",
        "hex-dollar-highest": "$7FFFFFFF",
        "hex-0x-past-highest": "0x80000000",
        "hex-lowest": "-$80000000",
        "hex-x": "x1f",
        "plus": "+12",
        "trailing-blank": "12 ",
        "decimal-past-lowest": "-2147483649",
        "true": "True",
        "yes-upper": "YES",
        "minus-one": "-1",
        "one-is-no-bool": "1",
        "empty": "",
    }.items():
        seeds[name] = Seed().boolean(False).rest(text)
    # A number written by the target itself: 2^31 - 1 + 1 as "  +0x080000000".
    seeds["written-just-past-highest"] = (
        Seed().boolean(True).int64(1).boolean(True).boolean(True)
        .integral(2, 0, 3).boolean(True).integral(4, 0, 5).integral(1, 0, 2).boolean(False)
        .boolean(False))
    return seeds


def template():
    def raw(webSite, t1="", t2="", chk1=True, chk2=False):
        return (Seed().boolean(chk1).boolean(chk2).text(t1, 40).text(t2, 40)
                .integral(0, 0, 2).rest(webSite))

    def built(webSite, widths, values, alphabet=0, chk1=True, chk2=True):
        return (Seed().boolean(chk1).boolean(chk2).text("", 40).text("", 40)
                .integral(2, 0, 2).integral(alphabet, -1, 5).int32(widths[0]).int32(widths[1])
                .int32(values[0]).int32(values[1]).rest(webSite))

    return {
        "one-sequence": raw("a%sb", "007"),
        "two-sequences": raw("x%s/y%s", "a", "ab", chk2=True),
        "marker-1": raw("p%s/{~1}", "05"),
        "marker-2-one-conversion": raw("p%s-{~2}", "1", "2", chk2=True),
        "no-second-argument": raw("x%s/y%s", "1", "2"),
        "percent-encoded": raw("my%20file%s", "1"),
        "escaped-percent": raw("my%%20file%s", "1"),
        "capital-s": raw("img%S.jpg", "7"),
        "trailing-percent": raw("img%s.jpg%", "7"),
        "index-width-precision-star": raw("%1:-5.2s|%*s|%.*s|%0:s", "abc", "de", chk2=True),
        "huge-width": raw("%2000000000s", "1"),
        "markers-make-markers": raw("{{~1}~1}{~2}", "", "{~1}", chk2=True),
        "generated": Seed().boolean(True).boolean(True).text("t1", 40).text("t2", 40)
        .integral(1, 0, 2).integral(2, 0, 3).rest(b"\x07\x03\x01\x02\x00"),
        "build-url": built("http://h/%s_%s.jpg", (4, 2), (7, 3)),
        "build-url-widest": built("http://h/%s{~1}{~2}", (INT32_MAX, INT32_MAX),
                                  (INT32_MIN, INT32_MAX), alphabet=4),
    }


def naming_seed(address, folder="dest", prefix="P_", existing=(), alphabet=0, chk=(True, False),
                widths=(4, 2), values=(7, 3), slash=False, blanks=False):
    seed = Seed().text(folder, 24).text(prefix, 12).boolean(slash).boolean(blanks)
    seed.integral(len(existing), 0, 3)
    for name in existing:
        seed.text(name, 16)
    seed.integral(alphabet, -1, 5).boolean(chk[0]).boolean(chk[1]).boolean(True)
    seed.integral(widths[0], 1, 30).integral(widths[1], 1, 30)
    return seed.int32(values[0]).int32(values[1]).rest(address)


def file_naming():
    return {
        "plain": naming_seed("http://h/a/b.png"),
        "taken-twice": naming_seed("http://h/a/b.png", existing=("P_b.png", "P_b (2).png")),
        "dot-dot-segments": naming_seed("http://h/a/../../x.png"),
        "dot-dot-last": naming_seed("http://h/a/..", prefix=""),
        "nul-after-dot-dot": naming_seed(b"http://h/..\x00", prefix=""),
        "encoded-slashes": naming_seed("http://h/a%2F..%2F..%2Fetc%2Fpasswd"),
        "backslashes-and-drive": naming_seed("C:\\Windows\\..\\x.ini", slash=True, blanks=True),
        "query": naming_seed(" http://h/get.php?id=5\r\n", alphabet=4, chk=(True, True)),
        "ends-in-slash": naming_seed("http://h/dir/"),
        "long-part": naming_seed("http://h/" + "n" * 300 + ".jpg"),
        # A folder typed with a final "\": the files go inside the folder of that name.
        "folder-ends-in-backslash": naming_seed("http://h/a/b.png", folder="pics\\"),
        "folder-ends-in-backslash-and-slash": naming_seed("http://h/dir/", folder="pics\\",
                                                          slash=True, blanks=True),
        # The fault the fuzzing of unique names found: "(12" in the folder, ")" in the name.
        "bracketed-folder": naming_seed("http://h/y (1)2)", folder="d (12", prefix=""),
    }


def unique_seed(wanted, folder="d", style=0, digits=None, taken=True, kind=0, others=(),
                custom_style=""):
    seed = Seed().text(folder, 20).integral(style, 0, 5)
    if style == 5:
        seed.text(custom_style, 3)
    if digits is None:
        seed.integral(2, 0, 5)
    else:
        seed.integral(1, 0, 5).integral(digits, -2, 4)
    seed.text(wanted, 24).boolean(taken)
    if taken:
        seed.integral(kind, 0, 2)
    seed.integral(len(others), 0, 4)
    for other_kind, other in others:
        seed.integral(other_kind, 0, 2).text(other, 24)
    return seed


def unique_name():
    return {
        "free": unique_seed("pic.jpg", taken=False),
        "taken": unique_seed("pic.jpg"),
        "taken-and-second": unique_seed("pic.jpg", others=((0, "pic (2).jpg"),)),
        "continued": unique_seed("pic (7).jpg"),
        "continued-without-space": unique_seed("pic(7).jpg"),
        "zero-is-no-number": unique_seed("pic (0).jpg"),
        "no-extension": unique_seed("readme"),
        "whole-stem-is-the-number": unique_seed("7.jpg"),
        "last-number": unique_seed("pic (20000000).jpg"),
        "square-brackets": unique_seed("pic [4].jpg", style=2),
        "underscore": unique_seed("pic_4.jpg", style=3),
        "empty-style": unique_seed("pic.jpg", style=4),
        "three-digits": unique_seed("pic.jpg", digits=3),
        "folder-is-no-file": unique_seed("pic.jpg", kind=1),
        "dangling-link-is-taken": unique_seed("pic.jpg", kind=2),
        "folder-with-number": unique_seed("pic (2).jpg", folder="d (2)"),
        # The fault the fuzzing found: the cut went into the folder part.
        "bracketed-folder": unique_seed("y (1)2)", folder="d (12"),
        "bracketed-folder-square": unique_seed("p [3]4]", folder="d [34", style=2),
    }


TARGETS = {
    "sequence_text_fuzz": sequence_text,
    "text_reading_fuzz": text_reading,
    "template_fuzz": template,
    "file_naming_fuzz": file_naming,
    "unique_name_fuzz": unique_name,
}


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
    for target, make in TARGETS.items():
        folder = os.path.join(root, target)
        os.makedirs(folder, exist_ok=True)
        for name, seed in make().items():
            with open(os.path.join(folder, "seed-" + name), "wb") as out:
                out.write(seed.data())
    return 0


if __name__ == "__main__":
    sys.exit(main())
