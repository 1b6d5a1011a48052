"""Copies the page as the site serves it: without its comments and indentation, which are
for the page's readers (a third of its download once compressed), and otherwise the same.

  python3 minify_page.py PAGE OUT

Left out: HTML comments, lines that are only a // comment, /* */ comments (the style
sheet's), and the spaces that start a line. The page must keep to that: no line of a
string or template literal starts inside one of those.
"""
import re
import sys


def main():
    page, out = sys.argv[1:3]
    with open(page, encoding='utf-8') as f:
        text = f.read()
    text = re.sub(r'<!--.*?-->\n?', '', text, flags=re.S)
    text = re.sub(r'/\*.*?\*/', '', text, flags=re.S)
    text = re.sub(r'^[ \t]*//.*\n', '', text, flags=re.M)
    text = re.sub(r'^[ \t]+', '', text, flags=re.M)
    text = re.sub(r'\n{2,}', '\n', text)
    with open(out, 'w', encoding='utf-8') as f:
        f.write(text)


if __name__ == '__main__':
    main()
