"""What the level generators of scripts/content/ share: the files they write (written, or
compared with --check), the measuring of levels with `pieces lint --rate` (the game's own
rules, in C++: the bolt sort solver, the players of the hex games, the solvers of the small
games), the build order of every game's levels, and their tables in docs/levels.md.

A generator makes its candidate levels, has `pieces lint --rate` measure them in a scratch
copy of the content folder, keeps the ones that fit its difficulty curve, and measures the
kept levels once more as they will be committed: those figures are the tables of
docs/levels.md. The same seed gives the same files, byte for byte.
"""
import json, os, shutil, subprocess, sys, tempfile
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
ROOT = REPO / 'content'
DOC = REPO / 'docs' / 'levels.md'


def number(x):
    return '%g' % x


class Output:
    """The files a generator makes, by path, with their text."""

    def __init__(self):
        self.files = {}

    def write(self, path, data):
        self.files[Path(path)] = json.dumps(data, indent=1) + '\n'

    def text(self, path, text):
        self.files[Path(path)] = text

    def finish(self, argv, doc):
        """Writes the files, or with --check names every one that differs; the exit code."""
        if argv[1:2] == ['--check']:
            stale = [p for p, text in self.files.items() if not p.exists() or p.read_text() != text]
            for p in stale:
                print('%s differs from what %s writes' % (p.relative_to(REPO), Path(argv[0]).name))
            return 1 if stale else 0
        if argv[1:2] and argv[1] != '--write':
            print(doc)
            return 2
        for p, text in self.files.items():
            if not p.exists() or p.read_text() != text:
                p.parent.mkdir(parents=True, exist_ok=True)
                p.write_text(text)
        return 0


def pieces_program():
    """The pieces program that measures: $PIECES, else the debug build's."""
    exe = os.environ.get('PIECES') or str(REPO / 'build' / 'debug' / 'app' / 'pieces')
    if not Path(exe).exists():
        sys.exit('%s: no pieces program at %s (build it, or set PIECES)' % (sys.argv[0], exe))
    return exe


def rate(scenes, output=None):
    """Figures of scene files by `pieces lint --rate`, in a scratch copy of the content
    folder: scenes maps a scene file name ("scenes/x.json") to its data; output's files
    under content/ (templates, materials) replace the folder's own. Returns the figures by
    scene file name."""
    with tempfile.TemporaryDirectory(prefix='pieces-levels-') as tmp:
        content = Path(tmp) / 'content'
        shutil.copytree(ROOT, content, ignore=shutil.ignore_patterns('scenes', 'build.json'))
        (content / 'scenes').mkdir()
        if output:
            for p, text in output.files.items():
                try:
                    rel = p.relative_to(ROOT)
                except ValueError:
                    continue
                if rel.parts[0] in ('scenes', 'build.json'):
                    continue
                (content / rel).parent.mkdir(parents=True, exist_ok=True)
                (content / rel).write_text(text)
        for name, data in scenes.items():
            (content / name).write_text(json.dumps(data, indent=1) + '\n')
        (content / 'build.json').write_text(json.dumps({'scenes': list(scenes)}))
        run = subprocess.run([pieces_program(), 'lint', '--content', str(content), '--rate'],
                             capture_output=True, text=True)
        if run.returncode != 0:
            sys.exit('pieces lint --rate failed:\n' + run.stderr)
        figures = {}
        for line in run.stdout.splitlines():
            name, game, data = line.split(' ', 2)
            figures[name] = dict(json.loads(data), game=game)
        return figures


# ------------------------------------------------------------------ the build order

# How many levels each game has; the generators keep to these numbers.
COUNTS = {'bolt': 32, 'hexstack': 10, 'hexblast': 10, 'tilestack': 6, 'shelfsort': 6,
          'colourtray': 6}
# The start of the build as it was before the generators made every game's levels: the
# boot level, then each game's first levels. Tests and scenario scripts open levels by
# these build indices, so the start stays as it is.
START = ['bolt01', 'hexstack01', 'bolt02', 'hexblast01', 'tilestack01', 'bolt03', 'hexstack02',
         'shelfsort01', 'bolt04', 'hexblast02', 'colourtray01']
# After the start, each game's levels are spread evenly over the rest of the build, so that
# the games keep taking turns whatever their numbers of levels.
GAMES = ['bolt', 'hexstack', 'hexblast', 'tilestack', 'shelfsort', 'colourtray']


def scene_name(game, n):
    return '%s%02d' % (game, n)


def build_order():
    """The start, then two streams spread evenly into each other: the bolt sort levels,
    and the other games' levels, themselves spread evenly game by game. Bolt sort, which
    has the most levels, never comes more than twice in a row while the others last."""
    def rest(g):
        first = 1 + sum(1 for s in START if s.startswith(g) and s[len(g):].isdigit())
        return [scene_name(g, n) for n in range(first, COUNTS[g] + 1)]

    def spread(streams):
        keyed = [((i + 0.5) / len(names), rank, name)
                 for rank, names in enumerate(streams) for i, name in enumerate(names)]
        return [name for _, _, name in sorted(keyed)]

    others = spread([rest(g) for g in GAMES[1:]])
    order = list(START) + spread([rest(GAMES[0]), others])
    return ['scenes/%s.json' % s for s in order]


def write_build_list(output):
    """The build list: every level in build order, of those there are (written by this
    generator, or on disk already, made by another)."""
    there = [s for s in build_order() if ROOT / s in output.files or (ROOT / s).exists()]
    output.write(ROOT / 'build.json', {'scenes': there})


# ------------------------------------------------------------------ docs/levels.md

DOC_HEAD = '''# Levels

Every level of the build is made by a seeded generator under scripts/content/
(`boltsort_levels.py`, `hex_levels.py`, `small_levels.py`; scripts/content/README.md) and
measured with the game's own rules by `pieces lint --rate`. The generators write the tables
below from those figures; run a generator again after changing it (`--check` compares
instead of writing).

## How the levels are measured

The rules are played on a model of each level read from the scene as lint builds it, in C++
in the game's authoring part (game/NAME/authoring/), with fixed seeds:

- Bolt sort (`bolt_rating.cpp`, on the model the level search uses, `bolt_model.h`: the cover
  of every nut from the same upward box cast as the game's): the search proves the level
  winnable; 400 random plays tap a nut drawn uniformly among those that can be picked,
  until the level is won or the sixth box filled.
- Hex stack connect (`hexstack_model.h`): the board as the GridGenerator lays it out, one
  template drawn per place with the game's own random numbers (a test holds the model to
  the live game's board); a line of same-coloured stacks each within reach of the one
  before pours onto its last stack, emptied places are refilled, a stack of more than 10
  pieces is collected and counted. The greedy player draws the line of the most pieces,
  the random player a random legal line. 20 boards, one per seed.
- Hex blast (`hexblast_model.h`): cells drawn by the weighted spawn table; a tap pulls the
  top run of the receiver's kind from every cell of its colour group (the connected cells
  of its top colour), emptied cells are refilled, a receiver of more than 10 pieces blasts
  and scores its size. The greedy player taps the cell its tap makes tallest (a blast
  first), the random player a cell drawn among those whose tap moves a piece.
- Tile stack (`tilestack_rating.cpp`): taps on loose tiles and on the top tiles of stacks
  (each placed on the first position that takes it) and presses of Clear (every stack of
  three or more cleared); the level is won when every tile has been cleared.
- Shelf sort (`shelfsort_rating.cpp`): a move lifts a shelf's leading run of one kind and
  puts it on an empty shelf or one that begins with that kind, at most four to a shelf;
  the level is won when each shelf holds one kind and each kind is whole on one shelf.
- Colour tray (`colourtray_rating.cpp`): each tapped object goes into the next tray slot;
  three of a colour in the tray leave it and the rest close up; the level is won when
  every object has left, lost when the tray is full with no three of a colour.

The build list keeps its first eleven scenes as they were (tests open levels by index);
after them bolt sort, which has the most levels, is spread evenly among the other games,
themselves spread evenly.

'''


def write_doc_section(output, key, text):
    """Puts a generator's section (between its markers) into docs/levels.md, keeping the
    rest of the file, the sections of other generators and other writers, as it is."""
    current = output.files.get(DOC)
    if current is None:
        current = DOC.read_text() if DOC.exists() else DOC_HEAD
    begin, end = '<!-- %s: begin -->\n' % key, '<!-- %s: end -->\n' % key
    block = begin + text.rstrip('\n') + '\n' + end
    if begin in current and end in current:
        a = current.index(begin)
        b = current.index(end) + len(end)
        current = current[:a] + block + current[b:]
    else:
        marker = '## Goals and stars'
        if marker in current:
            a = current.index(marker)
            current = current[:a] + block + '\n' + current[a:]
        else:
            current = current.rstrip('\n') + '\n\n' + block
    output.text(DOC, current)


def percent(x):
    return '%d %%' % round(100 * x)


def table(header, rows):
    lines = ['| ' + ' | '.join(header) + ' |', '|' + '---|' * len(header)]
    lines += ['| ' + ' | '.join(str(c) for c in row) + ' |' for row in rows]
    return '\n'.join(lines) + '\n'
