#!/usr/bin/env python3
"""Builds the seed corpora of the halftoning and colour-matching fuzz targets:
one small whole database per print mode worth reaching (each halftoning
method and colour mode, light-dark pairs, double resolution, matrix export,
device kind 9), each behind its job bytes (see render_job.h).

    fuzz/make_render_seeds.py build/bin/paramdb

The records are taken from the sample database's descriptions; colour
tables are rebuilt on five nodes so that the seeds stay small."""
import os, re, subprocess, sys, tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
DATABASE = os.path.join(HERE, '..', 'tools', 'paramdb', 'database')
NODES = '[0 64 128 192 255]'

def records(path, kind):
    """Record number -> its description text, for one kind of one file."""
    text = open(os.path.join(DATABASE, path)).read()
    found = {}
    for match in re.finditer(r'^%s (\d+) ' % kind, text, re.M):
        depth, i, opened = 0, match.end(), False
        while i < len(text):
            c = text[i]
            if c == '#':
                i = text.index('\n', i)
                continue
            if c == '"':
                i = text.index('"', i + 1)
            elif c in '{[':
                depth, opened = depth + 1, True
            elif c in '}]':
                depth -= 1
                if opened and depth == 0:
                    break
            i += 1
        found[int(match.group(1))] = text[match.start():i + 1]
    return found

HALFTONE = records('halftone.pdb', 'halftone')
PRINTMODES = records('printmodes.pdb', 'printmodes')
PROFILES = records('colour.pdb', 'profile')
# Four-ink modes need only the first four tone curves.
HALFTONE[99] = re.sub(r'value 7', 'value 4', '\n'.join(
    line for line in HALFTONE[100].replace('halftone 100', 'halftone 100', 1).split('\n')
    if 'value 4 value 0' not in line and 'value 5 value 0' not in line and 'value 6 value 0' not in line), 1)

def colour_tables():
    small = {n: 'colourtable %d channels 3 { header 1 nodes %s model %s }' % (n, NODES, model)
             for n, model in [(1, 'correction-neutral'), (2, 'correction-plain'), (3, 'correction-photo')]}
    small[4] = ('colourtable 4 channels 3 { header 2 unread 0 lists %s model correction-matte }'
                % ' '.join([NODES] * 5))
    for n, channels, model in [(20, 4, 'ink4'), (21, 4, 'ink4'), (30, 6, 'ink6'), (40, 7, 'ink7')]:
        small[n] = 'colourtable %d channels %d { header 1 nodes %s model %s }' % (n, channels, NODES, model)
    return small

COLOUR = colour_tables()

# name: (job bytes, print-mode table, halftone records, colour tables, profiles)
def job(table, quality, media, pairs=0, dithers=False, flags=0, width=47, lines=4, layout=0, device=0, aux=0):
    return bytes([table, quality, media, pairs, 0xFF if dithers else 0, flags, width - 1, lines - 1,
                  layout, 0, 0, device, 0, aux, 0x12, 0x34])

SEEDS = {
    'four_inks_error_diffusion': (job(0, 0, 0, layout=1), 1000, [100], [2, 21], []),
    'four_inks_modulated': (job(0, 1, 0), 1000, [100, 110, 111, 112, 113], [2, 20], []),
    'four_inks_coefficients': (job(0, 1, 1, layout=2, aux=1), 1000, [100, 120, 121, 122, 123], [3, 20], []),
    'four_inks_level_swap': (job(0, 2, 1, flags=4), 1000, [100], [3, 20], []),
    'four_inks_dither': (job(0, 3, 0, layout=8, aux=2), 1000, [100, 130, 131, 132, 136], [2, 20], []),
    'four_inks_matte_raw': (job(0, 1, 2, device=2, aux=4), 1000, [100, 114], [4, 20], []),
    'four_inks_matrix_export': (job(0, 3, 0, flags=2), 1000, [100, 130, 131, 132, 136], [2, 20], []),
    'four_inks_caller_dithers': (job(0, 1, 0, dithers=True), 1000, [100, 130, 131, 132, 133], [2, 20], []),
    'four_inks_device_kind_9': (job(0, 0, 0, layout=14, device=2, aux=2), 1000, [100], [2, 21], []),
    'six_inks_pairs': (job(1, 2, 1, pairs=1, flags=4, layout=3), 1001, [102, 140, 141, 122, 123], [3, 30], []),
    'six_inks_level_swap': (job(1, 2, 1, layout=4, device=2, aux=3), 1001, [102], [3, 30], []),
    'seven_inks_modulated': (job(2, 2, 1, layout=5), 1002, [100, 110, 111, 112, 113], [3, 40], [1600]),
    'seven_inks_coefficients': (job(2, 3, 1, layout=6, flags=8, device=2), 1002, [100, 120, 121, 122, 123], [3, 40], [1600]),
    'black_only': (job(3, 1, 0, layout=7, aux=0), 1003, [101], [1], []),
    'black_only_caller_dithers': (job(3, 1, 0, dithers=True), 1003, [101, 133], [1], []),
    'seven_inks_error_diffusion': (job(2, 1, 1, layout=5, flags=4, aux=1), 1002, [100], [3, 40], [1600]),
    'black_only_device_kind_9': (job(3, 2, 0, layout=7, device=2, flags=1), 1003, [101, 113], [1], []),
}

def main():
    paramdb = sys.argv[1]
    # The colour-matching target reads the same corpus (a link to this one).
    os.makedirs(os.path.join(HERE, 'corpus', 'htone_kernels'), exist_ok=True)
    with tempfile.TemporaryDirectory() as scratch:
        for name, (job_bytes, modes, halftone, colour, profiles) in SEEDS.items():
            text = '\n'.join([PRINTMODES[modes]] + [HALFTONE[99 if n == 100 and modes in (1000, 1003) else n] for n in halftone] +
                             [COLOUR[n] for n in colour] + [PROFILES[n] for n in profiles]) + '\n'
            description = os.path.join(scratch, name + '.pdb')
            built = os.path.join(scratch, name + '.prm')
            open(description, 'w').write(text)
            subprocess.run([paramdb, 'build', description, '-o', built], check=True)
            seed = job_bytes + open(built, 'rb').read()
            open(os.path.join(HERE, 'corpus', 'htone_kernels', name), 'wb').write(seed)
            print('%-32s %6d bytes' % (name, len(seed)))

main()
