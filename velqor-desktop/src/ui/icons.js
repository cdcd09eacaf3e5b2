// The page's two markup primitives, imported by every other page script: the HTML escape that
// every inserted text goes through, and the outline icons on a 24 x 24 grid, stroked in the
// current text colour so they follow the theme of whatever button holds them.
(function () {
  'use strict';

  var PATHS = {
    // Text styles
    'bold': 'M7 5h6a3.5 3.5 0 0 1 0 7H7zM7 12h7a3.5 3.5 0 0 1 0 7H7z',
    'italic': 'M10 5h8M6 19h8M14 5l-4 14',
    'underline': 'M7 4v7a5 5 0 0 0 10 0V4M5 20h14',
    'strikethrough': 'M5 12h14M16 7.5C15.5 5.5 14 5 12 5c-2.5 0-4 1.3-4 3s1.5 2.5 4 3M8 16.5c.5 2 2 2.5 4 2.5 2.5 0 4-1.2 4-3',
    'highlighter': 'M14 4l6 6-8 8H8v-4zM8 18l-3 3h6M11 7l6 6',
    'font-color': 'M7 16l5-12 5 12M9 11.5h6M4 20h16',
    'eye-slash': 'M3 12s3.5-6 9-6 9 6 9 6-3.5 6-9 6-9-6-9-6zM12 9.5a2.5 2.5 0 1 0 0 5 2.5 2.5 0 0 0 0-5zM4 4l16 16',
    'text-width': 'M4 5h16M4 9h16M5 16h14M8 13l-3 3 3 3M16 13l3 3-3 3',
    'superscript': 'M4 8l8 10M12 8L4 18M15 4.5a2 2 0 0 1 4 .5c0 1.5-4 3-4 5h4',
    'arrows-horizontal': 'M3 12h18M7 8l-4 4 4 4M17 8l4 4-4 4',
    // Paragraph
    'indent': 'M4 5h16M11 10h9M11 14h9M4 19h16M4 9l3 3-3 3',
    'lines': 'M4 7h16M4 12h16M4 17h16',
    'align-left': 'M4 6h16M4 10h10M4 14h16M4 18h10',
    'align-center': 'M4 6h16M7 10h10M4 14h16M7 18h10',
    'align-right': 'M4 6h16M10 10h10M4 14h16M10 18h10',
    'align-justify': 'M4 6h16M4 10h16M4 14h16M4 18h16',
    // Structure
    'hashtag': 'M9 4L7 20M17 4l-2 16M4 9h16M4 15h16',
    'list-ul': 'M9 6h11M9 12h11M9 18h11M4.5 6h.5M4.5 12h.5M4.5 18h.5',
    'list-ol': 'M10 6h10M10 12h10M10 18h10M4 5l1.5-1v5M4 14.5a1.5 1.5 0 0 1 3 0c0 1.5-3 2-3 3.5h3',
    'file': 'M6 3h8l4 4v14H6zM14 3v4h4',
    'quote': 'M5 17c2 0 4-1.5 4-4.5V8H5v4.5h4M15 17c2 0 4-1.5 4-4.5V8h-4v4.5h4',
    'stamp': 'M10 4h4v7h-4zM8 11h8l1 4H7zM5 15h14v3H5zM5 20h14',
    // Tables and pictures
    'arrows-to-line': 'M3 4v16M21 4v16M7 12h10M10 9l-3 3 3 3M14 9l3 3-3 3',
    'fill': 'M4 11l7-7 7 7-7 7zM4 11h14M19 15s2 2.5 2 4a2 2 0 0 1-4 0c0-1.5 2-4 2-4z',
    'half-circle': 'M12 4a8 8 0 1 0 0 16 8 8 0 0 0 0-16zM12 4v16M12 8h6M12 12h8M12 16h6',
    'image': 'M4 5h16v14H4zM4 16l5-5 4 4 2-2 5 5M15.5 8.5a1 1 0 1 0 0 2 1 1 0 0 0 0-2z',
    // Identity
    'compare': 'M6 3v18M18 3v18M9 8h6M13 6l2 2-2 2M15 16H9M11 14l-2 2 2 2',
    'comment': 'M4 5h16v11H9l-5 4zM8 10.5h.5M12 10.5h.5M16 10.5h.5',
    'info': 'M12 3a9 9 0 1 0 0 18 9 9 0 0 0 0-18zM12 11v6M12 7.5v.5',
    'camera': 'M3 8h4l2-3h6l2 3h4v11H3zM12 10a3.5 3.5 0 1 0 0 7 3.5 3.5 0 0 0 0-7z',
    'link': 'M10 14a4 4 0 0 0 5.7 0l3-3a4 4 0 0 0-5.7-5.7l-1 1M14 10a4 4 0 0 0-5.7 0l-3 3a4 4 0 0 0 5.7 5.7l1-1',
    'fingerprint': 'M7 6.5A7 7 0 0 1 19 11v2M5 10.5V13a7 7 0 0 0 2 5M12 8a4 4 0 0 1 4 4v2a8 8 0 0 1-1.5 5M8 12a4 4 0 0 1 4-4M8 12v2a6 6 0 0 0 2 4.5M12 12v2.5a7 7 0 0 1-1 3.5',
    'id-card': 'M3 5h18v14H3zM9 9.5a2 2 0 1 0 0 .1M6 16c0-2 1.5-3 3-3s3 1 3 3M14 9h4M14 13h4',
    'barcode': 'M4 5v14M7 5v14M10 5v14M14 5v14M16 5v14M20 5v14',
    'question': 'M12 3a9 9 0 1 0 0 18 9 9 0 0 0 0-18zM9.5 9.5a2.5 2.5 0 1 1 3.5 2.3c-.7.3-1 .9-1 1.7v.5M12 17v.5',
    // Page and results
    'folder': 'M3 6h6l2 2h10v11H3z',
    'word': 'M6 3h8l4 4v14H6zM14 3v4h4M8.5 11l1.5 6 2-4.5 2 4.5 1.5-6',
    'excel': 'M6 3h8l4 4v14H6zM14 3v4h4M9 11l6 6M15 11l-6 6',
    'chevron': 'M9 5l7 7-7 7',
    'reveal': 'M3 6h6l2 2h10v11H3zM12 17v-6M9 13.5l3-3 3 3',
    'docx': 'M6 3h8l4 4v14H6zM14 3v4h4M9 12h6M9 16h6',
    'close': 'M6 6l12 12M18 6L6 18',
    'copy': 'M9 9h11v11H9zM5 15H4V4h11v1',
    // Kept for the set's completeness
    'play': 'M7 4l13 8-13 8z',
    'stop': 'M6 6h12v12H6z',
    'check': 'M4 12l5 5 11-11',
    'warn': 'M12 3L2 20h20zM12 9v5M12 17v.5',
    'save': 'M4 4h13l3 3v13H4zM8 4v5h8V4M8 20v-6h8v6',
    'open': 'M3 6h6l2 2h8v3M3 19l3-8h16l-3 8H3zM3 6v13',
    'trash': 'M4 7h16M9 7V4h6v3M6 7l1 13h10l1-13M10 11v6M14 11v6'
  };

  var SVG_OPEN = '<svg class="icon" viewBox="0 0 24 24" aria-hidden="true" focusable="false" ' +
    'fill="none" stroke="currentColor" stroke-width="1.6" stroke-linecap="round" ' +
    'stroke-linejoin="round">';

  function icon(name) {
    var d = Object.prototype.hasOwnProperty.call(PATHS, name) ? PATHS[name] : null;
    var inner = d === null ? '<rect x="5" y="5" width="14" height="14" rx="2"/>'
      : '<path d="' + d + '"/>';
    return SVG_OPEN + inner + '</svg>';
  }

  // None becomes empty; & < > " ' become entities, so a text is safe in content and attributes.
  function esc(value) {
    if (value === null || value === undefined) return '';
    return String(value).replace(/[&<>"']/g, function (c) {
      return { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' }[c];
    });
  }

  var VelqorIcons = { icon: icon, names: Object.keys(PATHS), esc: esc };
  globalThis.VelqorIcons = VelqorIcons;
  if (typeof module !== 'undefined' && module.exports) module.exports = VelqorIcons;
})();
