#!/usr/bin/env python3
"""The hex stack connect and hex blast levels of the content folder.

Writes content/scenes/hexstack01.json ... hexstack10.json and hexblast01.json ...
hexblast10.json, the build list content/build.json (every game's levels,
scripts/content/levelkit.py) and the hex tables of docs/levels.md. Each game's frame (the
camera, the managers, the board's parents, the effects) is made by one function here,
frame_hexstack and frame_hexblast; its canvas (counters, side bars, opening and completion
panels) is the template hexstack/Canvas or hexblast/Canvas, kept by hand.

    scripts/content/hex_levels.py          write the files
    scripts/content/hex_levels.py --check  compare instead; exit 1 naming every file that
                                            differs from what would be written

A level is a board size, the stack templates it draws from (or the spawn table), a goal
and a move budget. The first levels are as they were. The later ones are chosen among
candidates by `pieces lint --rate` (the game's rules on its model of the level, with a
greedy player that makes the move of the most pieces and a random player of legal moves,
over 20 seeded boards): the budget is set from the greedy player's median so that it needs
SHARE of it, a share that rises along the build, and a candidate is kept when the random
player runs over the budget on more boards than not. Boards draw from many colours and
short stacks, so that no single long line reaches the goal. The pieces program is
$PIECES, else build/debug/app/pieces.
"""
import json, math, shutil, subprocess, sys, tempfile
from pathlib import Path

import levelkit

OUT = levelkit.Output()
ROOT = levelkit.ROOT
COUNT = {g: levelkit.COUNTS[g] for g in ('hexstack', 'hexblast')}
FIRST = 3  # levels kept as they were (tests open them)


def share(game, n):
    """The share of the budget the greedy player should need on level n: easy at first,
    at least 0.6 on the later half."""
    half = COUNT[game] // 2
    if n <= half:
        return 0.3 + 0.25 * (n - 1) / (half - 1)
    return 0.6 + 0.15 * (n - half - 1) / (COUNT[game] - half - 1)


def text_overrides(texts):
    return {path: {'Text': {'text': t}} for path, t in texts.items()}


# ------------------------------------------------------------------ hex stack

STACK_SIZES = {  # columns, rows: camera z, orthographic size, collection row z
    (5, 6): (-3.8303, 9.0, 4.375), (6, 7): (-3.1283, 7.8, 4.95), (7, 8): (-2.4263, 9.0, 5.525)}
STACK_COLOURS = ['Red', 'Blue', 'Yellow', 'Green', 'Purple', 'Orange']
STACK_PIECES = {'Yellow': (2, 3)}  # the others come in 2, 3 and 4


def frame_hexstack(columns, rows, goal, moves, prefabs):
    """The objects of one hex stack level, in the order the game's levels have them."""
    camera_z, size, slots_z = STACK_SIZES[(columns, rows)]
    slots = ['CollectSlots/Slot %d' % i for i in range(30)]
    return [
        {'name': 'Main Camera', 'tag': 'MainCamera',
         'transform': {'position': [0, 18.7939, camera_z], 'rotation': [70, 0, 0]},
         'components': [{'type': 'Camera', 'orthographic': True, 'orthographicSize': size,
                         'backgroundColor': [0.12, 0.15, 0.26, 1]}, {'type': 'CameraFit'}]},
        {'name': 'LevelFlow', 'components': [{'type': 'BoltSortGameManager', 'levelText': 'Canvas/LevelText'}]},
        {'name': 'AudioManager', 'components': [{'type': 'AudioManager', 'soundAudioClipArray': [
            {'sound': 'TicketPurchase', 'audioClip': 'ticket_purchase.wav'},
            {'sound': 'FoodPurchase', 'audioClip': 'food_purchase.wav'},
            {'sound': 'ItemPick', 'audioClip': 'item_pick.wav'},
            {'sound': 'ItemPlace', 'audioClip': 'item_place.wav'}]}]},
        {'name': 'GridGenerator', 'components': [{
            'type': 'GridGenerator', 'cubePrefab': {'template': 'HexStackBoardTile'},
            'gridSizeX': columns, 'gridSizeY': rows, 'gridScale': 1.0, 'yScales': 1,
            'spacingX': 0.15, 'spacingY': 0.15,
            'tilePrefabs': [{'template': p} for p in prefabs],
            'disableSpehereView': False, 'tileParent': 'Tiles'}]},
        {'name': 'Tiles'},
        {'name': 'ConnectionLine', 'components': [{'type': 'LineRenderer', 'width': 0.2,
                                                    'color': [1.0, 0.97, 0.85, 0.95]}]},
        {'name': 'CollectSlots', 'children': [
            {'name': 'Slot %d' % i, 'transform': {'position': [round(-2.8 + 0.4 * (i % 15), 4), 0,
                                                               round(slots_z + 0.5 * (i // 15), 4)]}}
            for i in range(30)]},
        {'name': 'UnlockObject', 'active': False,
         'transform': {'position': [0, 0.6, 0], 'scale': [3, 3, 3]},
         'components': [{'type': 'MeshRenderer', 'mesh': 'nut', 'sharedMaterial': 'HexGold'}]},
        {'name': 'LastCamera', 'active': False,
         'transform': {'position': [0, 6, -4], 'rotation': [55, 0, 0]},
         'components': [{'type': 'Camera', 'fieldOfView': 45}]},
        {'name': 'PoofEffect', 'transform': {'position': [0, 0.6, 0]},
         'components': [{'type': 'ParticleEffect', 'kind': 'Poof', 'color': [1, 0.95, 0.8, 1],
                         'count': 60, 'duration': 1.2, 'speed': 5, 'size': 0.25}]},
        {'name': 'MatchingManager', 'components': [{'type': 'MatchingManager', 'objectLayer': 256,
                                                     'lineRenderer': 'ConnectionLine',
                                                     'maxConnectionDistance': 2, 'startMove': False}]},
        {'name': 'GameManagerHexStack', 'components': [{
            'type': 'GameManagerHexStack', 'lastStackPos': 'CollectSlots', 'stackPos': slots,
            'counterText': 'Canvas/CounterPanel/CounterText',
            'startCounterText': 'Canvas/OpeningPanel/GoalText', 'maxUnlockCount': goal,
            'currentUnlockCount': 0, 'unlockObject': 'UnlockObject',
            'unlockImage': 'Canvas/CounterPanel/UnlockImage', 'lastCamera': 'LastCamera',
            'poofEffect': 'PoofEffect', 'moveCount': moves,
            'moveCountTxt': 'Canvas/CounterPanel/MovesText', 'startingObj': 'Canvas/OpeningPanel',
            'counterObj': 'Canvas/CounterPanel', 'leftSideBar': 'Canvas/LeftSideBar',
            'rightSideBar': 'Canvas/RightSideBar', 'gameCompletedCanvas': 'Canvas/CompletedPanel'}]},
        {'template': 'hexstack/Canvas', 'name': 'Canvas', 'overrides': dict(
            text_overrides({'CounterPanel/CounterText': '0/%d' % goal,
                            'CounterPanel/MovesText': str(moves),
                            'OpeningPanel/GoalText': str(goal),
                            'CompletedPanel/Message': '%d pieces collected' % goal}),
            **{'CompletedPanel/Button': {'Button': {'target': 'LevelFlow'}}})},
        # The menu of every level (scripts/content/menu_template.py writes the template).
        {'template': 'Menu'},
    ]


def stack_prefabs(colours, sizes):
    return ['HexStack%s%d' % (c, s) for c in colours for s in sizes
            if s in STACK_PIECES.get(c, (2, 3, 4))]


# The first levels as they were: columns, rows, colours, goal, moves.
STACK_FIRST = [((5, 6), ['Red', 'Blue', 'Yellow'], 30, 20),
               ((6, 7), ['Red', 'Blue', 'Green', 'Purple'], 45, 25),
               ((7, 8), ['Red', 'Blue', 'Green', 'Purple', 'Orange'], 60, 30)]


def stack_candidates():
    out = []
    for size in STACK_SIZES:
        for colours in (4, 5, 6):
            for sizes in ((2, 3), (2, 3, 4)):
                for goal in (40, 60, 80, 120):
                    out.append((size, colours, sizes, goal))
    return out


# ------------------------------------------------------------------ hex blast

BLAST_SIZES = {(5, 6): [-1.5, 0, -2.598], (6, 7): [-1.875, 0, -3.031], (7, 8): [-2.25, 0, -3.464]}
BLAST_COLOURS = ['Red', 'Blue', 'Yellow', 'Green', 'Purple']


# The boards laid out so far, by size.
BOARDS = {}


def hex_board(columns, rows):
    """The board's tiles, "Tile (x, y)" instances of HexBlastGrid, as `pieces tiles` lays
    them out in a level (the game's own layout, TileGenerator's, from the tile mesh's
    bounds, around the grid's place)."""
    if (columns, rows) not in BOARDS:
        with tempfile.TemporaryDirectory(prefix='pieces-board-') as tmp:
            content = Path(tmp) / 'content'
            shutil.copytree(ROOT, content, ignore=shutil.ignore_patterns('scenes', 'build.json'))
            (content / 'scenes').mkdir()
            scene = content / 'scenes' / 'board.json'
            grid = {'name': 'Grid', 'transform': {'position': BLAST_SIZES[(columns, rows)]},
                    'components': [{'type': 'TileGenerator', 'tile': {'template': 'HexBlastGrid'},
                                    'gridsize': {'x': columns, 'y': rows}}]}
            scene.write_text(json.dumps({'objects': [{'name': 'Board', 'children': [grid]}]}))
            run = subprocess.run([levelkit.pieces_program(), 'tiles', '--content', str(content),
                                  'scenes/board.json', 'Board/Grid', '--template', 'HexBlastGrid',
                                  '--width', str(columns), '--height', str(rows)],
                                 capture_output=True, text=True)
            if run.returncode != 0:
                sys.exit('pieces tiles failed:\n' + run.stdout + run.stderr)
            laid = json.loads(scene.read_text())
            BOARDS[(columns, rows)] = laid['objects'][0]['children'][0]['children']
    return BOARDS[(columns, rows)]


def frame_hexblast(columns, rows, goal, moves, table):
    """The objects of one hex blast level, in the order the game's levels have them."""
    return [
        {'name': 'Main Camera', 'tag': 'MainCamera',
         'transform': {'position': [0, 20, -0.8], 'rotation': [90, 0, 0]},
         'components': [{'type': 'Camera', 'orthographic': True, 'orthographicSize': 7.2,
                         'backgroundColor': [0.12, 0.15, 0.26, 1]}, {'type': 'CameraFit'}]},
        {'name': 'LevelFlow', 'components': [{'type': 'BoltSortGameManager', 'levelText': 'Canvas/LevelText'}]},
        {'name': 'AudioManager', 'components': [{'type': 'AudioManager', 'soundAudioClipArray': [
            {'sound': 'TicketPurchase', 'audioClip': 'ticket_purchase.wav'},
            {'sound': 'FoodPurchase', 'audioClip': 'food_purchase.wav'},
            {'sound': 'ItemPick', 'audioClip': 'item_pick.wav'}]}]},
        {'name': 'Board', 'children': [
            {'name': 'Grid', 'transform': {'position': BLAST_SIZES[(columns, rows)]},
             'components': [{'type': 'TileGenerator', 'tile': {'template': 'HexBlastGrid'},
                             'gridsize': {'x': columns, 'y': rows}}],
             'children': hex_board(columns, rows)},
            {'name': 'Cells'}]},
        {'name': 'StarEffect', 'transform': {'position': [0, 1, 0]},
         'components': [{'type': 'ParticleEffect', 'kind': 'Star', 'color': [1, 0.84, 0.3, 1], 'count': 40}]},
        {'name': 'HexBlast', 'components': [
            {'type': 'GameManagerBlast', 'slider': 'Canvas/CounterPanel/ProgressBar',
             'currentCountText': 'Canvas/CounterPanel/ScoreText', 'maxCount': goal, 'currentCount': 0,
             'moveText': 'Canvas/CounterPanel/MovesText', 'moveCount': moves, 'canvas': 'Canvas',
             'multiColorPos': 'Canvas/CounterPanel/ProgressBar/IconSlot/MultiColorPos',
             'starEffect': 'StarEffect', 'winPanel': 'Canvas/WinPanel',
             'startCounterText': 'Canvas/OpeningPanel/GoalText', 'startingObj': 'Canvas/OpeningPanel',
             'counterObj': 'Canvas/CounterPanel', 'leftSideBar': 'Canvas/LeftSideBar',
             'rightSideBar': 'Canvas/RightSideBar'},
            {'type': 'TapManager'},
            {'type': 'BlastSpawnner', 'gridParent': 'Board/Grid', 'spawnTileParent': 'Board/Cells',
             'enemies': [{'Name': t, 'Prefab': {'template': t}, 'Chance': c} for t, c in table]}]},
        {'template': 'hexblast/Canvas', 'name': 'Canvas', 'overrides': dict(
            text_overrides({'CounterPanel/ScoreText': '0/%d' % goal, 'CounterPanel/MovesText': str(moves),
                            'OpeningPanel/GoalText': str(goal)}),
            **{'WinPanel/Button': {'Button': {'target': 'LevelFlow'}}})},
        {'template': 'Menu'},
    ]


# The first levels as they were: size, goal, moves, spawn table.
BLAST_FIRST = [
    ((5, 6), 30, 20, [('HexBlastRed3', 100), ('HexBlastBlue3', 100), ('HexBlastYellow3', 100),
                      ('HexBlastRed2', 50), ('HexBlastBlue2', 50)]),
    ((6, 7), 45, 25, None), ((7, 8), 60, 30, None)]


def blast_candidates():
    out = []
    for size in BLAST_SIZES:
        for colours in (4, 5):
            for low in (0, 100, 200):  # the weight of the stacks of short runs
                for goal in (40, 60, 90, 120):
                    table = [('HexBlast%s3' % c, 100) for c in BLAST_COLOURS[:colours]]
                    if low:
                        table += [('HexBlast%s2' % c, low) for c in BLAST_COLOURS[:colours]]
                    out.append((size, goal, table))
    return out


# ------------------------------------------------------------------ choosing

def first_levels(game):
    """Today's first levels, unchanged in play: the scenes as the frame function makes them."""
    levels = []
    for i in range(FIRST):
        name = 'scenes/%s%02d.json' % (game, i + 1)
        if game == 'hexstack':
            size, colours, goal, moves = STACK_FIRST[i]
            prefabs = stack_prefabs(colours, (2, 3, 4))
            levels.append((name, {'objects': frame_hexstack(size[0], size[1], goal, moves, prefabs)}))
        else:
            size, goal, moves, table = BLAST_FIRST[i]
            if table is None:
                table = FIRST_TABLES[i]
            levels.append((name, {'objects': frame_hexblast(size[0], size[1], goal, moves, table)}))
    return levels


# The spawn tables of the second and third hex blast levels, as they were.
FIRST_TABLES = {
    1: [('HexBlastRed3', 100), ('HexBlastBlue3', 100), ('HexBlastYellow3', 100), ('HexBlastGreen3', 100),
        ('HexBlastGreen2', 60), ('HexBlastYellow2', 60)],
    2: [('HexBlastRed3', 100), ('HexBlastBlue3', 100), ('HexBlastYellow3', 100), ('HexBlastGreen3', 100),
        ('HexBlastPurple3', 100), ('HexBlastPurple2', 60), ('HexBlastRed2', 60)]}


def make(game, size, goal, moves, what):
    if game == 'hexstack':
        colours, sizes = what
        return {'objects': frame_hexstack(size[0], size[1], goal, moves,
                                          stack_prefabs(STACK_COLOURS[:colours], sizes))}
    return {'objects': frame_hexblast(size[0], size[1], goal, moves, what)}


def choose(game):
    """The later levels: for each place, the candidate whose random player runs over the
    budget (set from the greedy player's median) most often, among those not used yet;
    later places want larger boards and goals."""
    if game == 'hexstack':
        cands = [(size, goal, (colours, sizes)) for size, colours, sizes, goal in stack_candidates()]
    else:
        cands = [(size, goal, table) for size, goal, table in blast_candidates()]
    scenes = {'scenes/c%03d.json' % k: make(game, size, goal, 99, what)
              for k, (size, goal, what) in enumerate(cands)}
    figures = levelkit.rate(scenes, OUT)
    moves = {}
    for k in range(len(cands)):
        f = figures['scenes/c%03d.json' % k]
        moves[k] = (f['greedyMoves'], f['randomMoves'])
    levels = []
    free = list(range(len(cands)))
    for n in range(FIRST + 1, COUNT[game] + 1):
        want = share(game, n)
        best = None
        for k in free:
            greedy, rnd = moves[k]
            g = sorted(greedy)
            med = (g[(len(g) - 1) // 2] + g[len(g) // 2]) / 2  # the median lint reports
            budget = max(3, math.floor(med / want))
            over = sum(1 for m in rnd if m > budget) / len(rnd)
            got = med / budget
            # Wanted: the greedy player within the budget on most boards, the random one
            # over it on more than half; then the share closest to the one wanted.
            within = sum(1 for m in greedy if m <= budget) / len(greedy)
            ok = within >= 0.5 and (over > 0.5 or n <= (COUNT[game] + 1) // 2)
            # Longer levels are liked better further on.
            score = (0 if ok else 1, abs(got - want) - 0.2 * over - 0.003 * med * n / COUNT[game], k)
            if best is None or score < best[0]:
                best = (score, k, budget)
        _, k, budget = best
        free.remove(k)
        size, goal, what = cands[k]
        levels.append(('scenes/%s%02d.json' % (game, n), make(game, size, goal, budget, what)))
    return levels


def doc_table(game, levels):
    figures = levelkit.rate(dict(levels), OUT)
    rows = []
    for i, (file, data) in enumerate(levels):
        f = figures[file]
        rows.append((i + 1, file[len('scenes/'):-len('.json')],
                     f.get('places', f.get('cells')), f['goal'], f['budget'],
                     '%g' % f['greedyMedianMoves'], levelkit.percent(f['greedyShareOfBudget']),
                     levelkit.percent(f['greedyWithinBudget']), '%g' % f['randomMedianMoves'],
                     levelkit.percent(f['randomOverBudget'])))
    title = {'hexstack': 'Hex stack connect', 'hexblast': 'Hex blast'}[game]
    move = {'hexstack': 'line', 'hexblast': 'tap'}[game]
    text = ('## %s\n\nOver %d seeded boards: the moves (%ss) a greedy player needs to reach the '
            'goal, making each time the %s of the most pieces, as a share of the budget '
            '(`moveCount`), and how often it wins within the budget; the moves a random player '
            'of legal %ss needs, and how often it runs over the budget. The first %d levels '
            'are kept as they were.\n\n' % (title, f['boards'], move,
                                             'line' if game == 'hexstack' else 'tap', move, FIRST))
    text += levelkit.table(['#', 'level', 'places', 'goal', 'budget', 'greedy moves',
                            'greedy share of budget', 'greedy within budget', 'random moves',
                            'random over budget'], rows)
    return text


def main():
    for game in ('hexstack', 'hexblast'):
        levels = first_levels(game) + choose(game)
        for file, data in levels:
            OUT.write(ROOT / file, data)
        levelkit.write_doc_section(OUT, game, doc_table(game, levels))
    levelkit.write_build_list(OUT)
    return OUT.finish(sys.argv, __doc__)


if __name__ == '__main__':
    sys.exit(main())
