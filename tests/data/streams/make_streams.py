# Makes the small files in this folder with the tools their users write them
# with. Run once by hand (python3 make_streams.py in this folder, with
# xz-utils' lzma on the PATH); the tests read the files it made, not this
# script.
#   b.hdr, b.img: an Analyze pair of 2 x 3 x 4 float32 voxels (nibabel) whose
#       voxel file was then compressed in place by `lzma -c` (xz-utils'
#       LZMA-alone format, bytes 5d 00 00 80 00 ff ...) beside the plain
#       header
#   u16.txt: twelve numbers saved as "Unicode text" is: UTF-16 with its
#       byte-order mark (ff fe), CR LF line ends
#   u16be.txt, u32.txt: the same in UTF-16 big-endian (fe ff) and UTF-32
#       (ff fe 00 00)
#   be.raw: 66 measures written big-endian by numpy (a.astype('>f4'))
import subprocess

import nibabel as nib
import numpy as np

data = (np.arange(24, dtype='<f4') * 0.25 + 0.125).reshape(2, 3, 4)
nib.save(nib.AnalyzeImage(data, np.eye(4)), 'b.img')
packed = subprocess.run(['lzma', '-c', 'b.img'], check=True, capture_output=True).stdout
with open('b.img', 'wb') as f:
    f.write(packed)

text = '\r\n'.join('%.6f' % v for v in np.linspace(-1.0, 1.75, 12)) + '\r\n'
with open('u16.txt', 'wb') as f:
    f.write(text.encode('utf-16'))
with open('u16be.txt', 'wb') as f:
    f.write(b'\xfe\xff' + text.encode('utf-16-be'))
with open('u32.txt', 'wb') as f:
    f.write(text.encode('utf-32'))

thickness = 2.0 + 0.75 * np.sin(np.linspace(0.0, 6.0, 66))
thickness.astype('>f4').tofile('be.raw')
