#!/usr/bin/env python3
"""The tile stack, shelf sort and colour tray levels of the content folder.

Writes content/scenes/tilestack01.json ... tilestack06.json, shelfsort01 ... shelfsort06
and colourtray01 ... colourtray06, the materials they use in content/materials.json (the
entries already there are kept as they are), the build list content/build.json (every
game's levels, scripts/content/levelkit.py) and their tables in docs/levels.md. Each
game's frame (camera, managers, tray or background, the level's canvas) is made by one
function here: frame_tilestack, frame_shelfsort, frame_colourtray. When the game has a
template <game>/Goal, every level of the game holds one copy of it, named "Goal".

    scripts/content/small_levels.py          write the files
    scripts/content/small_levels.py --check  compare instead; exit 1 naming every file
                                              that differs from what would be written

The first two levels of each game have the pieces they always had (the colour tray's
first two stand wider apart since its objects grew). The later ones are drawn from SEED
(1 unless set in the environment) and kept only when `pieces lint --rate` proves them
solvable with the game's rules (a search; the rules and the ends are those of
game/NAME/authoring/NAME_rating.cpp); they grow level by level, and on the later colour
tray levels random plays lose at least a third of the time. The pieces program is
$PIECES, else build/debug/app/pieces.
"""
import json, os, random, sys

import levelkit

OUT = levelkit.Output()
ROOT = levelkit.ROOT
COUNT = 6
KEPT = 2  # levels kept as they were

COLOURS = {'TilePurple': [0.6, 0.35, 0.85, 1.0], 'OrigamiFish': [0.4, 0.4, 0.85, 1.0],
           'BallOrange': [1.0, 0.55, 0.15, 1.0], 'BallPink': [1.0, 0.5, 0.75, 1.0]}
TILE_KINDS = ['Red', 'Blue', 'Green', 'Yellow', 'Purple']
SHELF_KINDS = ['Crane', 'Boat', 'Frog', 'Star', 'Fish']
BALL_COLOURS = ['Red', 'Blue', 'Green', 'Yellow', 'Purple', 'Orange', 'Pink']


def camera(transform, fit):
    """The main camera, framed to the screen by its CameraFit entry (fit)."""
    return {'name': 'Main Camera', 'tag': 'MainCamera', 'transform': transform,
            'components': [{'type': 'Camera', 'fieldOfView': 50,
                            'backgroundColor': [0.93, 0.9, 0.84, 1]}, fit]}


def goal(game):
    """The goal of a game's level, when the game has one."""
    if (ROOT / 'templates' / game / 'Goal.json').exists():
        return [{'template': '%s/Goal' % game, 'name': 'Goal'}]
    return []


def grid(columns, xs, ys, count):
    """count places, row by row: the x of each column and the y of each row."""
    return [(xs[i % columns], ys[i // columns]) for i in range(count)]


# ------------------------------------------------------------------ tile stack

def frame_tilestack(stack_xs, capacities, places, kinds):
    stacks = []
    for i, (x, cap) in enumerate(zip(stack_xs, capacities)):
        s = {'template': 'tilestack/Stack', 'name': 'Stack %d' % (i + 1), 'transform': {'position': [x, 3, 0]}}
        if cap > 3:
            s['children'] = [{'name': 'Slot %d' % k, 'transform': {'position': [0, round(0.6 * k, 4), 0]}}
                             for k in range(3, cap)]
        stacks.append(s)
    tiles = [{'template': 'tilestack/Tile', 'name': 'Tile %d' % (i + 1), 'transform': {'position': [x, y, 0]},
              'overrides': {'': {'Tiles': {'tileName': k}, 'MeshRenderer': {'sharedMaterial': 'Tile' + k}}}}
             for i, ((x, y), k) in enumerate(zip(places, kinds))]
    positions = [{'stackPos': ['Stacks/Stack %d/Slot %d' % (i + 1, k) for k in range(cap)]}
                 for i, cap in enumerate(capacities)]
    # The Clear button is the shared button (templates/ui/), orange, bound to the level's input.
    clear = {'template': 'ui/Button', 'name': 'ClearButton', 'overrides': {
        '': {'RectTransform': {'anchorMin': [0, 0], 'anchorMax': [0, 0], 'pivot': [0, 0],
                               'anchoredPosition': [20, 20], 'sizeDelta': [150, 64]},
             'Image': {'color': [0.9, 0.45, 0.3, 1]},
             'Button': {'target': 'InputManager', 'component': 'InputManager', 'operation': 'DestroyStack'}},
        'Label': {'Text': {'text': 'Clear'}}}}
    return ([camera({'position': [0, 1, -16]}, {'type': 'CameraFit'}),
             {'name': 'Stacks', 'children': stacks}, {'name': 'Tiles', 'children': tiles},
             {'name': 'StackManager', 'components': [{'type': 'StackManager', 'stackPositions': positions}]},
             {'name': 'InputManager', 'components': [{'type': 'InputManager'}]}]
            + goal('tilestack') +
            [{'template': 'smallgames/Level', 'name': 'Level'},
             {'template': 'ui/Canvas', 'name': 'GameCanvas', 'children': [clear]}])


TILE_KEPT = [
    ([-2.2, 0, 2.2], [3, 3, 3], grid(3, [-2.2, 0, 2.2], [-1.2, -2.6, -4.0], 9),
     'Red Blue Green Blue Green Red Green Red Blue'.split()),
    ([-2.55, -0.85, 0.85, 2.55], [3, 4, 4, 3], grid(4, [-2.4, -0.8, 0.8, 2.4], [-0.2, -1.5, -2.8, -4.1], 14),
     'Yellow Red Blue Green Green Yellow Red Blue Blue Green Yellow Red Yellow Green'.split())]


def tile_candidate(n, rng):
    """Level n: more positions, kinds and tiles as n grows; tiles come in clearable
    numbers (3 or 4 of a kind on a four-slot position, 3 otherwise)."""
    positions = min(4, 3 + (n - 1) // 3)
    kinds = min(4, 3 + (n - 2) // 2)
    capacities = [rng.choice([3, 4]) for _ in range(positions)]
    counts = [rng.choice([3, 3, 4, 6]) for _ in range(kinds)]
    tiles = [TILE_KINDS[k] for k in range(kinds) for _ in range(counts[k])]
    rng.shuffle(tiles)
    tiles = tiles[:16]
    step = {3: 2.2, 4: 1.7}[positions]  # as the kept levels stand them, inside a phone's width
    stack_xs = [round(step * (i - (positions - 1) / 2), 3) for i in range(positions)]
    places = grid(4, [-2.4, -0.8, 0.8, 2.4], [round(-0.2 - 1.3 * r, 3) for r in range(5)], len(tiles))
    return stack_xs, capacities, places, tiles


# ------------------------------------------------------------------ shelf sort

def frame_shelfsort(shelf_ys, shelves):
    objs = []
    for i, (y, kinds) in enumerate(zip(shelf_ys, shelves)):
        name = 'Shelf %d' % (i + 1)
        pieces = [{'template': 'shelfsort/Piece', 'name': '%s %d' % (k, j + 1),
                   'transform': {'position': [round(-1.65 + 1.1 * j, 3), 0, 0]},
                   'overrides': {'': {'Origami': {'objName': k}, 'MeshRenderer': {'sharedMaterial': 'Origami' + k}}}}
                  for j, k in enumerate(kinds)]
        shelf = {'template': 'shelfsort/Shelf', 'name': name, 'transform': {'position': [0, y, 0]},
                 'overrides': {'': {'Shelfs': {'origamis': ['Shelves/%s/%s' % (name, p['name']) for p in pieces]}}}}
        if pieces:
            shelf['children'] = pieces
        objs.append(shelf)
    # The backdrop stands behind the shelves and runs past every edge: not framed.
    return [camera({'position': [0, 0.5, -16]}, {'type': 'CameraFit', 'exclude': ['Background']}),
            {'name': 'Background', 'tag': 'Ground', 'transform': {'position': [0, 0, 0.8], 'scale': [14, 24, 0.2]},
             'components': [{'type': 'MeshRenderer', 'mesh': 'cube', 'sharedMaterial': 'ShelfGround'},
                            {'type': 'BoxCollider', 'size': [1, 1, 1]}]},
            {'name': 'Shelves', 'children': objs},
            {'name': 'SelectManager', 'components': [{'type': 'SelectManager'}]}] + goal('shelfsort') + [
            {'template': 'smallgames/Level', 'name': 'Level'}]


SHELF_KEPT = [
    ([4.5, 2.0, -0.5, -3.0], [['Crane', 'Boat', 'Crane'], ['Boat', 'Frog', 'Frog'], ['Frog', 'Crane', 'Boat'], []]),
    ([5.2, 3.0, 0.8, -1.4, -3.6], [['Crane', 'Boat', 'Star'], ['Frog', 'Crane', 'Boat'], ['Star', 'Frog', 'Crane'],
                                   ['Boat', 'Star', 'Frog'], []])]


def shelf_candidate(n, rng):
    """Level n: more kinds, and fuller shelves, as n grows; one shelf starts empty."""
    kinds = min(len(SHELF_KINDS), 3 + (n - 1) // 2)
    per_kind = 3 if n < 4 else 4
    pieces = [SHELF_KINDS[k] for k in range(kinds) for _ in range(per_kind)]
    rng.shuffle(pieces)
    shelves = kinds + 1
    rows = [[] for _ in range(shelves)]
    for i, p in enumerate(pieces):  # at most four to a shelf, the last shelf empty
        rows[i % (shelves - 1)].append(p)
    step = 11.0 / (shelves - 1) if shelves > 5 else 2.2
    top = 5.2 if shelves > 5 else 5.2 - 2.2 * (5 - shelves) / 2
    ys = [round(top - step * i, 3) for i in range(shelves)]
    return ys, rows


# ------------------------------------------------------------------ colour tray

def frame_colourtray(template, places, colours):
    """A colour tray level lies on a table: the objects and the tray at one height (the
    places' y runs into the table, as z), the camera looking down at them. Lined-up objects
    then stay at the tray's height. The tray's mat (templates/colourtray/Tray) lies under
    its seven slots alone, so that the framing, which fits the mat and the objects to the
    screen's width, draws the objects large enough to tap; a lined-up three may stand past
    the mat for the moment before it leaves."""
    items = [{'template': 'colourtray/' + template, 'name': '%s %d' % (template, i + 1),
              'transform': {'position': [x, 0, y]},
              'overrides': {'': {'MeshRenderer': {'sharedMaterial': 'Ball' + c}}}}
             for i, ((x, y), c) in enumerate(zip(places, colours))]
    return ([camera({'position': [0, 10, -12], 'rotation': [55, 0, 0]}, {'type': 'CameraFit'}),
             {'template': 'colourtray/Tray', 'name': 'Tray', 'transform': {'position': [0, 0, -3.0]}},
             {'name': 'Items', 'children': items}] + goal('colourtray') +
            [{'template': 'smallgames/Level', 'name': 'Level'}])


TRAY_KEPT = [
    ('Ball', grid(4, [-2.85, -0.95, 0.95, 2.85], [4.6, 2.8, 1.0], 12),
     'Red Blue Green Yellow Blue Yellow Red Green Green Red Yellow Blue'.split()),
    ('Block', grid(3, [-2.4, 0, 2.4], [7.0, 5.1, 3.2, 1.3, -0.6], 15),
     'Purple Red Blue Green Yellow Red Blue Purple Yellow Green Red Green Purple Blue Yellow'.split())]


def tray_candidate(n, rng):
    """Level n: more colours and objects as n grows, three or six of each colour."""
    colours = min(len(BALL_COLOURS), 3 + n // 2 + rng.randrange(2))
    objects = [BALL_COLOURS[c] for c in range(colours) for _ in range(rng.choice([3, 3, 6]))][:20]
    while len(objects) % 3:
        objects.pop()
    rng.shuffle(objects)
    template = rng.choice(['Ball', 'Block'])
    places = grid(4, [-2.85, -0.95, 0.95, 2.85], [round(6.2 - 1.8 * r, 3) for r in range(5)], len(objects))
    return template, places, objects


# ------------------------------------------------------------------ choosing

GAMES = {
    'tilestack': (lambda d: frame_tilestack(*d), TILE_KEPT, tile_candidate),
    'shelfsort': (lambda d: frame_shelfsort(*d), SHELF_KEPT, shelf_candidate),
    'colourtray': (lambda d: frame_colourtray(*d), TRAY_KEPT, tray_candidate),
}
CANDIDATES = 12


def fits(game, n, f):
    if not f.get('solvable'):
        return False
    if game == 'colourtray' and n > COUNT // 2:
        return f['randomLoss'] >= 1 / 3
    return True


def size_of(game, f):
    return {'tilestack': 'tiles', 'shelfsort': 'pieces', 'colourtray': 'objects'}[game]


def choose(game, seed):
    frame, kept, candidate = GAMES[game]
    levels = [('scenes/%s%02d.json' % (game, i + 1), {'objects': frame(d)}) for i, d in enumerate(kept)]
    pool = {}
    for n in range(KEPT + 1, COUNT + 1):
        for k in range(CANDIDATES):
            rng = random.Random('%s/%d/%d/%d' % (game, seed, n, k))
            pool['scenes/%s%02d-%02d.json' % (game, n, k)] = (n, {'objects': frame(candidate(n, rng))})
    figures = levelkit.rate({name: data for name, (_, data) in pool.items()}, OUT)
    for n in range(KEPT + 1, COUNT + 1):
        # The first candidate that fits, by name: the seeded order decides.
        name = next((name for name, (m, _) in sorted(pool.items()) if m == n and fits(game, n, figures[name])),
                    None)
        assert name, 'no candidate of %s%02d fits' % (game, n)
        levels.append(('scenes/%s%02d.json' % (game, n), pool[name][1]))
    return levels


def doc_table(game, levels):
    figures = levelkit.rate(dict(levels), OUT)
    rows = []
    for i, (file, _) in enumerate(levels):
        f = figures[file]
        row = [i + 1, file[len('scenes/'):-len('.json')]]
        if game == 'tilestack':
            row += [f['positions'], f['kinds'], f['tiles'], 'yes' if f['solvable'] else 'NO', f['solutionMoves']]
        elif game == 'shelfsort':
            row += [f['shelves'], f['kinds'], f['pieces'], 'yes' if f['solvable'] else 'NO', f['solutionMoves']]
        else:
            row += [f['colours'], f['objects'], 'yes' if f['solvable'] else 'NO', levelkit.percent(f['randomLoss'])]
        rows.append(row)
    if game == 'tilestack':
        text = ('## Tile stack\n\nSolvable: a search over taps on loose tiles, on the top tiles of '
                'stacks, and presses of Clear finds a play that clears every tile, of the moves '
                'shown. The first %d levels are kept as they were.\n\n' % KEPT)
        text += levelkit.table(['#', 'level', 'positions', 'kinds', 'tiles', 'solvable', 'moves'], rows)
    elif game == 'shelfsort':
        text = ('## Shelf sort\n\nSolvable: a search over moves of a shelf\'s leading run finds a '
                'play that leaves each shelf with one kind and each kind whole on one shelf; the '
                'shortest has the moves shown. The first %d levels are kept as they were.\n\n' % KEPT)
        text += levelkit.table(['#', 'level', 'shelves', 'kinds', 'pieces', 'solvable', 'moves'], rows)
    else:
        text = ('## Colour tray\n\nSolvable: a search finds taps that send every object through the '
                'tray (three of a colour leave it; a full tray with no three loses). Random plays: '
                'the share of %d plays, each tap an object drawn uniformly, that fill the tray. '
                'The first %d levels are kept as they were.\n\n' % (figures[levels[0][0]]['randomPlays'], KEPT))
        text += levelkit.table(['#', 'level', 'colours', 'objects', 'solvable', 'random plays lost'], rows)
    return text


def materials():
    """Adds the missing materials, one a line as the file keeps them; the rest untouched."""
    mp = ROOT / 'materials.json'
    mats = json.loads(mp.read_text())
    missing = [k for k in COLOURS if k not in mats]
    if not missing:
        return
    mats.update({k: COLOURS[k] for k in missing})
    lines = ['  %s: [%s]' % (json.dumps(k), ', '.join(levelkit.number(x) for x in v)) for k, v in mats.items()]
    OUT.text(mp, '{\n' + ',\n'.join(lines) + '\n}\n')


def main():
    seed = int(os.environ.get('SEED', '1'))
    materials()
    for game in GAMES:
        levels = choose(game, seed)
        for file, data in levels:
            OUT.write(ROOT / file, data)
        levelkit.write_doc_section(OUT, game, doc_table(game, levels))
    levelkit.write_build_list(OUT)
    return OUT.finish(sys.argv, __doc__)


if __name__ == '__main__':
    sys.exit(main())
