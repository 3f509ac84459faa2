"""The corpus of the load differential: unusual images and JSON documents,
valid and not, that the engine's loaders are asked to load.

PNG files and the simplest JPEG files are put together byte by byte here;
the other JPEG and WebP variants come from the encoders of the Debian
packages libjpeg-turbo-progs (cjpeg, jpegtran) and webp (cwebp, img2webp).
`make_corpus(folder)` writes every file and returns their names in order.

Standard library only; run as a script it writes the corpus into the folder
given.
"""

import shutil
import struct
import subprocess
import sys
import tempfile
import zlib
from pathlib import Path

TOOLS = ("cjpeg", "jpegtran", "cwebp", "img2webp")


def missing_tools():
    return [tool for tool in TOOLS if shutil.which(tool) is None]


# ---------------------------------------------------------------------------
# PNG


PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def chunk(kind, body, crc=None):
    if crc is None:
        crc = zlib.crc32(kind + body) & 0xFFFFFFFF
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", crc)


def bad_crc(kind, body):
    return chunk(kind, body, (zlib.crc32(kind + body) + 1) & 0xFFFFFFFF)


def pixel(x, y, channels, depth):
    top = (1 << depth) - 1
    values = ((x * 37 + y * 11) % (top + 1), (x * 5 + y * 71) % (top + 1),
              (x * y * 3) % (top + 1), top)
    return values[:channels]


def scanline(width, y, channels, depth):
    """One row of samples, packed as PNG packs them (bits below 8 big end
    first)."""
    samples = [s for x in range(width) for s in pixel(x, y, channels, depth)]
    if depth == 16:
        return b"".join(struct.pack(">H", s) for s in samples)
    if depth == 8:
        return bytes(samples)
    bits = "".join(format(s, f"0{depth}b") for s in samples)
    bits += "0" * (-len(bits) % 8)
    return bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))


CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}
ADAM7 = ((0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4),
         (1, 0, 2, 2), (0, 1, 1, 2))


def png_data(width, height, colour, depth, interlaced=False):
    """The uncompressed image data: filter byte 0 before each row, and for
    an interlaced image the seven passes of Adam7 one after the other."""
    channels = CHANNELS[colour]
    if not interlaced:
        return b"".join(b"\0" + scanline(width, y, channels, depth) for y in range(height))
    out = b""
    for x0, y0, dx, dy in ADAM7:
        cols = len(range(x0, width, dx))
        if cols == 0:
            continue
        for y in range(y0, height, dy):
            out += b"\0" + scanline(cols, y, channels, depth)
    return out


def png(width=16, height=16, colour=6, depth=8, interlaced=False, before_data=(),
        after_data=(), idat=None, end=True):
    header = struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, 1 if interlaced else 0)
    body = PNG_SIGNATURE + chunk(b"IHDR", header)
    if colour == 3:
        body += chunk(b"PLTE", bytes(range(256 // (1 << (8 - depth)) * 3)) if depth < 8
                      else bytes(i % 256 for i in range(768)))
    body += b"".join(before_data)
    if idat is None:
        idat = [chunk(b"IDAT", zlib.compress(png_data(width, height, colour, depth, interlaced)))]
    body += b"".join(idat)
    body += b"".join(after_data)
    if end:
        body += chunk(b"IEND", b"")
    return body


def apng():
    """An animated PNG of two frames: acTL, the default image with its fcTL,
    then the second frame in an fdAT chunk."""
    w = h = 8
    data = zlib.compress(png_data(w, h, 6, 8))
    fctl0 = struct.pack(">IIIIIHHBB", 0, w, h, 0, 0, 1, 10, 0, 0)
    fctl1 = struct.pack(">IIIIIHHBB", 2, w, h, 0, 0, 1, 10, 0, 0)
    return png(w, h, before_data=[chunk(b"acTL", struct.pack(">II", 2, 0)),
                                  chunk(b"fcTL", fctl0)],
               after_data=[chunk(b"fcTL", fctl1),
                           chunk(b"fdAT", struct.pack(">I", 3) + data)],
               idat=[chunk(b"IDAT", data)])


def big_png():
    """A PNG of more than 8 KiB (the pack-time look sees its two ends only):
    noise does not compress."""
    w, h = 96, 96
    noise = bytes((i * 2654435761 >> 13) & 0xFF for i in range(w * 4 * h))
    rows = b"".join(b"\0" + noise[y * w * 4:(y + 1) * w * 4] for y in range(h))
    data = zlib.compress(rows)
    idats = [chunk(b"IDAT", data[i:i + 8192]) for i in range(0, len(data), 8192)]
    return png(w, h, idat=idats)


def png_cases():
    text = b"Comment\0made by hand"
    ok = png()
    with_text = png(after_data=[chunk(b"tEXt", text)])
    big = big_png()
    return {
        "png_rgba8.png": ok,
        "png_gray16.png": png(colour=0, depth=16),
        "png_rgb16.png": png(colour=2, depth=16),
        "png_gray1.png": png(colour=0, depth=1),
        "png_gray_alpha.png": png(colour=4),
        "png_palette8.png": png(colour=3, depth=8),
        "png_palette4.png": png(colour=3, depth=4),
        "png_palette_trns.png": png(colour=3, depth=8,
                                    before_data=[chunk(b"tRNS", bytes(range(0, 256, 4)))]),
        "png_interlaced.png": png(13, 11, interlaced=True),
        "png_animated.png": apng(),
        "png_text.png": png(before_data=[chunk(b"tEXt", text)]),
        "png_text_bad_crc.png": png(before_data=[bad_crc(b"tEXt", text)]),
        "png_text_bad_crc_after_data.png": png(after_data=[bad_crc(b"tEXt", text)]),
        "png_idat_bad_crc.png": png(idat=[bad_crc(b"IDAT", zlib.compress(png_data(16, 16, 6, 8)))]),
        "png_ihdr_bad_crc.png": (PNG_SIGNATURE + bad_crc(b"IHDR", ok[16:29]) + ok[33:]),
        "png_unknown_critical.png": png(before_data=[chunk(b"ABCD", b"xyz")]),
        "png_unknown_ancillary.png": png(before_data=[chunk(b"abCD", b"xyz")]),
        "png_trailing_small.png": ok + b"trailing bytes after IEND",
        "png_trailing_large.png": ok + bytes(10000),
        "png_big.png": big,
        "png_big_trailing_large.png": big + b"\x00\x00\x00\x18ftypmp42" + bytes(12000),
        "png_big_cut.png": big[:len(big) - 3000],
        "png_cut_in_idat.png": ok[:60],
        "png_no_iend.png": ok[:-12],
        "png_zero_width.png": png(width=0),
        "png_no_idat.png": png(idat=[]),
        "png_bad_zlib.png": png(idat=[chunk(b"IDAT", b"\x78\x9c" + bytes(40))]),
        "png_not_png.png": b"8BPS\0\1" + bytes(40),
        "png_cut_in_idat_crc.png": ok[:-12 - 2],
        "png_cut_in_text_after_data.png": with_text[:-12 - 5],
        "png_text_after_data_no_iend.png": with_text[:-12],
        "png_cut_in_iend.png": ok[:-3],
        "png_iend_bad_crc.png": ok[:-4] + bytes(4),
        "png_plte_bad_crc.png": png(colour=3, depth=1).replace(
            chunk(b"PLTE", bytes(6)), bad_crc(b"PLTE", bytes(6))),
    }


# ---------------------------------------------------------------------------
# JPEG


def segment(marker, body):
    return b"\xff" + bytes([marker]) + struct.pack(">H", len(body) + 2) + body


def flat_jpeg(components, sof=0xC0, adobe=None, width=8, height=8, sampling=None, bits=8,
              before_frame=b""):
    """A JPEG of one 8x8 block per component and MCU, every block flat: a
    DC difference of 0 and an end of block, each a one-bit code of its own
    tiny Huffman table. `sof` picks the frame type; `adobe` adds an APP14
    segment with that colour transform; `sampling` gives the components'
    sampling factors as written in the frame header (the scan still holds
    one block each)."""
    out = b"\xff\xd8"
    if adobe is not None:
        out += segment(0xEE, b"Adobe" + struct.pack(">HHHB", 100, 0, 0, adobe))
    out += segment(0xDB, b"\x00" + bytes([1] * 64))
    out += before_frame
    sampling = sampling or [0x11] * components
    frame = struct.pack(">BHHB", bits, height, width, components)
    frame += b"".join(bytes([i + 1, sampling[i], 0]) for i in range(components))
    out += segment(sof, frame)
    counts = bytes([1] + [0] * 15)
    out += segment(0xC4, b"\x00" + counts + b"\x00")  # DC table 0: symbol 0
    out += segment(0xC4, b"\x10" + counts + b"\x00")  # AC table 0: end of block
    scan = bytes([components]) + b"".join(bytes([i + 1, 0x00]) for i in range(components))
    out += segment(0xDA, scan + b"\x00\x3f\x00")
    mcus = max(((width + 7) // 8) * ((height + 7) // 8), 1)
    bits = "00" * components * mcus
    bits += "1" * (-len(bits) % 8)
    out += bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))
    return out + b"\xff\xd9"


def ppm_image(width, height):
    data = bytearray()
    for y in range(height):
        for x in range(width):
            data += bytes(((x * 7 + y * 3) % 256, (x * y) % 256, (x * 13 + y) % 256))
    return b"P6\n%d %d\n255\n" % (width, height) + bytes(data)


def run(args, stdin=None):
    return subprocess.run(args, input=stdin, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                          check=True).stdout


def jpeg_cases(work):
    source = work / "source.ppm"
    source.write_bytes(ppm_image(48, 40))
    big_source = work / "big.ppm"
    big_data = bytearray(b"P6\n160 120\n255\n")
    big_data += bytes((i * 2654435761 >> 11) & 0xFF for i in range(160 * 120 * 3))
    big_source.write_bytes(bytes(big_data))

    def cjpeg(*options, src=source):
        return run(["cjpeg", *options, str(src)])

    base = cjpeg("-quality", "85")

    def jpegtran(*options):
        return run(["jpegtran", *options], stdin=base)

    big = cjpeg("-quality", "95", src=big_source)
    app1 = segment(0xE1, b"Exif\0\0" + bytes(100))
    return {
        "jpg_baseline.jpg": base,
        "jpg_grayscale.jpg": cjpeg("-grayscale"),
        "jpg_444.jpg": cjpeg("-sample", "1x1"),
        "jpg_progressive.jpg": cjpeg("-progressive"),
        "jpg_restart.jpg": cjpeg("-restart", "1B"),
        "jpg_optimized.jpg": cjpeg("-optimize"),
        "jpg_arithmetic.jpg": cjpeg("-arithmetic"),
        "jpg_arithmetic_progressive.jpg": cjpeg("-arithmetic", "-progressive"),
        "jpg_exif.jpg": base[:2] + app1 + base[2:],
        "jpg_transcoded_arithmetic.jpg": jpegtran("-arithmetic"),
        "jpg_transcoded_progressive_restart.jpg": jpegtran("-progressive", "-restart", "2"),
        "jpg_flat_gray.jpg": flat_jpeg(1),
        "jpg_flat_ycbcr.jpg": flat_jpeg(3),
        "jpg_flat_cmyk.jpg": flat_jpeg(4, adobe=0),
        "jpg_flat_ycck.jpg": flat_jpeg(4, adobe=2),
        "jpg_flat_two_components.jpg": flat_jpeg(2),
        "jpg_flat_sof1.jpg": flat_jpeg(3, sof=0xC1),
        "jpg_flat_sof9.jpg": flat_jpeg(3, sof=0xC9),
        "jpg_flat_lossless.jpg": flat_jpeg(3, sof=0xC3),
        "jpg_trailing_small.jpg": base + b"trailing bytes after EOI",
        "jpg_trailing_large.jpg": base + bytes(10000),
        "jpg_big.jpg": big,
        "jpg_big_video_appended.jpg": big + b"\x00\x00\x00\x18ftypmp42" + bytes(12000),
        "jpg_big_cut.jpg": big[:len(big) - 3000],
        "jpg_no_eoi.jpg": base[:-2],
        "jpg_cut_in_scan.jpg": base[:len(base) * 2 // 3],
        "jpg_cut_in_header.jpg": base[:100],
        "jpg_not_jpeg.jpg": PNG_SIGNATURE + bytes(40),
        "jpg_eoi_half.jpg": base[:-1],
        "jpg_no_eoi_garbage.jpg": base[:-2] + b"garbage",
        "jpg_flat_gray_22.jpg": flat_jpeg(1, sampling=[0x22]),
        "jpg_flat_chroma_22.jpg": flat_jpeg(3, sampling=[0x11, 0x22, 0x11]),
        "jpg_flat_luma_41.jpg": flat_jpeg(3, sampling=[0x41, 0x11, 0x11]),
        "jpg_flat_luma_12.jpg": flat_jpeg(3, sampling=[0x12, 0x11, 0x11]),
        "jpg_flat_12_bit.jpg": flat_jpeg(3, sof=0xC1, bits=12),
        "jpg_flat_dac.jpg": flat_jpeg(3, before_frame=segment(0xCC, b"\x00\x10")),
        "jpg_flat_zero_height.jpg": flat_jpeg(3, height=0),
        "jpg_tables_only.jpg": b"\xff\xd8" + segment(0xE0, b"JFIF\0" + bytes(9)) + b"\xff\xd9",
    }


# ---------------------------------------------------------------------------
# WebP


def riff_size(data):
    return struct.unpack_from("<I", data, 4)[0]


def with_riff_size(data, size):
    return data[:4] + struct.pack("<I", size) + data[8:]


def webp_cases(work):
    source = work / "source.png"
    source.write_bytes(png(24, 20))
    opaque = work / "opaque.png"
    opaque.write_bytes(png(24, 20, colour=2))
    frame2 = work / "frame2.png"
    frame2.write_bytes(png(24, 20, colour=2, depth=16))

    def cwebp(*options, src=opaque):
        out = work / "out.webp"
        run(["cwebp", "-quiet", *options, str(src), "-o", str(out)])
        return out.read_bytes()

    lossy = cwebp("-q", "80")
    animated = work / "animated.webp"
    run(["img2webp", "-loop", "0", "-d", "100", str(opaque), str(frame2),
         "-o", str(animated)])
    return {
        "webp_lossy.webp": lossy,
        "webp_lossless.webp": cwebp("-lossless"),
        "webp_alpha.webp": cwebp("-q", "80", src=source),
        "webp_alpha_lossless.webp": cwebp("-lossless", src=source),
        "webp_exif.webp": cwebp("-q", "80", "-metadata", "all"),
        "webp_animated.webp": animated.read_bytes(),
        "webp_trailing_7.webp": lossy + bytes(7),
        "webp_trailing_large.webp": lossy + bytes(10000),
        "webp_riff_too_big.webp": with_riff_size(lossy, riff_size(lossy) + 100),
        "webp_riff_small.webp": with_riff_size(lossy, riff_size(lossy) - 4),
        "webp_cut.webp": lossy[:len(lossy) // 2],
        "webp_not_webp.webp": b"RIFF" + struct.pack("<I", 30) + b"WAVEfmt " + bytes(22),
    }


# ---------------------------------------------------------------------------
# JSON


def nested(depth, open_, close):
    return open_ * depth + b"1" + close * depth


def json_cases():
    return {
        "json_ok.json": b'{"name": "wall", "size": [1, 2.5, -3e2], "ok": true, "no": null}',
        "json_backslash.json": b'{"texture": "C:\\maps\\wall.png"}',
        "json_backslash_quote.json": b'{"a": "x\\"y"}',
        "json_escapes.json": b'{"a": "\\b\\f\\n\\r\\t\\/\\\\\\u00e9"}',
        "json_bad_unicode_escape.json": b'{"a": "\\u12G4"}',
        "json_extra_brace.json": b'{"a": 1}}',
        "json_text_after.json": b'{"a": 1} and then some words',
        "json_two_documents.json": b'{"a": 1}\n{"b": 2}',
        "json_leading_zeros.json": b'{"a": 007}',
        "json_one_dot.json": b'{"a": 1.}',
        "json_dot_exponent.json": b'[1.e5]',
        "json_exponent_no_digits.json": b'[1e]',
        "json_lone_minus.json": b'[-]',
        "json_lone_minus_top.json": b'-',
        "json_plus.json": b'[+1]',
        "json_leading_dot.json": b'[.5]',
        "json_hex.json": b'[0x10]',
        "json_raw_tab.json": b'{"a": "one\ttwo"}',
        "json_raw_newline.json": b'{"a": "one\ntwo"}',
        "json_raw_control.json": b'{"a": "one\x01two"}',
        "json_control_outside.json": b'{"a":\x01 1}',
        "json_trailing_comma.json": b'{"a": [1, 2,],}',
        "json_double_comma.json": b'[1,, 2]',
        "json_leading_comma.json": b'[, 1]',
        "json_bom.json": b"\xef\xbb\xbf{\"a\": 1}",
        "json_crlf.json": b'{\r\n"a": 1\r\n}',
        "json_scalar.json": b'"just a string"',
        "json_empty.json": b"",
        "json_blank.json": b"  \n ",
        "json_missing_colon.json": b'{"a" 1}',
        "json_missing_comma.json": b'{"a": 1 "b": 2}',
        "json_unquoted_key.json": b'{a: 1}',
        "json_single_quotes.json": b"{'a': 1}",
        "json_bad_literal.json": b'[tru]',
        "json_literal_run_on.json": b'[truefalse]',
        "json_literal_digit.json": b'[true1]',
        "json_nan.json": b'[NaN]',
        "json_comment.json": b'// note\n{"a": 1}',
        "json_unterminated_string.json": b'{"a": "abc}',
        "json_unclosed.json": b'{"a": [1, 2}',
        "json_wrong_close.json": b'[1, 2}',
        "json_invalid_utf8.json": b'{"a": "\xff\xfe"}',
        "json_nul_bytes.json": b'{"a": 1,\0 "b": "x\0y"}',
        "json_carriage_return_in_string.json": b'{"a": "x\ry"}',
        "json_unknown_escape_upper_u.json": b'["\\U0041"]',
        "json_escaped_line_end.json": b'["a\\\nb"]',
        "json_lone_surrogate.json": b'["\\ud800"]',
        "json_huge_exponent.json": b'[1e999]',
        "json_zero_fraction_exponent.json": b'[00.5e05, -.5]',
        "json_minus_dot.json": b'[-.]',
        "json_two_dots.json": b'[1.2.3]',
        "json_exponent_sign_no_digits.json": b'[1e+]',
        "json_true_top.json": b"true",
        "json_identifier_top.json": b"abc",
        "json_value_then_bracket.json": b"[1] ]",
        "json_key_number.json": b"{1: 2}",
        "json_object_double_comma.json": b'{"a": 1,, "b": 2}',
        "json_object_leading_comma.json": b'{,"a": 1}',
        "json_object_missing_value.json": b'{"a":}',
        "json_object_lone_minus.json": b'{"a": -}',
        "json_minus_minus.json": b"[--1]",
        "json_bom_only.json": b"\xef\xbb\xbf",
        "json_two_boms.json": b"\xef\xbb\xbf\xef\xbb\xbf[1]",
        "json_not_utf8_after_document.json": b"[1] \xe9",
        "json_not_utf8_next_line.json": b"[1]\n\xe9",
        "json_no_break_space.json": b"[1,\xc2\xa0 2]",
        "json_nested_600.json": nested(600, b"[", b"]"),
        "json_nested_objects_10000.json": b'{"a":' * 10000 + b"1" + b"}" * 10000,
        "json_nested_arrays_10000.json": nested(10000, b"[", b"]"),
    }


def make_corpus(folder):
    """Writes every case into folder; returns the file names."""
    folder = Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        work = Path(tmp)
        cases = {}
        cases.update(png_cases())
        cases.update(jpeg_cases(work))
        cases.update(webp_cases(work))
        cases.update(json_cases())
    for name, data in cases.items():
        (folder / name).write_bytes(data)
    return list(cases)


if __name__ == "__main__":
    names = make_corpus(sys.argv[1])
    print(f"{len(names)} files written to {sys.argv[1]}")
