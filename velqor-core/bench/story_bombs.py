#!/usr/bin/env python3
"""Writes documents whose header and footer relationships name the same parts many times, to
measure that each part is read, walked and checked once.

    python3 velqor-core/bench/story_bombs.py OUT_DIR

Measure a check with
    /usr/bin/time -f '%e s %M KB' build/velqor-core/check_harness OUT_DIR/<name>.docx --baseline /tmp/out

  headers-main-1000   one paragraph of 100,000 runs in the body, and 1,000 header relationships
                      that all name the main part
  headers-many        300 body paragraphs, two headers and two footers, each part named by
                      hundreds of header and footer relationships (the main part too), as a
                      fuzzer leaves a package
  headers-30000       30,000 header parts, each named by its own relationship and shown by the
                      header reference of its own section: the work per header part must not
                      grow with the number of header parts
"""

import os
import sys
import zipfile

W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
REL_BASE = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
WML = "application/vnd.openxmlformats-officedocument.wordprocessingml."

ROOT_RELS = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
             '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
             '<Relationship Id="rId1" Type="' + REL_BASE + 'officeDocument" '
             'Target="word/document.xml"/></Relationships>')


def content_types(headers, footers):
    overrides = ['<Override PartName="/word/document.xml" ContentType="%sdocument.main+xml"/>'
                 % WML]
    overrides += ['<Override PartName="/word/%s" ContentType="%sheader+xml"/>' % (h, WML)
                  for h in headers]
    overrides += ['<Override PartName="/word/%s" ContentType="%sfooter+xml"/>' % (f, WML)
                  for f in footers]
    return ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
            '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
            '<Default Extension="rels" '
            'ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
            '<Default Extension="xml" ContentType="application/xml"/>' + "".join(overrides) +
            '</Types>')


def part(root, content):
    return ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:%s xmlns:w="%s" '
            'xmlns:r="%s">%s</w:%s>' % (root, W, R, content, root))


def paragraph(text, runs=1):
    return "<w:p>" + "".join("<w:r><w:t>%s</w:t></w:r>" % text for _ in range(runs)) + "</w:p>"


def section_paragraph(text, header_rel):
    return ('<w:p><w:pPr><w:sectPr><w:headerReference w:type="default" r:id="%s"/>'
            '<w:pgSz w:w="11906" w:h="16838"/></w:sectPr></w:pPr><w:r><w:t>%s</w:t></w:r></w:p>'
            % (header_rel, text))


def write_docx(path, body, headers, footers, relationships):
    """`headers`/`footers`: {file name: content}; `relationships`: [(kind, target)]."""
    rels = ['<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
            '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">']
    for n, (kind, target) in enumerate(relationships):
        rels.append('<Relationship Id="rId%d" Type="%s%s" Target="%s"/>'
                    % (n + 10, REL_BASE, kind, target))
    rels.append("</Relationships>")
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        z.writestr("[Content_Types].xml", content_types(headers, footers))
        z.writestr("_rels/.rels", ROOT_RELS)
        z.writestr("word/document.xml", part("document", "<w:body>%s</w:body>" % body))
        z.writestr("word/_rels/document.xml.rels", "".join(rels))
        for name, content in headers.items():
            z.writestr("word/" + name, part("hdr", content))
        for name, content in footers.items():
            z.writestr("word/" + name, part("ftr", content))
    print("%s: %d bytes" % (path, os.path.getsize(path)))


def main():
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    write_docx(os.path.join(out, "headers-main-1000.docx"), paragraph("字", 100000), {}, {},
               [("header", "document.xml")] * 1000)

    body = "".join(paragraph("第%d段正文，投标人名称与联系电话。" % i, 20) for i in range(300))
    headers = {"header%d.xml" % i: paragraph("页眉 %d" % i, 5) * 20 for i in (1, 2)}
    footers = {"footer%d.xml" % i: paragraph("第 1 页", 3) * 20 for i in (1, 2)}
    relationships = []
    for n in range(600):
        relationships += [("header", "header1.xml"), ("footer", "footer%d.xml" % (n % 2 + 1)),
                          ("header", "document.xml"), ("footer", "header2.xml"),
                          ("header", "header2.xml"), ("footer", "document.xml")]
    write_docx(os.path.join(out, "headers-many.docx"), body, headers, footers, relationships)

    count = 30000
    headers = {"header%d.xml" % i: paragraph("第 %d 节页眉" % i) for i in range(count)}
    body = "".join(section_paragraph("第%d节正文。" % i, "rId%d" % (i + 10)) for i in range(count))
    write_docx(os.path.join(out, "headers-30000.docx"), body, headers, {},
               [("header", "header%d.xml" % i) for i in range(count)])


if __name__ == "__main__":
    main()
