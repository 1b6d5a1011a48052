#!/usr/bin/env python3
"""The bolt sort levels of the content folder, and the templates they are made of.

Writes content/templates/{Nut,Bolt,BoxPlace,WinPanel,LosePanel,TutorialPanel}.json and
content/scenes/bolt01.json ... bolt32.json, adds the materials the levels use to
content/materials.json (entries already there are kept as they are), writes the build list
content/build.json (every game's levels, scripts/content/levelkit.py) and the bolt sort
table of docs/levels.md. The content folder is found from this script's place in the
repository.

    scripts/content/boltsort_levels.py          write the files
    scripts/content/boltsort_levels.py --check  compare instead; exit 1 naming every file
                                                 that differs from what would be written

The first level, the boot level, is as it always was. Every later one is chosen among
seeded candidates (heaps drawn from SEED, 1 unless set in the environment) by its
difficulty: the share of random plays that lose, measured by `pieces lint --rate` (the
level search and random plays on the game's rules, game/boltsort/authoring/), which must
follow curve(); a candidate the search cannot win is never taken. The pieces program is
$PIECES, else build/debug/app/pieces. The same seed gives the same files byte for byte.
"""
import json, os, random, sys
from pathlib import Path

import levelkit

ROOT = Path(__file__).resolve().parents[2] / 'content'
PALETTE = ['blue','green','grey','orange','pink','purple','red','sky','yellow']
MATS = ['Bolt' + c.capitalize() for c in PALETTE]
COLOURS = {
 'BoltBlue':[0.2,0.45,0.95,1.0], 'BoltGreen':[0.25,0.8,0.35,1.0], 'BoltGrey':[0.55,0.57,0.6,1.0],
 'BoltOrange':[1.0,0.55,0.15,1.0], 'BoltPink':[1.0,0.5,0.75,1.0], 'BoltPurple':[0.6,0.35,0.9,1.0],
 'BoltRed':[0.92,0.22,0.2,1.0], 'BoltSky':[0.45,0.8,1.0,1.0], 'BoltYellow':[1.0,0.88,0.2,1.0],
 'BoltSteel':[0.78,0.8,0.84,1.0], 'BoxSlot':[0.32,0.34,0.42,1.0], 'BoltTable':[0.93,0.86,0.74,1.0],
}
SOUNDS = [('TicketPurchase','ticket_purchase.wav'),('PhotoDone','photo_done.wav'),
          ('FoodPurchase','food_purchase.wav'),('ItemPick','item_pick.wav'),('ItemPlace','item_place.wav'),
          ('CashCollected','cash_collected.wav'),('CameraRoll','camera_roll.wav'),
          ('SomeOneCameraToShop','someone_came_to_shop.wav'),('CarStart','car_start.wav')]

# Every file the script makes, by path, with its text; written or compared at the end.
OUT = levelkit.Output()
OUTPUT = OUT.files

def write(path, data):
    OUT.write(path, data)

def rect(anchorMin, anchorMax, pos, size, pivot=None):
    r = {'type':'RectTransform','anchorMin':anchorMin,'anchorMax':anchorMax,'anchoredPosition':pos,'sizeDelta':size}
    if pivot: r['pivot'] = pivot
    return r

def text(t, size, color=[1,1,1,1]):
    return {'type':'Text','text':t,'fontSize':size,'color':color,'font':'DejaVuSans.ttf'}

# ------------------------------------------------------------------ templates
def templates():
    t = str(ROOT / 'templates')
    write(t + '/Nut.json', {'root': {
        'name':'Nut','tag':'Selectable','transform':{'scale':[0.8,0.8,0.8]},
        'components':[
            {'type':'MeshRenderer','mesh':'nut','sharedMaterial':'BoltGrey'},
            {'type':'BoxCollider','size':[1.0,0.3,0.9]},
            {'type':'NutInfo','current_Mat':MATS,'nutColor':'blue','boxWidth':0.8,'boxHeight':0.3}]}})
    write(t + '/Bolt.json', {'root': {
        'name':'Bolt',
        'components':[{'type':'BoltInfo','current_Mat':MATS,'boltColor':'blue',
                       'childRenderers':['Bolt/Body','Bolt/Head'],
                       'nutPos':['Bolt/Places/P0','Bolt/Places/P1','Bolt/Places/P2']}],
        'children':[
            {'name':'Body','transform':{'scale':[0.6,0.6,0.6]},
             'components':[{'type':'MeshRenderer','mesh':'bolt','sharedMaterial':'BoltSteel'}]},
            {'name':'Head','transform':{'position':[0,1.25,0],'scale':[0.7,0.12,0.7]},
             'components':[{'type':'MeshRenderer','mesh':'cylinder','sharedMaterial':'BoltSteel'}]},
            {'name':'Base','transform':{'position':[0,-0.05,0],'scale':[1.1,0.1,1.1]},
             'components':[{'type':'MeshRenderer','mesh':'cylinder','sharedMaterial':'BoltSteel'}]},
            {'name':'Places','children':[
                {'name':'P0','transform':{'position':[0,0.15,0]}},
                {'name':'P1','transform':{'position':[0,0.45,0]}},
                {'name':'P2','transform':{'position':[0,0.75,0]}}]}]}})
    write(t + '/BoxPlace.json', {'root': {
        'name':'BoxPlace',
        'children':[{'name':'Tray','transform':{'position':[0,-0.16,0],'scale':[0.85,0.06,0.85]},
                     'components':[{'type':'MeshRenderer','mesh':'cube','sharedMaterial':'BoxSlot'}]}]}})
    # The panels are the shared card of every game (templates/ui/Panel.json); these name
    # their title, message and button; each level binds the button to its level manager.
    def panel(name, title, message, buttonText):
        overrides = {'Title':{'Text':{'text':title}}, 'Button/Label':{'Text':{'text':buttonText}}}
        if message:
            overrides['Message'] = {'Text':{'text':message}}
        return {'root': {'template':'ui/Panel','name':name,'overrides':overrides}}
    # The win panel shows the rating of the win between its message and its button.
    win = panel('WinPanel','Level complete!','Every bolt is cleared','Next')
    win['root']['overrides']['Message']['RectTransform'] = {'anchoredPosition':[0,64],'sizeDelta':[310,36]}
    win['root']['children'] = [{'template':'Stars','name':'Stars',
                                'overrides':{'':{'RectTransform':{'anchoredPosition':[0,12]}}}}]
    write(t + '/WinPanel.json', win)
    write(t + '/LosePanel.json', panel('LosePanel','Out of room!','Every box is full','Try again'))
    write(t + '/TutorialPanel.json', panel('TutorialPanel','How to play','Tap a nut to send it\nto its bolt','Got it'))
    write(t + '/boltsort/Canvas.json', bolt_canvas())

def bolt_canvas():
    """The canvas of every bolt sort level, the template boltsort/Canvas: side bars, level
    number, opening, and the win, lose and tutorial panels, whose buttons each level binds
    to its manager (a template cannot name the level's objects). The canvas, the level
    title and the panels share their look with every game (templates/ui/)."""
    def bound(op):
        return {'Button':{'Button':{'target':None,'component':'BoltSortGameManager','operation':op}}}
    canvas = {'template':'ui/Canvas','name':'Canvas','children':[
        {'name':'Left Bar','components':[rect([0,1],[0,1],[-240,-16],[120,56],[0,1]),
                                         {'type':'Image','color':[0.15,0.2,0.35,0.85],'cornerRadius':18}],
         'children':[{'name':'Label','components':[rect([0,0],[1,1],[0,0],[0,0]),text('Bolts',26)]}]},
        {'name':'Right Bar','components':[rect([1,1],[1,1],[240,-16],[120,56],[1,1]),
                                          {'type':'Image','color':[0.15,0.2,0.35,0.85],'cornerRadius':18}],
         'children':[{'name':'Label','components':[rect([0,0],[1,1],[0,0],[0,0]),text('Boxes 6',26)]}]},
        {'template':'ui/LevelLabel','name':'Level Label'},
        {'template':'ui/LevelNumber','name':'Level Text','overrides':{'':{'Text':{'text':'0'}}}},
        {'name':'Counter','components':[rect([0.5,0],[0.5,0],[0,40],[200,40])]},
        {'name':'Opening','components':[rect([0,0],[1,1],[0,0],[0,0]),
                                        {'type':'Image','color':[0.05,0.07,0.15,1]}],
         'children':[{'name':'Title','components':[rect([0,0],[1,1],[0,0],[0,0]),text('Bolt Sort',44)]}]},
        {'template':'WinPanel','name':'Win Panel','overrides':bound('NextLevel')},
        {'template':'LosePanel','name':'Lose Panel','overrides':bound('PlayAgain')},
        {'template':'TutorialPanel','name':'Tutorial Panel','overrides':bound('HideTutorialPanel')},
    ]}
    canvas['children'].append({'name':'Hand','components':[rect([0,0],[0,0],[0,0],[64,64]),
                               {'type':'Image','color':[1,0.87,0.75,0.9],'cornerRadius':32}]})
    return {'root': canvas}

# ------------------------------------------------------------------ heap layout
GROUND = [(x, z) for z in (-2.6, -1.7, -0.8) for x in (-2.25, -1.35, -0.45, 0.45, 1.35, 2.25)]
def supports(p, below):
    return [q for q in below if abs(q[0]-p[0]) < 0.5 and abs(q[1]-p[1]) < 0.5]
def heap_positions(counts):
    centre = (0.0, -1.7)
    d = lambda p: (p[0]-centre[0])**2 + (p[1]-centre[1])**2
    layers = []
    ground = sorted(GROUND, key=lambda p: (d(p), p))[:counts[0]]
    layers.append(ground)
    below = ground
    for k in range(1, len(counts)):
        off = 0.45 if k % 2 else 0.0
        cand = [(x + off, z + off) for (x, z) in GROUND]
        cand = [p for p in cand if len(supports(p, below)) == 4]
        cand = sorted(cand, key=lambda p: (d(p), p))[:counts[k]]
        assert len(cand) == counts[k], (k, counts, len(cand))
        layers.append(cand)
        below = cand
    return layers

# The boot level: bolts (front first), nuts per layer (ground first).
BOOT = (['blue','red','yellow'], [9])
COUNT = levelkit.COUNTS['bolt']

# The difficulty wanted of level n (2 .. COUNT): the share of random plays that lose. It
# rises along the build from 12 % to 90 %, in a saw-tooth of three levels: each third level
# is a little easier than the one before it, a rest after two harder ones.
def curve(n):
    base = 0.12 + 0.78 * (n - 2) / (COUNT - 2)
    tooth = {0: 0.0, 1: 0.04, 2: -0.06}[(n - 2) % 3]
    return min(0.95, max(0.05, base + tooth))

# Nuts a heap can hold per layer (ground first): heap_positions' ground and the places
# resting on four nuts below.
LAYER_ROOM = [18, 10, 4]

def layers_for(nuts, high):
    """Nuts per layer for a heap of `nuts`: `high` of them above the ground, as many as the
    layers above hold."""
    high = min(high, nuts - 1, LAYER_ROOM[1] + LAYER_ROOM[2])
    ground = nuts - high
    if ground > LAYER_ROOM[0]:
        ground, high = LAYER_ROOM[0], nuts - LAYER_ROOM[0]
    counts = [ground]
    one = min(high, LAYER_ROOM[1], ground)
    if one: counts.append(one)
    if high - one: counts.append(high - one)
    return counts

def candidates():
    """The candidate levels: (bolts, colours, counts, window) tuples. Fewer bolts, fewer
    colours among them and heaps sorted closer to the bolt order make easier levels."""
    out = []
    for bolts in range(3, 11):
        for colours in range(2, min(bolts, 7) + 1):
            for high in sorted({0, bolts, 2 * bolts}):
                counts = layers_for(3 * bolts, high)
                try:
                    heap_positions(counts)
                except AssertionError:
                    continue  # the ground chosen does not carry that many nuts above it
                for window in (2, 4, 9):
                    if (bolts, colours, counts, window) not in out:
                        out.append((bolts, colours, counts, window))
    return out

def bolt_colours(rng, bolts, colours):
    """The queue: `colours` palette colours, each at least once, in a drawn order."""
    chosen = rng.sample(PALETTE, colours)
    queue = chosen + [rng.choice(chosen) for _ in range(bolts - colours)]
    rng.shuffle(queue)
    return queue

# The heap size wanted of level n, so that the levels grow as they harden.
def nuts_wanted(n):
    return 9 + 21 * (n - 2) / (COUNT - 2)

def level(n, bolts, counts, rng, window=None):
    """The scene of bolt level n, as build-list file name and data."""
    total = 3 * len(bolts)
    assert sum(counts) == total
    # Nuts in bolt order, lightly shuffled: the colours wanted early lie mostly on top.
    colours = [c for b in bolts for c in (b, b, b)]
    if window is None:
        window = 3 + min(n, 3)
    for i in range(len(colours)):
        j = min(len(colours) - 1, i + rng.randrange(window))
        colours[i], colours[j] = colours[j], colours[i]
    layers = heap_positions(counts)
    spots = []
    for k in reversed(range(len(layers))):
        for (x, z) in layers[k]:
            spots.append((x, 0.3 * k, z))
    heap = []
    for i, ((x, y, z), c) in enumerate(zip(spots, colours)):
        heap.append({'template':'Nut','name':'Nut %d' % (i + 1),
                     'transform':{'position':[round(x,3), round(y,3), round(z,3)],
                                  'rotation':[0, rng.choice([0,15,30,45]), 0]},
                     'overrides':{'':{'NutInfo':{'nutColor':c}}}})
    bolt_objs = [{'template':'Bolt','name':'Bolt %d' % (i + 1),
                  'transform':{'position':[1.6 * i, 0, 2.6]},
                  'overrides':{'':{'BoltInfo':{'boltColor':c}}}} for i, c in enumerate(bolts)]
    boxes = [{'template':'BoxPlace','name':'Box %d' % (i + 1),
              'transform':{'position':[-2.5 + i, 0.15, 0.6]}} for i in range(6)]
    manager = 'Level Manager'
    # The canvas is the template boltsort/Canvas; its buttons call this level's manager.
    canvas = {'template':'boltsort/Canvas','name':'Canvas','overrides':{
        panel + '/Button': {'Button': {'target': manager}}
        for panel in ('Win Panel', 'Lose Panel', 'Tutorial Panel')}}
    objects = [
        {'name':'Main Camera','tag':'MainCamera',
         'transform':{'position':[0,8.5,-7.5],'rotation':[52,0,0]},
         'components':[{'type':'Camera','fieldOfView':55,'backgroundColor':[0.55,0.72,0.9,1]},
                       # Framed to the screen: the heap, the boxes and the first three bolts
                       # of the queue, the table left to run past the edges.
                       {'type':'CameraFit','exclude':['Table'],'row':'Bolts','rowShown':3}]},
        {'name':'Table','transform':{'position':[0,-0.25,0],'scale':[9,0.2,9]},
         'components':[{'type':'MeshRenderer','mesh':'cube','sharedMaterial':'BoltTable'}]},
        {'name':'Bolts','children':bolt_objs},
        {'name':'Boxes','children':boxes},
        {'name':'Heap','children':heap},
        {'name':'Blast','transform':{'position':[0,0.8,2.6]},
         'components':[{'type':'ParticleEffect','kind':'Blast','color':[1,0.85,0.4,1],'count':40}]},
        {'name':'Confetti','transform':{'position':[0,3,0]},
         'components':[{'type':'ParticleEffect','kind':'Confetti','count':120,'duration':2.0}]},
        canvas,
        {'name':manager,'components':[{'type':'BoltSortGameManager',
            'winPanel':'Canvas/Win Panel','loosePanel':'Canvas/Lose Panel','counterObj':'Canvas/Counter',
            'startingObj':'Canvas/Opening','leftSideBar':'Canvas/Left Bar','rightSideBar':'Canvas/Right Bar',
            'confetti':'Confetti','levelText':'Canvas/Level Text','currentLevel':0,
            'tutorialPanel':'Canvas/Tutorial Panel','HasSeenTutorialKey':'HasSeenTutorial',
            'HasSeenTutorialDefaultValue':0}]},
        {'name':'Bolt Game','components':[{'type':'InputManagerBolt',
            'boxPos':['Boxes/Box %d' % (i + 1) for i in range(6)],'boltParent':'Bolts','blastEffect':'Blast'}]},
        {'name':'Audio Manager','components':[{'type':'AudioManager','soundAudioClipArray':
            [{'sound':s,'audioClip':f} for s, f in SOUNDS]}]},
        {'name':'Hand Canvas','components':[{'type':'HandCanvas','includeHand':True,'hand':'Canvas/Hand',
                                             'offset':[40,-60]}]},
        # The menu of every level (scripts/content/menu_template.py writes the template).
        {'template':'Menu'},
    ]
    if n == 1:
        objects.insert(0, {'name':'Scene Loader','components':[{'type':'SceneLoader','currentScene':0}]})
    return 'scenes/bolt%02d.json' % n, {'objects': objects}

def number(x):
    return '%g' % x

def materials():
    """Adds the missing materials, one a line as the file keeps them; the rest untouched."""
    mp = ROOT / 'materials.json'
    text = mp.read_text() if mp.exists() else '{}\n'
    mats = json.loads(text)
    missing = [k for k in COLOURS if k not in mats]
    if not missing:
        return
    mats.update({k: COLOURS[k] for k in missing})
    lines = ['  %s: [%s]' % (json.dumps(k), ', '.join(number(x) for x in v)) for k, v in mats.items()]
    OUTPUT[mp] = '{\n' + ',\n'.join(lines) + '\n}\n'

def choose_levels(seed):
    """The scenes of every level: the boot level, then for each later place the candidate
    whose measured difficulty is closest to the curve (and whose heap size is closest to
    the one wanted there), each candidate used once."""
    rng = random.Random(seed)
    chosen = [level(1, BOOT[0], BOOT[1], rng)]
    pool = {}
    for k, (bolts, colours, counts, window) in enumerate(candidates()):
        crng = random.Random('%d/%d' % (seed, k))
        pool['scenes/candidate%03d.json' % k] = (bolt_colours(crng, bolts, colours), counts,
                                                 window, crng.getstate())
    # Candidates are measured as level 2 would be; the level number changes no play.
    scenes = {}
    for name, (bolts, counts, window, state) in pool.items():
        crng = random.Random()
        crng.setstate(state)
        scenes[name] = level(2, bolts, counts, crng, window)[1]
    figures = levelkit.rate(scenes, OUT)
    free = [name for name in pool if figures.get(name, {}).get('winnable')]
    for n in range(2, COUNT + 1):
        def miss(name):
            f = figures[name]
            return (abs(f['randomLoss'] - curve(n)) + 0.001 * abs(f['nuts'] - nuts_wanted(n)), name)
        assert free, 'no winnable candidate left for bolt%02d' % n
        best = min(free, key=miss)
        free.remove(best)
        bolts, counts, window, state = pool[best]
        crng = random.Random()
        crng.setstate(state)
        chosen.append(level(n, bolts, counts, crng, window))
    return chosen

def doc_table(levels):
    figures = levelkit.rate(dict(levels), OUT)
    rows = []
    for i, (file, data) in enumerate(levels):
        f = figures[file]
        rows.append((i + 1, file[len('scenes/'):-len('.json')], f['bolts'], f['nuts'],
                     'yes' if f['winnable'] else 'NO', f['solverTaps'],
                     levelkit.percent(f['randomLoss']), levelkit.percent(curve(i + 1)) if i else '-'))
    text = ('## Bolt sort\n\n'
            'Difficulty is the share of %d random plays (a nut drawn uniformly among those that '
            'can be picked, until the level is won or lost) that lose. "Winnable": the level '
            'search finds a winning play, of the taps shown. The first level is the boot level, '
            'kept as it was.\n\n' % f['randomPlays'])
    text += levelkit.table(['#', 'level', 'bolts', 'nuts', 'winnable', 'taps', 'random plays lost',
                            'wanted'], rows)
    return text

def main():
    templates()
    seed = int(os.environ.get('SEED', '1'))
    materials()
    levels = choose_levels(seed)
    for file, data in levels:
        write(ROOT / file, data)
    levelkit.write_build_list(OUT)
    levelkit.write_doc_section(OUT, 'boltsort', doc_table(levels))
    return OUT.finish(sys.argv, __doc__)

if __name__ == '__main__':
    sys.exit(main())
