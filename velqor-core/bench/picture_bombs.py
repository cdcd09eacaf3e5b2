#!/usr/bin/env python3
"""Writes the picture-bomb documents that measure how much work a few bytes can buy.

    python3 velqor-core/bench/picture_bombs.py OUT_DIR [KIND...]

(only the named kinds, such as jpeg-progressive, when any are given)

Each document holds one kind of picture, once or in many distinct copies (each copy differs in a
palette or colour byte, so that no two are the same bytes). Measure a check with
    /usr/bin/time -v build/velqor-core/check_harness OUT_DIR/<name>.docx --baseline /tmp/out
and read "Elapsed (wall clock) time" and "Maximum resident set size".

  gif-canvas-1, -50   a 52-byte GIF whose logical screen and frame offset make an 8273 × 16388
                      canvas around a one-pixel frame
  gif-grey-1, -5      a grey-ramp GIF of 65535 × 65535 whose LZW data really holds every pixel
  png-flat-1, -10     an RGB PNG of one colour, 13377 × 13377
  png-grey-1, -10     the same in mid-grey: no early verdict, every row decoded and classified
  tiff-strips-1       an RGB TIFF whose 13,377 one-row strips all point at one stored row
  jpeg-claim-1, -10   a baseline 4:2:0 JPEG claiming 13376 × 13376 whose few bytes of scan data
                      decode every block from the zero bits after its end marker (mid-grey)
  jpeg-progressive-1, -11
                      a progressive 4:4:4 JPEG of 13376 × 13376 with 100 scans (one DC scan, then
                      end-of-band runs), each scan's blocks decoded from the zero bits before the
                      next marker: all coefficients must be held until the last scan
  jpeg-scans-10-1, -100-1, -10-8, -100-8
                      the progressive JPEG above at 6680 × 6680 (the largest held), with 10 or 100
                      scans, once or in 8 copies, its zero bits decoding as coefficients (63
                      symbols a block): past its data, a scan decodes nothing but its first block
  jpeg-repeated-1     a baseline 4:4:4 JPEG of 6680 × 6680 whose one scan without data comes 100
                      times (zero bits as coefficients): the second makes the decoder store every
                      block
  jpeg-no-data-1, -11 a baseline 4:2:0 JPEG of 13370 × 13370 (just under the pixel limit) whose one
                      scan has no data (zero bits as coefficients): every row is still produced
                      (mid-grey past the first MCU) and judged
  png-interlaced-1    an interlaced RGBA PNG of 13377 × 13377 (black): all rows must be held
                      until the last pass
  png-small-1000, -2400
                      colour PNGs of 16 × 16
  png-exif-text-1000, -2400
                      the same, each with four zTXt chunks of the keyword "exif" inflating to just
                      under 1 MiB (what one picture's text may inflate to is 4 MiB)
  png-exif-text-five-1
                      one such PNG with five of those chunks
  jpeg-exif-tags-1, -8 a grey 16 × 16 JPEG whose EXIF (in APP1 segments) holds the nine tags the
                      checks read, each as bytes naming one value of 60,000,000 bytes
  exif-after-text-22, exif-before-text-22
                      20 of those PNGs (the first 16 spend a document's budget for inflated text),
                      after or before two pictures whose small EXIF names an author: a 16 × 16
                      JPEG whose EXIF block names Artist=Zhang San Engineering Co and a 16 × 16
                      PNG whose eXIf chunk names Artist=Li Si
  jpeg-thin-500, jpeg-wide-500, jpeg-wide64-500
                      baseline 4:2:0 JPEGs of 1 × 65535, 65535 × 1 and 65535 × 64, every block
                      holding one coefficient (a photograph's work for every block; grey, so no
                      early verdict), each charged as 64 × 65535: some 430 fit the budget
  png-thin-1          one grey RGB PNG of 1 × 27,000,000 (charged 64 pixels a row: almost the
                      whole budget)
  photos-300          300 distinct colour photographs of 1600 × 1200 (a real bid's order of size)
"""

import os
import struct
import sys
import zipfile
import zlib

SIDE = 13377


def gif_canvas(variant):
    palette = bytes([255, 0, variant % 256, 0, 255, 0])  # two colours
    gif = b"GIF89a" + struct.pack("<HHBBB", 8273, 1, 0x80, 0, 0) + palette
    gif += b"," + struct.pack("<HHHHB", 0, 16387, 1, 1, 0)  # 1 × 1 frame at row 16387
    gif += bytes([2, 2, 0x4C, 0x01, 0])  # LZW: clear, 0, end
    gif += b";"
    return gif.ljust(52, b"\0") if len(gif) < 52 else gif


def lzw_run(pixels, min_code_size=2):
    """LZW data for `pixels` copies of index 0: each code is the longest run the decoder's table
    holds, the table grown one longer run a code and then kept full (no clear code), as GIF
    allows. The code width follows giflib's decoder, which widens once the codes read since the
    clear pass the width's range."""
    clear = 1 << min_code_size
    end = clear + 1
    out = bytearray()
    acc = 0
    bits = 0
    width = min_code_size + 1
    running = end + 1

    def put(code):
        nonlocal acc, bits, width, running
        acc |= code << bits
        bits += width
        while bits >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            bits -= 8
        if code not in (clear, end) and running < 4097:
            running += 1
            if running > (1 << width) and width < 12:
                width += 1

    put(clear)
    longest_code, longest = 0, 1
    put(0)
    left = pixels - 1
    last_len = 1
    step = 1
    while left > 0:
        step += 1
        code, length = (longest_code, longest) if longest <= left else (0, 1)
        entry = clear + step  # the entry the decoder adds on reading this code
        put(code)
        left -= length
        if entry <= 4095 and last_len + 1 > longest:
            longest_code, longest = entry, last_len + 1
        last_len = length
    put(end)
    if bits:
        out.append(acc & 0xFF)
    blocks = bytearray([min_code_size])
    for i in range(0, len(out), 255):
        chunk = out[i:i + 255]
        blocks += bytes([len(chunk)]) + chunk
    return bytes(blocks) + b"\0"


def gif_grey(variant):
    side = 65535
    palette = bytes([0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3])  # the grey ramp of 4 entries
    gif = b"GIF89a" + struct.pack("<HHBBB", side, side, 0x81, variant % 256, 0) + palette
    gif += b"," + struct.pack("<HHHHB", 0, 0, side, side, 0)
    gif += lzw_run(side * side)
    return gif + b";"


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png_of_rows(row, text=b""):
    compressor = zlib.compressobj(9)
    data = b"".join(compressor.compress(row) for _ in range(SIDE)) + compressor.flush()
    ihdr = struct.pack(">IIBBBBB", SIDE, SIDE, 8, 2, 0, 0, 0)
    extra = png_chunk(b"tEXt", b"v\0" + text) if text else b""
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", ihdr) + extra + png_chunk(b"IDAT", data) +
            png_chunk(b"IEND", b""))


def png_flat(variant):
    return png_of_rows(b"\0" + bytes([200, 30, variant % 256]) * SIDE)


_grey_png = []


def png_grey(variant):
    # One compression, the copies told apart by a text chunk.
    if not _grey_png:
        _grey_png.append(png_of_rows(b"\0" + bytes([128, 128, 128]) * SIDE, b"0"))
    base = _grey_png[0]
    return base[:33] + png_chunk(b"tEXt", b"v\0" + str(variant).encode()) + base[33 + 15:]


_exif_text_chunk = []


def png_small(variant, text_chunks=0):
    """A colour 16 × 16 PNG, its copies told apart by a text chunk, with `text_chunks` zTXt chunks
    of the keyword "exif" before its image data, each inflating to just under 1 MiB."""
    if not _exif_text_chunk:
        _exif_text_chunk.append(
            png_chunk(b"zTXt", b"exif\0\0" + zlib.compress(b"x" * (1048576 - 1), 9)))
    row = b"\0" + bytes([200, 40, 40]) * 16
    ihdr = struct.pack(">IIBBBBB", 16, 16, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", ihdr) +
            png_chunk(b"tEXt", b"v\0" + str(variant).encode()) + _exif_text_chunk[0] * text_chunks +
            png_chunk(b"IDAT", zlib.compress(row * 16, 9)) + png_chunk(b"IEND", b""))


def exif_artist(artist):
    """A little-endian TIFF-structured block whose IFD0 holds Artist (ASCII)."""
    value = artist + b"\0"
    return (b"II*\0" + struct.pack("<IH", 8, 1) +
            struct.pack("<HHII", 0x013B, 2, len(value), 8 + 2 + 12 + 4) + struct.pack("<I", 0) +
            value)


def author_jpeg():
    """A 16 × 16 baseline JPEG with an APP1 EXIF segment naming its author."""
    payload = b"Exif\0\0" + exif_artist(b"Zhang San Engineering Co")
    jpeg = jpeg_one_coefficient(0, 16, 16)
    return jpeg[:2] + b"\xFF\xE1" + struct.pack(">H", len(payload) + 2) + payload + jpeg[2:]


def author_png():
    """A colour 16 × 16 PNG whose eXIf chunk names its author."""
    png = png_small("author")
    return png[:33] + png_chunk(b"eXIf", exif_artist(b"Li Si")) + png[33:]


def jpeg_exif_tags(variant, size=60000000):
    tags = (0x010F, 0x0110, 0x0131, 0x013B, 0x8298, 0x013C, 0x8825, 0x0128, 0x011A)
    value_at = 8 + 2 + 12 * len(tags) + 4
    block = b"II*\0" + struct.pack("<IH", 8, len(tags))
    for tag in tags:
        block += struct.pack("<HHII", tag, 7, size, value_at)
    block += struct.pack("<I", 0) + b"a" * size
    segments = b"".join(
        b"\xFF\xE1" + struct.pack(">H", len(piece) + 8) + b"Exif\0\0" + piece
        for piece in (block[at:at + 65000] for at in range(0, len(block), 65000)))
    jpeg = jpeg_one_coefficient(variant, 16, 16)
    return jpeg[:2] + segments + jpeg[2:]


def exif_text_and_authors(texts_first):
    texts = [(png_small(v, 4), "png") for v in range(20)]
    authors = [(author_jpeg(), "jpeg"), (author_png(), "png")]
    return texts + authors if texts_first else authors + texts


def tiff_strips(variant):
    row = bytes([200, 30, variant % 256]) * SIDE
    entries = 9
    ifd_size = 2 + entries * 12 + 4
    offsets_at = 8 + ifd_size
    counts_at = offsets_at + 4 * SIDE
    bits_at = counts_at + 4 * SIDE
    row_at = bits_at + 6

    def entry(tag, kind, count, value):
        return struct.pack("<HHI", tag, kind, count) + value

    ifd = struct.pack("<H", entries)
    ifd += entry(256, 4, 1, struct.pack("<I", SIDE))
    ifd += entry(257, 4, 1, struct.pack("<I", SIDE))
    ifd += entry(258, 3, 3, struct.pack("<I", bits_at))
    ifd += entry(259, 3, 1, struct.pack("<HH", 1, 0))
    ifd += entry(262, 3, 1, struct.pack("<HH", 2, 0))
    ifd += entry(273, 4, SIDE, struct.pack("<I", offsets_at))
    ifd += entry(277, 3, 1, struct.pack("<HH", 3, 0))
    ifd += entry(278, 4, 1, struct.pack("<I", 1))
    ifd += entry(279, 4, SIDE, struct.pack("<I", counts_at))
    ifd += struct.pack("<I", 0)
    body = b"II*\0" + struct.pack("<I", 8) + ifd
    body += struct.pack("<I", row_at) * SIDE + struct.pack("<I", len(row)) * SIDE
    body += struct.pack("<HHH", 8, 8, 8) + row
    return body


def jpeg_claim(variant):
    def segment(marker, payload):
        return bytes([0xFF, marker]) + struct.pack(">H", len(payload) + 2) + payload

    quant = bytes([0]) + bytes([1 + variant % 255] * 64)
    side = SIDE - 1  # 13377 needs more 8 × 8 blocks than one component may hold
    frame = struct.pack(">BHHB", 8, side, side, 3) + bytes([1, 0x22, 0, 2, 0x11, 0, 3, 0x11, 0])
    # One code of length 1 in each table: DC difference 0 and AC end-of-block, both the bit 0.
    dc = bytes([0x00, 1] + [0] * 15 + [0])
    ac = bytes([0x10, 1] + [0] * 15 + [0])
    scan = bytes([3, 1, 0x00, 2, 0x00, 3, 0x00, 0, 63, 0])
    return (b"\xFF\xD8" + segment(0xDB, quant) + segment(0xC0, frame) + segment(0xC4, dc + ac) +
            segment(0xDA, scan) + b"\0" * 16 + b"\xFF\xD9")


def jpeg_progressive(variant, side=SIDE - 1, scans=100, ac_symbol=0xE0):
    def segment(marker, payload):
        return bytes([0xFF, marker]) + struct.pack(">H", len(payload) + 2) + payload

    quant = bytes([0]) + bytes([1 + variant % 255] * 64)
    frame = struct.pack(">BHHB", 8, side, side, 3) + bytes([1, 0x11, 0, 2, 0x11, 0, 3, 0x11, 0])
    # One code of length 1 in each table: DC difference 0, and AC end-of-band run 2^14 (symbol
    # 0xE0, its 14 extra bits 0).
    dc = bytes([0x00, 1] + [0] * 15 + [0])
    ac = bytes([0x10, 1] + [0] * 15 + [ac_symbol])
    out = b"\xFF\xD8" + segment(0xDB, quant) + segment(0xC2, frame) + segment(0xC4, dc + ac)
    out += segment(0xDA, bytes([3, 1, 0x00, 2, 0x00, 3, 0x00, 0, 0, 0]))  # DC, all components
    for n in range(scans - 1):
        out += segment(0xDA, bytes([1, 1 + n % 3, 0x00, 1, 63, 0]))  # AC 1..63, one component
    return out + b"\xFF\xD9"


def jpeg_scans(scans):
    # The zero bits of the AC scans decode as a coefficient: 63 symbols a block.
    return lambda variant: jpeg_progressive(variant, 6680, scans, 0x01)


def jpeg_baseline(variant, side, sampling, scans):
    def segment(marker, payload):
        return bytes([0xFF, marker]) + struct.pack(">H", len(payload) + 2) + payload

    quant = bytes([0]) + bytes([1 + variant % 255] * 64)
    frame = struct.pack(">BHHB", 8, side, side, 3) + bytes([1, sampling, 0, 2, 0x11, 0, 3, 0x11, 0])
    # The bit 0 is DC difference 0, or AC coefficient -1 (with its value bit): 63 symbols a block.
    dc = bytes([0x00, 1] + [0] * 15 + [0])
    ac = bytes([0x10, 1] + [0] * 15 + [1])
    out = b"\xFF\xD8" + segment(0xDB, quant) + segment(0xC0, frame) + segment(0xC4, dc + ac)
    out += segment(0xDA, bytes([3, 1, 0x00, 2, 0x00, 3, 0x00, 0, 63, 0])) * scans
    return out + b"\xFF\xD9"


def jpeg_one_coefficient(variant, width, height):
    def segment(marker, payload):
        return bytes([0xFF, marker]) + struct.pack(">H", len(payload) + 2) + payload

    # The copies differ in a comment, so that their pixels are the same grey.
    quant = bytes([0]) + bytes([1] * 64)
    frame = struct.pack(">BHHB", 8, height, width, 3) + bytes([1, 0x22, 0, 2, 0x11, 0, 3, 0x11, 0])
    # DC table: the bit 0 is difference 0. AC tables: 0 is run 0 size 1, 10 the end of the block.
    dc = bytes([0x00, 1] + [0] * 15 + [0])
    ac = bytes([0x10, 1, 1] + [0] * 14 + [1, 0])
    out = b"\xFF\xD8" + segment(0xFE, str(variant).encode()) + segment(0xDB, quant)
    out += segment(0xC0, frame) + segment(0xC4, dc + ac)
    out += segment(0xDA, bytes([3, 1, 0x00, 2, 0x00, 3, 0x00, 0, 63, 0]))
    # Each block: DC 0, AC 0 and its value bit 1, then 10: the bits 00110, eight blocks in 5 bytes.
    blocks = ((width + 15) // 16) * ((height + 15) // 16) * 6
    out += b"\x31\x8C\x63\x18\xC6" * ((blocks + 7) // 8)
    return out + b"\xFF\xD9"


def png_thin(variant, height=27000000):
    compressor = zlib.compressobj(9)
    row = b"\0" + bytes([128, 128, 128])
    chunk = row * 65536
    data = [compressor.compress(chunk) for _ in range(height // 65536)]
    data.append(compressor.compress(row * (height % 65536)))
    data.append(compressor.flush())
    ihdr = struct.pack(">IIBBBBB", 1, height, 8, 2, 0, 0, 0)
    text = png_chunk(b"tEXt", b"v\0" + str(variant).encode())
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", ihdr) + text +
            png_chunk(b"IDAT", b"".join(data)) + png_chunk(b"IEND", b""))


def png_interlaced(variant):
    width = height = SIDE
    # Adam7: (first row, first column, row step, column step) of each pass.
    passes = [(0, 0, 8, 8), (0, 4, 8, 8), (4, 0, 8, 4), (0, 2, 4, 4), (2, 0, 4, 2), (0, 1, 2, 2),
              (1, 0, 2, 1)]
    compressor = zlib.compressobj(9)
    data = []
    for row0, col0, row_step, col_step in passes:
        columns = (width - col0 + col_step - 1) // col_step
        rows = (height - row0 + row_step - 1) // row_step
        if columns == 0 or rows == 0:
            continue
        row = b"\0" + b"\0" * (4 * columns)
        data.append(compressor.compress(row * rows))
    data.append(compressor.flush())
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 1)
    text = png_chunk(b"tEXt", b"v\0" + str(variant).encode())
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", ihdr) + text +
            png_chunk(b"IDAT", b"".join(data)) + png_chunk(b"IEND", b""))


def photo(variant, width=1600, height=1200):
    """A colour photograph's worth of pixels as a baseline JPEG, written with the reference encoder
    when it is there (python3 cannot encode JPEG on its own), else as a PNG."""
    try:
        import subprocess
        ppm = b"P6 %d %d 255\n" % (width, height)
        row = bytearray()
        for x in range(width):
            row += bytes([(x * 7 + variant) % 256, (x * 3) % 256, (variant * 13) % 256])
        body = bytearray()
        for y in range(height):
            body += row[y % 97 * 3:] + row[:y % 97 * 3]
        out = subprocess.run(["cjpeg", "-quality", "85"], input=ppm + bytes(body),
                             capture_output=True, check=True).stdout
        return out, "jpeg"
    except (OSError, subprocess.CalledProcessError):
        raise SystemExit("photos-300 needs cjpeg (Debian package libjpeg-turbo-progs)")


CONTENT_TYPES = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">
<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>
<Default Extension="xml" ContentType="application/xml"/>
<Default Extension="png" ContentType="image/png"/>
<Default Extension="gif" ContentType="image/gif"/>
<Default Extension="tiff" ContentType="image/tiff"/>
<Default Extension="jpeg" ContentType="image/jpeg"/>
<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>
</Types>"""

ROOT_RELS = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>
</Relationships>"""

PICTURE = """<w:p><w:r><w:drawing><wp:inline><wp:extent cx="914400" cy="914400"/><wp:docPr id="{n}" name="p{n}"/>
<a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/picture"><pic:pic>
<pic:nvPicPr><pic:cNvPr id="{n}" name="p{n}"/><pic:cNvPicPr/></pic:nvPicPr>
<pic:blipFill><a:blip r:embed="rIdP{n}"/></pic:blipFill><pic:spPr/></pic:pic></a:graphicData></a:graphic>
</wp:inline></w:drawing></w:r></w:p>"""


def write_docx(path, pictures, extension):
    """`extension` is that of every picture, or a list of each one's."""
    extensions = extension if isinstance(extension, list) else [extension] * len(pictures)
    body = "".join(PICTURE.format(n=i + 1) for i in range(len(pictures)))
    document = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
                '<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" '
                'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" '
                'xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing" '
                'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" '
                'xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture">'
                '<w:body><w:p><w:r><w:t>图片</w:t></w:r></w:p>' + body + '</w:body></w:document>')
    rels = ['<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
            '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">']
    for i in range(len(pictures)):
        rels.append('<Relationship Id="rIdP%d" Type="http://schemas.openxmlformats.org/'
                    'officeDocument/2006/relationships/image" Target="media/p%d.%s"/>'
                    % (i + 1, i + 1, extensions[i]))
    rels.append("</Relationships>")
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        z.writestr("[Content_Types].xml", CONTENT_TYPES)
        z.writestr("_rels/.rels", ROOT_RELS)
        z.writestr("word/document.xml", document)
        z.writestr("word/_rels/document.xml.rels", "".join(rels))
        for i, data in enumerate(pictures):
            z.writestr("word/media/p%d.%s" % (i + 1, extensions[i]), data)


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    out = sys.argv[1]
    wanted = set(sys.argv[2:])
    os.makedirs(out, exist_ok=True)
    kinds = [
        ("gif-canvas", gif_canvas, "gif", (1, 50)),
        ("gif-grey", gif_grey, "gif", (1, 5)),
        ("png-flat", png_flat, "png", (1, 10)),
        ("png-grey", png_grey, "png", (1, 10)),
        ("tiff-strips", tiff_strips, "tiff", (1,)),
        ("jpeg-claim", jpeg_claim, "jpeg", (1, 10)),
        ("jpeg-progressive", jpeg_progressive, "jpeg", (1, 11)),
        ("jpeg-scans-10", jpeg_scans(10), "jpeg", (1, 8)),
        ("jpeg-scans-100", jpeg_scans(100), "jpeg", (1, 8)),
        ("jpeg-repeated", lambda v: jpeg_baseline(v, 6680, 0x11, 100), "jpeg", (1,)),
        ("jpeg-no-data", lambda v: jpeg_baseline(v, 13370, 0x22, 1), "jpeg", (1, 11)),
        ("png-interlaced", png_interlaced, "png", (1,)),
        ("jpeg-thin", lambda v: jpeg_one_coefficient(v, 1, 65535), "jpeg", (500,)),
        ("jpeg-wide", lambda v: jpeg_one_coefficient(v, 65535, 1), "jpeg", (500,)),
        ("jpeg-wide64", lambda v: jpeg_one_coefficient(v, 65535, 64), "jpeg", (500,)),
        ("png-thin", png_thin, "png", (1,)),
        ("png-small", png_small, "png", (1000, 2400)),
        ("png-exif-text", lambda v: png_small(v, 4), "png", (1000, 2400)),
        ("png-exif-text-five", lambda v: png_small(v, 5), "png", (1,)),
        ("jpeg-exif-tags", jpeg_exif_tags, "jpeg", (1, 8)),
    ]
    for name, make, extension, counts in kinds:
        if wanted and name not in wanted:
            continue
        cache = {}
        for count in counts:
            pictures = []
            for variant in range(count):
                if variant not in cache:
                    cache[variant] = make(variant)
                pictures.append(cache[variant])
            path = os.path.join(out, "%s-%d.docx" % (name, count))
            write_docx(path, pictures, extension)
            print("%s: %d bytes, picture %d bytes" % (path, os.path.getsize(path), len(pictures[0])))
    for name, texts_first in (("exif-after-text", True), ("exif-before-text", False)):
        if wanted and name not in wanted:
            continue
        pictures = exif_text_and_authors(texts_first)
        path = os.path.join(out, "%s-%d.docx" % (name, len(pictures)))
        write_docx(path, [p for p, _ in pictures], [e for _, e in pictures])
        print("%s: %d bytes" % (path, os.path.getsize(path)))
    if wanted and "photos" not in wanted:
        return
    photos = [photo(v)[0] for v in range(300)]
    path = os.path.join(out, "photos-300.docx")
    write_docx(path, photos, "jpeg")
    print("%s: %d bytes" % (path, os.path.getsize(path)))


if __name__ == "__main__":
    main()
