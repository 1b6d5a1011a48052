"""Copies the page as the site serves it: without its comments and indentation, which are
for the page's readers (a third of its download once compressed), and otherwise the same.

  python3 minify_page.py PAGE OUT [SHADERS_H]

Left out: HTML comments, lines that are only a // comment, /* */ comments (the style
sheet's), and the spaces that start a line. The page must keep to that: no line of a
string or template literal starts inside one of those.

With SHADERS_H (the renderer's shader sources, platform/gl/shaders.h), the word
PIECES_SHADER_SOURCES in the page becomes an object of those of its strings the page names
({"kUiVertex": "#version 300 es\\n...", ...}): the page builds the renderer's programs from
the same text the program does.
"""
import json
import re
import sys


def shader_sources(header):
    """The header's `inline constexpr const char* kName = ...;` strings: raw literals
    R"(...)" and plain ones with \\n, \\" and \\\\ escapes."""
    with open(header, encoding='utf-8') as f:
        text = f.read()
    sources = {}
    for m in re.finditer(r'inline constexpr const char\* (k\w+) =\s*'
                         r'(?:R"\((.*?)\)"|"((?:[^"\\]|\\.)*)");', text, flags=re.S):
        name, raw, plain = m.groups()
        if raw is None:
            escapes = {'n': '\n', '"': '"', '\\': '\\'}
            raw = re.sub(r'\\(.)', lambda e: escapes[e.group(1)], plain)
        sources[name] = raw
    if not sources:
        sys.exit(f'{header}: no shader sources found')
    return sources


def main():
    page, out = sys.argv[1:3]
    with open(page, encoding='utf-8') as f:
        text = f.read()
    text = re.sub(r'<!--.*?-->\n?', '', text, flags=re.S)
    text = re.sub(r'/\*.*?\*/', '', text, flags=re.S)
    text = re.sub(r'^[ \t]*//.*\n', '', text, flags=re.M)
    text = re.sub(r'^[ \t]+', '', text, flags=re.M)
    text = re.sub(r'\n{2,}', '\n', text)
    if len(sys.argv) > 3:
        if 'PIECES_SHADER_SOURCES' not in text:
            sys.exit(f'{page}: PIECES_SHADER_SOURCES is not in the page')
        # One line of JSON, put in after the rest is minified: nothing in it is taken away.
        used = {name: source for name, source in shader_sources(sys.argv[3]).items()
                if name in text}
        sources = json.dumps(used, separators=(',', ':'))
        text = text.replace('PIECES_SHADER_SOURCES', sources)
    with open(out, 'w', encoding='utf-8') as f:
        f.write(text)


if __name__ == '__main__':
    main()
