#!/usr/bin/env python3
"""The menu of every level: content/templates/Menu.json.

A button at the left edge, below the games' top bars and clear of their boards (well
inside the part of a phone's screen that no notch or status bar covers), opens an overlay
over the paused level: continue, restart, a tile for each of the six games (its picture
from content/icons/, written by scripts/content/game_icons, its name and the player's
progress) and the settings. Every level scene holds one instance of the template: the bolt
sort scenes through scripts/content/boltsort_levels.py, the small games through
templates/smallgames/Level.json, the hex scenes by a line of their own.

    scripts/content/menu_template.py          write the file
    scripts/content/menu_template.py --check  compare instead; exit 1 if it differs
"""
import json, sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2] / 'content'
OUT = ROOT / 'templates' / 'Menu.json'
FONT = 'DejaVuSans.ttf'
GAMES = [('boltsort', 'Bolt sort'), ('hexblast', 'Hex blast'), ('hexstack', 'Hex stack'),
         ('tilestack', 'Tile stack'), ('shelfsort', 'Shelf sort'), ('colourtray', 'Colour tray')]
PANEL = [0.12, 0.14, 0.22, 0.97]
BUTTON = [0.25, 0.55, 0.95, 1]
TILE = [0.2, 0.23, 0.34, 1]
WHITE = [1, 1, 1, 1]
DIM = [0.78, 0.8, 0.88, 1]

def rect(pos, size, anchor=(0.5, 1), pivot=(0.5, 1), stretch=False):
    if stretch:
        return {'type': 'RectTransform', 'anchorMin': [0, 0], 'anchorMax': [1, 1],
                'anchoredPosition': [0, 0], 'sizeDelta': [0, 0]}
    return {'type': 'RectTransform', 'anchorMin': list(anchor), 'anchorMax': list(anchor),
            'pivot': list(pivot), 'anchoredPosition': list(pos), 'sizeDelta': list(size)}

def image(color, radius=0, sprite=None):
    c = {'type': 'Image', 'color': color}
    if radius: c['cornerRadius'] = radius
    if sprite: c['sprite'] = sprite
    return c

def text(t, size, color=WHITE):
    return {'type': 'Text', 'text': t, 'fontSize': size, 'color': color, 'font': FONT}

def button(operation, target='Menu', component='GameMenu'):
    return {'type': 'Button', 'target': target, 'component': component, 'operation': operation}

def labelled(name, pos, size, operation, label, color=BUTTON, font=26):
    return {'name': name, 'components': [rect(pos, size), image(color, 14), button(operation)],
            'children': [{'name': 'Label', 'components': [rect(None, None, stretch=True),
                                                          text(label, font)]}]}

def tile(i, game, title):
    path = 'Menu/MenuOverlay/MenuPanel/Game ' + game
    x = -90 if i % 2 == 0 else 90
    y = -128 - 146 * (i // 2)
    return {'name': 'Game ' + game,
            'components': [rect((x, y), (174, 138)), image(TILE, 14),
                           button('Pick', path, 'GameTile'),
                           {'type': 'GameTile', 'game': game, 'titleText': path + '/Title',
                            'progressText': path + '/Progress'}],
            'children': [
                {'name': 'Picture', 'components': [rect((0, -6), (64, 64)),
                                                   image(WHITE, 10, 'icons/' + game + '.png')]},
                {'name': 'Title', 'components': [rect((0, -72), (170, 32)), text(title, 26)]},
                {'name': 'Progress', 'components': [rect((0, -104), (170, 30)), text('', 26, DIM)]}]}

def menu():
    bars = [{'name': 'Bar %d' % (i + 1),
             'components': [rect((0, 8 - 8 * i), (22, 4), anchor=(0.5, 0.5), pivot=(0.5, 0.5)),
                            image(WHITE, 2)]} for i in range(3)]
    panel = {'name': 'MenuPanel',
             'components': [rect((0, 0), (380, 800), anchor=(0.5, 0.5), pivot=(0.5, 0.5)),
                            image(PANEL, 24)],
             'children': [{'name': 'Title', 'components': [rect((0, -10), (320, 44)),
                                                           text('Menu', 32)]},
                          labelled('MenuContinue', (-90, -60), (174, 56), 'Continue', 'Continue'),
                          labelled('MenuRestart', (90, -60), (174, 56), 'Restart', 'Restart')]
                         + [tile(i, g, t) for i, (g, t) in enumerate(GAMES)]
                         + [labelled('MenuSound', (0, -572), (354, 52), 'ToggleSound', 'Sound', TILE),
                            labelled('MenuVibration', (0, -646), (354, 52), 'ToggleVibration',
                                     'Vibration', TILE),
                            labelled('MenuMarkers', (0, -720), (354, 52), 'ToggleColourBlindMarkers',
                                     'Colour-blind markers', TILE)]}
    settings = 'Menu/MenuOverlay/MenuPanel/'
    return {'root': {
        'name': 'Menu', 'tag': 'Menu',
        'components': [{'type': 'Canvas', 'sortingOrder': 100}, {'type': 'RectTransform'},
                       {'type': 'CanvasScaler', 'referenceResolution': [390, 844],
                        'screenMatchMode': 'Expand'},
                       {'type': 'GameMenu', 'menuButton': 'Menu/MenuButton',
                        'overlay': 'Menu/MenuOverlay',
                        'soundLabel': settings + 'MenuSound/Label',
                        'vibrationLabel': settings + 'MenuVibration/Label',
                        'markersLabel': settings + 'MenuMarkers/Label'}],
        'children': [
            {'name': 'MenuButton',
             'components': [rect((8, -184), (44, 44), anchor=(0, 1), pivot=(0, 1)),
                            image([0.1, 0.12, 0.2, 0.72], 12), button('Open')],
             'children': bars},
            {'name': 'MenuOverlay', 'active': False,
             'components': [rect(None, None, stretch=True), image([0.02, 0.03, 0.08, 0.66]),
                            button('Hold')],
             'children': [panel]}]}}

def main():
    want = json.dumps(menu(), indent=1) + '\n'
    if '--check' in sys.argv[1:]:
        have = OUT.read_text() if OUT.exists() else None
        if have != want:
            print(f'{OUT} differs from what scripts/content/menu_template.py writes')
            return 1
        return 0
    OUT.write_text(want)
    return 0

if __name__ == '__main__':
    sys.exit(main())
