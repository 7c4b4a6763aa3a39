# Makes the small files in this folder with the tools their users write them
# with. Run once by hand (python3 make_layouts.py in this folder, with
# xz-utils' lzma on the PATH); the tests read the files it made, not this
# script.
#   d.raw: the float32 values -2, 4, 0, 1 (bytes 00 00 00 c0 00 00 80 40 ...,
#       which begin as an LZMA-alone header would)
#   two.raw: 2.0, then 257 zeros and small whole numbers, float32
#   d.raw.lzma: `lzma -c` of two.raw (a real LZMA-alone stream)
#   two.raw.lz4: `lz4 -l` of two.raw (lz4's legacy frame, as the kernel's
#       tools write it; needs lz4 on the PATH)
#   be_small.raw, be_whole.raw, be_nan.raw: 258 values written big-endian by
#       numpy (a.astype('>f4')): measures from 1e-4 to 1e-2, the whole
#       numbers 1 to 258, and curvatures every fifth of them NaN
#   f64.raw, f64_whole.raw: 258 measures and the whole numbers 1 to 258 as
#       numpy's default float64 written with tofile
#   u32.txt: 66 numbers as UTF-32 text without a byte-order mark
#   n.raw.lzma: `lzma -c` of 1,032 normal float32 values (xz-utils writes
#       the default coder properties, 5d, and the known size); n_lc0.raw.lzma:
#       the same by `xz --format=lzma --lzma1=preset=6,lc=0,lp=0,pb=0`
#       (properties 00, the size unknown); the tests cut them
import os
import subprocess

import numpy as np

rng = np.random.default_rng(89)
np.array([-2, 4, 0, 1], dtype='<f4').tofile('d.raw')

two = rng.integers(0, 4, 258).astype('<f4') * (rng.random(258) < 0.5)
two[0] = 2.0
two.tofile('two.raw')
packed = subprocess.run(['lzma', '-c', 'two.raw'], check=True, capture_output=True).stdout
with open('d.raw.lzma', 'wb') as f:
    f.write(packed)
legacy = subprocess.run(['lz4', '-l', '-c', 'two.raw'], check=True, capture_output=True).stdout
with open('two.raw.lz4', 'wb') as f:
    f.write(legacy)

small = 10.0 ** rng.uniform(-4, -2, 258)
small.astype('>f4').tofile('be_small.raw')
np.arange(1, 259).astype('>f4').tofile('be_whole.raw')
curvature = rng.normal(0, 0.1, 258)
curvature[::5] = np.nan
curvature.astype('>f4').tofile('be_nan.raw')

(2.0 + 0.75 * np.sin(np.linspace(0.0, 6.0, 258))).tofile('f64.raw')
np.arange(1, 259, dtype=float).tofile('f64_whole.raw')

text = ''.join('%.6f\n' % v for v in np.linspace(-1.0, 1.75, 66))
with open('u32.txt', 'wb') as f:
    f.write(text.encode('utf-32-le'))

normal = np.random.default_rng(1032).normal(0.0, 1.0, 1032).astype('<f4')
normal.tofile('n.raw')
for name, command in (('n.raw.lzma', ['lzma', '-c', 'n.raw']),
                      ('n_lc0.raw.lzma', ['xz', '--format=lzma',
                                          '--lzma1=preset=6,lc=0,lp=0,pb=0', '-c', 'n.raw'])):
    packed = subprocess.run(command, check=True, capture_output=True).stdout
    with open(name, 'wb') as f:
        f.write(packed)
os.remove('n.raw')
