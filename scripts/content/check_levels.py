#!/usr/bin/env python3
"""Checks the shipped levels against their difficulty curve, from the figures of
`pieces lint --rate` on the content folder (the pieces program is $PIECES, else
build/debug/app/pieces):

- bolt sort: every level is winnable (the level search finds a play); the share of random
  plays that lose is at most 20 % on the first generated levels and at least 80 % on the
  last ones, and rises along the build, with teeth of at most 15 points;
- hex stack and hex blast: on the later half of each game's levels the greedy player needs
  at least 60 % of the move budget and wins within it on most boards, and the random player
  runs over the budget on more boards than not; the first levels stay easy (the greedy
  player at most a third of the budget);
- tile stack, shelf sort and colour tray: every level is solvable (a search); on the later
  colour tray levels random plays lose at least a third of the time.

Prints every level that misses, and exits 1 if any does.
"""
import subprocess, sys

import levelkit


def main():
    run = subprocess.run([levelkit.pieces_program(), 'lint', '--content', str(levelkit.ROOT), '--rate'],
                         capture_output=True, text=True)
    if run.returncode != 0:
        print(run.stderr)
        return 1
    levels = {}
    for line in run.stdout.splitlines():
        name, game, data = line.split(' ', 2)
        levels.setdefault(game, []).append((name, __import__('json').loads(data)))
    faults = []

    bolts = levels.get('boltsort', [])
    for name, f in bolts:
        if not f['winnable']:
            faults.append('%s: the level search finds no winning play' % name)
    # Level 1 is the boot level, kept as it was; the curve starts with the generated ones.
    losses = [f['randomLoss'] for _, f in sorted(bolts)][1:]
    if len(losses) < 29:
        faults.append('bolt sort has %d levels; at least 30 are wanted' % (len(losses) + 1))
    else:
        if max(losses[:3]) > 0.20:
            faults.append('bolt sort: the first generated levels lose %s of random plays (at most 20 %% wanted)'
                          % [levelkit.percent(x) for x in losses[:3]])
        if min(losses[-3:]) < 0.80:
            faults.append('bolt sort: the last levels lose %s of random plays (at least 80 %% wanted)'
                          % [levelkit.percent(x) for x in losses[-3:]])
        for i in range(1, len(losses)):
            if losses[i] < losses[i - 1] - 0.15:
                faults.append('bolt sort: level %d is %s easier than the one before it'
                              % (i + 2, levelkit.percent(losses[i - 1] - losses[i])))
        thirds = [sum(losses[k:k + 10]) / len(losses[k:k + 10]) for k in (0, 10, 20)]
        if not thirds[0] < thirds[1] < thirds[2]:
            faults.append('bolt sort: the difficulty does not rise along the build (%s by thirds)'
                          % [levelkit.percent(x) for x in thirds])

    for game in ('hexstack', 'hexblast'):
        rows = sorted(levels.get(game, []))
        if len(rows) < 10:
            faults.append('%s has %d levels; at least 10 are wanted' % (game, len(rows)))
        for i, (name, f) in enumerate(rows):
            later = i >= len(rows) // 2
            if later and f['greedyShareOfBudget'] < 0.6:
                faults.append('%s: the greedy player needs %s of the budget (at least 60 %% wanted)'
                              % (name, levelkit.percent(f['greedyShareOfBudget'])))
            if later and f['greedyWithinBudget'] < 0.5:
                faults.append('%s: the greedy player wins within the budget on %s of the boards'
                              % (name, levelkit.percent(f['greedyWithinBudget'])))
            if later and f['randomOverBudget'] <= 0.5:
                faults.append('%s: the random player runs over the budget on %s of the boards '
                              '(more than half wanted)' % (name, levelkit.percent(f['randomOverBudget'])))
            if i < 3 and f['greedyShareOfBudget'] > 1 / 3:
                faults.append('%s: a first level wants %s of the budget of the greedy player'
                              % (name, levelkit.percent(f['greedyShareOfBudget'])))
    for game in ('tilestack', 'shelfsort', 'colourtray'):
        rows = sorted(levels.get(game, []))
        if len(rows) < 6:
            faults.append('%s has %d levels; at least 6 are wanted' % (game, len(rows)))
        for i, (name, f) in enumerate(rows):
            if not f['solvable']:
                faults.append('%s: the search finds no play that wins it' % name)
            if game == 'colourtray' and i >= len(rows) // 2 and f['randomLoss'] < 1 / 3:
                faults.append('%s: random plays lose %s of the time (at least a third wanted)'
                              % (name, levelkit.percent(f['randomLoss'])))
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main())
