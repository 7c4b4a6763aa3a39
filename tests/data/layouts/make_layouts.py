# Makes the small files in this folder with the tools their users write them
# with. Run once by hand (python3 make_layouts.py in this folder, with
# xz-utils' lzma on the PATH); the tests read the files it made, not this
# script.
#   d.raw: the float32 values -2, 4, 0, 1 (bytes 00 00 00 c0 00 00 80 40 ...,
#       which begin as an LZMA-alone header would)
#   two.raw: 2.0, then 257 zeros and small whole numbers, float32
#   d.raw.lzma: `lzma -c` of two.raw (a real LZMA-alone stream)
#   be_small.raw, be_whole.raw, be_nan.raw: 258 values written big-endian by
#       numpy (a.astype('>f4')): measures from 1e-4 to 1e-2, the whole
#       numbers 1 to 258, and curvatures every fifth of them NaN
#   f64.raw, f64_whole.raw: 258 measures and the whole numbers 1 to 258 as
#       numpy's default float64 written with tofile
#   u32.txt: 66 numbers as UTF-32 text without a byte-order mark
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
