#!/usr/bin/env python3
"""The bolt sort levels of the content folder, and the templates they are made of.

Writes content/templates/{Nut,Bolt,BoxPlace,WinPanel,LosePanel,TutorialPanel}.json and
content/scenes/bolt01.json ... bolt06.json, adds the materials the levels use to
content/materials.json (entries already there are kept as they are) and the level scenes
missing from content/build.json (the order of the list is kept). The content folder is
found from this script's place in the repository.

    scripts/content/boltsort_levels.py          write the files
    scripts/content/boltsort_levels.py --check  compare instead; exit 1 naming every file
                                                 that differs from what would be written

The heap of each level is drawn from a seeded random sequence (SEED, 1 unless set in the
environment), so the same script gives the same files byte for byte. Run `pieces lint`
after a change: it proves every level can still be won.
"""
import json, os, random, sys
from pathlib import Path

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
OUTPUT = {}

def write(path, data):
    OUTPUT[Path(path)] = json.dumps(data, indent=1) + '\n'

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

LEVELS = [
    # bolts (front first), nuts per layer (ground first)
    (['blue','red','yellow'], [9]),
    (['green','blue','red','yellow'], [10, 2]),
    (['orange','blue','pink','green','red'], [11, 4]),
    (['purple','yellow','sky','blue','purple','red'], [12, 6]),
    (['red','green','orange','sky','pink','blue','yellow'], [13, 6, 2]),
    (['pink','purple','grey','sky','orange','green','yellow','red'], [16, 6, 2]),
]

def level(n, bolts, counts, rng):
    total = 3 * len(bolts)
    assert sum(counts) == total
    # Nuts in bolt order, lightly shuffled: the colours wanted early lie mostly on top.
    colours = [c for b in bolts for c in (b, b, b)]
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
    def bound(op):
        return {'Button':{'Button':{'target':manager,'component':'BoltSortGameManager','operation':op}}}
    # The canvas, the level title and the panels share their look with every game (templates/ui/).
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
    objects = [
        {'name':'Main Camera','tag':'MainCamera',
         'transform':{'position':[0,8.5,-7.5],'rotation':[52,0,0]},
         'components':[{'type':'Camera','fieldOfView':55,'backgroundColor':[0.55,0.72,0.9,1]}]},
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
    write(ROOT / 'scenes' / ('bolt%02d.json' % n), {'objects': objects})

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

def build_list():
    """Adds the level scenes the build list lacks, after the last one it has (at the front
    when it has none); the order chosen for the others is kept."""
    bp = ROOT / 'build.json'
    build = json.loads(bp.read_text()) if bp.exists() else {'scenes': []}
    scenes = build['scenes']
    ours = ['scenes/bolt%02d.json' % (i + 1) for i in range(len(LEVELS))]
    missing = [s for s in ours if s not in scenes]
    if not missing:
        return
    at = max([scenes.index(s) + 1 for s in ours if s in scenes] or [0])
    build['scenes'] = scenes[:at] + missing + scenes[at:]
    write(bp, build)

def main():
    templates()
    rng = random.Random(int(os.environ.get('SEED', '1')))
    for i, (bolts, counts) in enumerate(LEVELS):
        level(i + 1, bolts, counts, rng)
    materials()
    build_list()
    if sys.argv[1:] == ['--check']:
        stale = [p for p, text in OUTPUT.items() if not p.exists() or p.read_text() != text]
        for p in stale:
            print('%s differs from what %s writes' % (p.relative_to(ROOT.parent), Path(__file__).name))
        return 1 if stale else 0
    if sys.argv[1:]:
        print(__doc__)
        return 2
    for p, text in OUTPUT.items():
        if not p.exists() or p.read_text() != text:
            p.write_text(text)
    return 0

if __name__ == '__main__':
    sys.exit(main())
